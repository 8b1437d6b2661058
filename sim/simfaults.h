#pragma once

#include <QByteArray>
#include <QHash>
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
//   lost:CODE            carry CODE out, never answer it
//   requestid:CODE:FORM  answer CODE with the RequestId empty, wrong, or plain (upper case, no
//                        braces)
//   answer-code:CODE:N   carry CODE out, answer it with command code N
//   twice:CODE:MS        answer CODE, then the same answer again MS milliseconds later
//   mangle:CODE          carry CODE out, answer bytes that end in the root end tag but do not parse
//   set:CODE:ELEMENT:TEXT  carry CODE out, answer with ELEMENT of the body set to TEXT
//   drop:CODE:ELEMENT    carry CODE out, answer without ELEMENT in the body (elements holding
//                        text only, as the set fault)
// CODE is a request command code or * for every command; CODE@N limits the fault to the Nth
// request of that code since the start.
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
        DownloadChecksum,
        Lost,
        RequestId,
        AnswerCode,
        Twice,
        Mangle,
        SetElement,
        DropElement
    };
    enum RequestIdForm { EmptyId, WrongId, PlainId };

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
    // Counts a request of this code, for the faults limited to the Nth one.
    void countRequest(quint32 code);
    bool isLost(quint32 code) const;
    // The form of the RequestId answered, or -1 for the request's own.
    int requestIdForm(quint32 code) const;
    // The command code answered, or 0 for the request's code plus one.
    quint32 answerCode(quint32 code) const;
    // The pause before the second answer, or -1 for one answer.
    int secondAnswerMs(quint32 code) const;
    bool mangles(quint32 code) const;
    // The answer body with the set and drop faults of the command applied.
    QByteArray editedBody(quint32 code, const QByteArray &body) const;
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
        int occurrence = 0; // CODE@N: only the Nth request of the code; 0 every one
        QByteArray text;
        QString element; // set, drop
    };

    const Fault *find(Kind kind, quint32 code) const;
    const Fault *split() const;

    QList<Fault> m_faults;
    QHash<quint32, int> m_seen;
};
