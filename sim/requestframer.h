#pragma once

#include <QByteArray>
#include <QList>

// Cuts a byte stream into request envelopes: a request ends at "</ArmRequest>".
// The buffer is bounded; a stream that never closes its request is dropped.
class RequestFramer
{
public:
    static constexpr int kDefaultMaxSize = 1024 * 1024;

    explicit RequestFramer(int maxSize = kDefaultMaxSize);

    // Appends the bytes and returns the requests they complete, each from its
    // declaration (or root tag) to its closing tag; stray bytes before are dropped.
    QList<QByteArray> feed(const QByteArray &bytes);

    // True once when the buffer had to be dropped since the last call.
    bool takeOverflow();

private:
    QByteArray m_buffer;
    int m_maxSize;
    bool m_overflow = false;
};
