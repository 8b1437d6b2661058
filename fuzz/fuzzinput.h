#pragma once

#include "protocolerror.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>

// Feeds the input as text to a parser; the protocol's runtime errors are expected.
template <typename Parse> int fuzzText(const uint8_t *data, size_t size, Parse parse)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    try {
        parse(text);
    } catch (const std::runtime_error &) {
    }
    return 0;
}

inline QByteArray fuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// A property of the harness that does not hold: the fuzzer keeps the input as a crash.
#define FUZZ_ASSERT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// The bytes one at a time.
inline QList<QByteArray> bytewisePieces(const QByteArray &bytes)
{
    QList<QByteArray> pieces;
    for (char c : bytes)
        pieces.append(QByteArray(1, c));
    return pieces;
}

// The bytes in pieces of 1 to 64 bytes, the same pieces for the same bytes.
inline QList<QByteArray> randomPieces(const QByteArray &bytes)
{
    std::minstd_rand random(uint32_t(qHash(bytes)) | 1u);
    std::uniform_int_distribution<int> length(1, 64);
    QList<QByteArray> pieces;
    for (int offset = 0; offset < bytes.size();) {
        const int size = length(random);
        pieces.append(bytes.mid(offset, size));
        offset += size;
    }
    return pieces;
}

// A folder for the files a harness writes, in memory where the system has /dev/shm: the
// readers under test sync what they save.
inline QString fuzzScratchDir()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/quorvan-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/quorvan-fuzz-XXXXXX"));
    return dir.path();
}

// The whole bytes as text: QString::fromUtf8 of a QByteArray ends at its first NUL.
inline QString wholeText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

// XML 1.0 carries no control character but tab, LF and CR, nor U+FFFE and U+FFFF. Qt 5's
// document reader lets some of them through; a round trip is asked only of what XML can hold.
inline bool xmlCanCarry(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// The text as an XML reader gives it back: a line break of CR LF or a lone CR becomes LF.
inline QString xmlLineBreaks(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

inline QByteArray xmlLineBreaks(const QByteArray &bytes)
{
    return xmlLineBreaks(wholeText(bytes)).toUtf8();
}

// Runs the parse; false when it raised the protocol's runtime error.
template <typename Parse> bool parses(Parse parse)
{
    try {
        parse();
    } catch (const std::runtime_error &) {
        return false;
    }
    return true;
}
