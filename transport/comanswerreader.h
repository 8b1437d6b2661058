#pragma once

#include <QByteArray>
#include <QString>

namespace ofdfnarm {

// The bytes of one read on the RS-232 line and the one answer framed from them: the XML
// text of a response envelope from its declaration to the closing tag of its root.
class ComAnswerReader
{
public:
    explicit ComAnswerReader(const QString &rootName);

    // Appends what the line delivered; true once the bytes hold the answer's end tag.
    bool append(const QByteArray &bytes);
    bool isComplete() const { return m_endAt >= 0; }
    QByteArray received() const { return m_received; }

    // The answer: the last declaration before the first end tag, an open tag after it, up
    // to and with that end tag and the blanks and line breaks straight after it. What came
    // before (line noise, an echo, the rest of a broken answer) and after it is dropped. Empty when it is not all there; problem then says
    // what is missing, in the port's status text form.
    QByteArray answer(const QString &portName, QString *problem) const;

    static const char kDeclaration[];

private:
    QByteArray m_openTag;
    QByteArray m_endTag;
    QByteArray m_received;
    int m_endAt = -1;
};

} // namespace ofdfnarm
