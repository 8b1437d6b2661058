/*
 * Collects raw bytes until an end tag shows up, then cuts off each finished request and trims what
 * stands before it, while unfinished bytes wait in the buffer for the next feed().
 */
#include "requestframer.h"

namespace {
const QByteArray kEndTag("</ArmRequest>");
const QByteArray kDeclaration("<?xml");
const QByteArray kRootTag("<ArmRequest");
} // namespace

RequestFramer::RequestFramer(int maxSize)
    : m_maxSize(maxSize)
{
}

QList<QByteArray> RequestFramer::feed(const QByteArray &bytes)
{
    QList<QByteArray> requests;
    m_buffer.append(bytes);
    for (;;) {
        const int end = m_buffer.indexOf(kEndTag);
        if (end < 0)
            break;
        QByteArray request = m_buffer.left(end + kEndTag.size());
        m_buffer.remove(0, request.size());
        // The last root tag starts this request; its declaration stands before it.
        const int root = request.lastIndexOf(kRootTag);
        // Without a root tag the cut bytes go out untrimmed, so the caller still gets them.
        if (root >= 0) {
            const int declaration = request.lastIndexOf(kDeclaration, root);
            request.remove(0, declaration >= 0 ? declaration : root);
        }
        requests.append(request);
    }
    // Measured after the cutting, so only an unfinished remainder counts against the limit.
    if (m_buffer.size() > m_maxSize) {
        m_buffer.clear();
        m_overflow = true;
    }
    return requests;
}

bool RequestFramer::takeOverflow()
{
    const bool overflow = m_overflow;
    m_overflow = false;
    return overflow;
}
