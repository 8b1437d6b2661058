#pragma once

#include "simerror.h"

#include <QByteArray>

// What the register answers to one command: a body, or an error.
struct SimAnswer
{
    bool ok = true;
    QByteArray body;
    SimError error;

    static SimAnswer success(const QByteArray &body = QByteArray())
    {
        SimAnswer answer;
        answer.body = body;
        return answer;
    }
    static SimAnswer failure(const SimError &error)
    {
        SimAnswer answer;
        answer.ok = false;
        answer.error = error;
        return answer;
    }
};
