#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The faults injected on purpose, from the --fault options.
//   delay:CODE:MS        answer CODE MS milliseconds late
//   split:N:PAUSE_MS     send every answer in N pieces, PAUSE_MS apart
//   garbage:TEXT         stray bytes before every answer's declaration (\n, \r, \t, \\, \xHH)
//   late-tail:MS         send what follows every answer's end tag MS milliseconds later
//   silent:CODE          never answer CODE
//   close:CODE           close the connection instead of answering CODE
//   badbody:CODE         answer CODE with Result 0 and a body that does not parse
//   error:CODE:ERRORCODE answer CODE with the error ERRORCODE
//   upload-checksum:PART   answer firmware upload part PART with the checksum error
//   upload-silent:PART     never answer firmware upload part PART
//   upload-number:PART:N   answer firmware upload part PART naming part N
//   download-checksum:PART serve firmware download part PART with a wrong checksum
// CODE is a request command code or * for every command.
class SimFaults
{
public:
    enum Kind {
        Delay,
        Split,
        Garbage,
        LateTail,
        Silent,
        Close,
        BadBody,
        Error,
        UploadChecksum,
        UploadSilent,
        UploadNumber,
        DownloadChecksum
    };

    // Adds one spec; on a syntax error returns false and sets errorText.
    bool add(const QString &spec, QString *errorText);

    bool isEmpty() const { return m_faults.isEmpty(); }
    int delayMs(quint32 code) const;
    bool isSilent(quint32 code) const;
    bool closes(quint32 code) const;
    bool hasBadBody(quint32 code) const;
    // The error code to answer with, or 0 when none is set for the command.
    int errorCode(quint32 code) const;
    // Faults of single firmware parts, by the part's number.
    bool hasPartFault(Kind kind, int part) const;
    // The part number answered for upload part PART, or PART itself.
    int uploadAnsweredNumber(int part) const;
    int splitPieces() const;
    int splitPauseMs() const;
    QByteArray garbage() const;
    // late-tail: the pause before the bytes after an answer's end tag, or -1.
    int lateTailMs() const;

    static QString syntaxHelp();
    // TEXT of garbage:TEXT with its escapes resolved.
    static QByteArray unescape(const QString &text, bool *ok);
    // The bytes on one line, in the escapes that unescape reads.
    static QString escape(const QByteArray &bytes);

private:
    struct Fault
    {
        Kind kind;
        bool anyCode = false;
        quint32 code = 0;
        int value = 0;
        int pauseMs = 0;
        int number = 0; // upload-number: the part number answered
        QByteArray text;
    };

    const Fault *find(Kind kind, quint32 code) const;
    const Fault *split() const;

    QList<Fault> m_faults;
};
