#pragma once

#include "simfaults.h"
#include "simreply.h"

#include <QByteArray>
#include <QString>

class QTextStream;
class SimModel;

// Turns one request envelope into the answer on the line: parses the envelope,
// lets the model execute the command, applies the faults and prints one line.
class SimService
{
public:
    SimService(SimModel *model, const SimFaults &faults, QTextStream *out, bool quiet);

    SimReply handle(const QByteArray &request);
    // Every request's body is printed too, escaped onto one line.
    void setPrintRequests(bool print) { m_printRequests = print; }
    // A line about the line itself (a dropped request, an overflow).
    void note(const QString &text);

private:
    SimReply reply(const QByteArray &envelope, quint32 command) const;
    void print(quint32 command, const QString &text);

    SimModel *m_model;
    SimFaults m_faults;
    QTextStream *m_out;
    bool m_quiet;
    bool m_printRequests = false;
};
