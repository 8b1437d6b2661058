#pragma once

#include <QProcess>
#include <QScopedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

// A kktsim process for a test: started on a loopback port, stopped with the object.
//
//     KktSimProcess sim({"--fault", "delay:2:500"});
//     QVERIFY2(sim.start(), qPrintable(sim.errorText()));
//     client.setPeer(sim.host(), QString::number(sim.port()));
class KktSimProcess
{
public:
    // listen: HOST:PORT for --listen; port 0 picks a free port.
    explicit KktSimProcess(const QStringList &arguments = QStringList(),
                           const QString &listen = QStringLiteral("127.0.0.1:0"));
    ~KktSimProcess();

    KktSimProcess(const KktSimProcess &) = delete;
    KktSimProcess &operator=(const KktSimProcess &) = delete;

    // Starts kktsim and waits for its listening line (and, with --serial, its
    // serial line). On failure returns false; errorText() tells why.
    bool start(int timeoutMs = 10000);
    // Terminates kktsim, then kills it if it does not end in time.
    void stop();
    bool isRunning() const;

    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

    // Every complete line of standard output so far.
    QStringList outputLines();
    // Waits until an output line contains the text; true when one does.
    bool waitForLine(const QString &text, int timeoutMs = 5000);
    // Everything kktsim wrote to standard error so far.
    QString errorOutput();
    int exitCode() const { return m_process->exitCode(); }
    QString errorText() const { return m_errorText; }

    static QString programPath();

private:
    void collect(int waitMs);

    QStringList m_arguments;
    QString m_listen;
    // kktsim ends with the test process, even when the test crashes.
    QScopedPointer<QProcess> m_process;
    // Standard output goes to a file, so a test that reads nothing never blocks kktsim.
    QTemporaryFile m_output;
    qint64 m_outputOffset = 0;
    QByteArray m_partialLine;
    QByteArray m_errorOutput;
    QStringList m_lines;
    QString m_host;
    quint16 m_port = 0;
    QString m_errorText;
};
