#pragma once

#include "cuploader.h"
#include "kktlink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

// Firmware in numbered parts: pushed part by part into the KKT or pulled from it, with a
// progress bar on a terminal and plain lines otherwise.
class FirmwareTransfer
{
public:
    explicit FirmwareTransfer(KktLink &link);

    // False on a refusal or no answer (reply says which) or a fault of the transfer itself
    // (errorText).
    bool upload(const QByteArray &image, const QString &fileName, KktReply *reply);
    bool download(QByteArray *image, KktReply *reply);

    QString errorText() const { return m_errorText; }
    int partCount() const { return m_partCount; }
    QString remoteFileName() const { return m_remoteFileName; }

private:
    void progress(const QString &verb, int done, int total, qint64 bytes);
    void endProgress();
    // Ends the progress and keeps the reason (empty: the reply says why).
    bool failed(const QString &errorText);
    // One part exchange: the request sent, its answer parsed into answer.
    bool exchangePart(quint32 command, const ofdfnarm::CUploader &request,
                      ofdfnarm::CUploader *answer, KktReply *reply);

    KktLink &m_link;
    QString m_errorText;
    QString m_remoteFileName;
    int m_partCount = 0;
    QElapsedTimer m_elapsed;
    bool m_bar = false;
    int m_lastLinePercent = -1;
};
