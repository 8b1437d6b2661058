#pragma once

#include "protocolerror.h"

#include <QFile>
#include <QString>
#include <QtTest>

#include <functional>
#include <stdexcept>

// Helpers shared by the protocol tests.

// The text of data/<name>; a text that names the file when it is missing.
inline QString fixture(const QString &name)
{
    QFile file(QFINDTESTDATA(QStringLiteral("data/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing fixture ") + name;
    return QString::fromUtf8(file.readAll());
}

// The error text raised by action, or an empty string when it succeeds.
inline QString errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::runtime_error &e) {
        return ofdfnarm::errorText(e);
    }
    return QString();
}
