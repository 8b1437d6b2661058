#include "comanswerreader.h"

namespace ofdfnarm {

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

const char ComAnswerReader::kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

ComAnswerReader::ComAnswerReader(const QString &rootName)
    : m_openTag(QStringLiteral("<%1>").arg(rootName).toUtf8())
    , m_endTag(QStringLiteral("</%1>").arg(rootName).toUtf8())
{
}

bool ComAnswerReader::append(const QByteArray &bytes)
{
    if (isComplete())
        return true;
    // Only the new bytes and the tail that an end tag may straddle are searched.
    const int from = qMax(0, m_received.size() - m_endTag.size() + 1);
    m_received += bytes;
    m_endAt = m_received.indexOf(m_endTag, from);
    return isComplete();
}

QByteArray ComAnswerReader::answer(const QString &portName, QString *problem) const
{
    const QByteArray declaration(kDeclaration);
    const auto missing = [&](const QString &text) {
        if (problem)
            *problem = text;
        return QByteArray();
    };
    const QString startMissing
        = QStringLiteral("Port %1, error: Incomplete data - start tag \"%2\" not found")
              .arg(portName, QString::fromUtf8(declaration));
    const QString openMissing
        = QStringLiteral("Port %1, error: incomplete data - open tag \"%2\" not found")
              .arg(portName, QString::fromUtf8(m_openTag));

    if (!isComplete()) {
        if (!m_received.contains(declaration))
            return missing(startMissing);
        if (!m_received.contains(m_openTag))
            return missing(openMissing);
        // The read ended without the answer's end: a partial answer is not handed on.
        return missing(QStringLiteral("Port %1, error: incomplete data - end tag \"%2\" not found")
                           .arg(portName, QString::fromUtf8(m_endTag)));
    }

    const int start = m_endAt < declaration.size()
        ? -1
        : m_received.lastIndexOf(declaration, m_endAt - declaration.size());
    if (start < 0)
        return missing(startMissing);
    const int open = m_received.indexOf(m_openTag, start + declaration.size());
    if (open < 0 || open + m_openTag.size() > m_endAt)
        return missing(openMissing);
    if (problem)
        problem->clear();
    // The line break that ends the document belongs to it when it came in the same read.
    int end = m_endAt + m_endTag.size();
    while (end < m_received.size() && isXmlSpace(m_received.at(end)))
        ++end;
    return m_received.mid(start, end - start);
}

} // namespace ofdfnarm
