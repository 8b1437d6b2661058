/*
 * Checks that escapedLogText turns raw bytes into text that stays on one log line: readable UTF-8
 * passes through, and control codes become visible escapes.
 */
#include "logtext.h"

#include <QtTest>

// The text form of raw bytes in a log line.
class LogTextTest : public QObject
{
    Q_OBJECT

private slots:
    void escapedLogText_data();
    void escapedLogText();
};

void LogTextTest::escapedLogText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("printable UTF-8 as it is") << QByteArray("<A>Смена</A>") << "<A>Смена</A>";
    // The length is passed because the constructor would otherwise stop at the first NUL.
    QTest::newRow("NUL first and inside")
        << QByteArray("\0<A>\0x</A>", 10) << QStringLiteral("\\0<A>\\0x</A>");
    QTest::newRow("line breaks and tab stay on the line")
        << QByteArray("a\r\nb\tc\n") << QStringLiteral("a\\r\\nb\\tc\\n");
    QTest::newRow("other C0 codes and DEL")
        << QByteArray("\x01\x1b[0m\x7f") << QStringLiteral("\\x01\\x1b[0m\\x7f");
    QTest::newRow("C1 code") << QByteArray("a\xc2\x85z") << QStringLiteral("a\\u0085z");
    // Doubling keeps a written backslash and zero apart from an escaped NUL byte.
    QTest::newRow("backslash is doubled") << QByteArray("C:\\0") << QStringLiteral("C:\\\\0");
    QTest::newRow("invalid UTF-8 is replaced")
        << QByteArray("a\xff") << QStringLiteral("a") + QChar(QChar::ReplacementCharacter);
}

void LogTextTest::escapedLogText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The leading colons are needed, since inside the class the plain name means the test slot.
    QCOMPARE(::escapedLogText(bytes), text);
}

QTEST_GUILESS_MAIN(LogTextTest)
#include "tst_logtext.moc"
