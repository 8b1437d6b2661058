/*
 * Pins how the content of a Password element becomes eight asterisks while the text around it
 * stays unchanged. A table of messages goes through the string and the byte variant, and each
 * expected result is masked again to show that a second pass does no harm. Separate tests cover
 * what the table does not: bytes that are not valid UTF-8, and contents about a million characters
 * long.
 */
#include "passwordmask.h"

#include <QtTest>

// The password mask over the forms a Password element can take in a message or its envelope.
class PasswordMaskTest : public QObject
{
    Q_OBJECT

private slots:
    void masksTheElement_data();
    void masksTheElement();
    void rawBytesAroundThePasswordAreKept();
    void longPasswordIsMasked();
};

void PasswordMaskTest::masksTheElement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");

    QTest::newRow("plain element with an escaped character")
        << "<User>u</User><Password>s3cr&amp;t</Password><Port>1</Port>"
        << "<User>u</User><Password>********</Password><Port>1</Port>";
    QTest::newRow("blank before the end of the opening tag") << "<Password >s3cret</Password>"
                                                             << "<Password >********</Password>";
    // The tag is kept with its attribute; the blanks around the secret belong to the content and
    // vanish with it.
    QTest::newRow("attribute in the opening tag")
        << "<Password xml:space=\"preserve\"> s3cret </Password>"
        << "<Password xml:space=\"preserve\">********</Password>";
    QTest::newRow("blanks and line breaks inside both tags")
        << "<Password\n\t>s3cret</Password \r\n>"
        << "<Password\n\t>********</Password \r\n>";
    QTest::newRow("CDATA content") << "<Password><![CDATA[s3cret]]></Password>"
                                   << "<Password>********</Password>";
    // Inside CDATA a closing tag is plain data. Stopping at the first one would leave s3cret
    // readable, so the search has to go past the end of the CDATA section.
    QTest::newRow("closing tag inside CDATA content")
        << "<Password><![CDATA[ab</Password>s3cret]]></Password><Port>1</Port>"
        << "<Password>********</Password><Port>1</Port>";
    QTest::newRow("text and CDATA mixed") << "<Password>s3<![CDATA[<&>]]>cret</Password>"
                                          << "<Password>********</Password>";
    // In an element written as markup, the escaped closing tag is text. The end has to be looked
    // for in the same notation as the start.
    QTest::newRow("escaped closing tag inside markup content")
        << "<Password>a&lt;/Password&gt;s3cret</Password>"
        << "<Password>********</Password>";
    // Here the start is escaped, so the escaped closing tag is the one that ends the content.
    QTest::newRow("escaped element in a body carried as text")
        << "<RequestData>&lt;Password&gt;s3cr&amp;amp;t&lt;/Password&gt;</RequestData>"
        << "<RequestData>&lt;Password&gt;********&lt;/Password&gt;</RequestData>";
    QTest::newRow("escaped element with an attribute and a blank")
        << "&lt;Password xml:space=&quot;preserve&quot;&gt;s3cret&lt;/Password &gt;"
        << "&lt;Password xml:space=&quot;preserve&quot;&gt;********&lt;/Password &gt;";
    QTest::newRow("escaped CDATA content")
        << "&lt;Password&gt;&lt;![CDATA[a&lt;/Password&gt;s3cret]]&gt;&lt;/Password&gt;"
        << "&lt;Password&gt;********&lt;/Password&gt;";
    // The envelope's CDATA is searched too, although XML would treat it as mere text.
    QTest::newRow("body in the envelope's CDATA")
        << "<ResponseData><![CDATA[<ProxySettings><Password>s3cret</Password></ProxySettings>]]>"
           "</ResponseData>"
        << "<ResponseData><![CDATA[<ProxySettings><Password>********</Password></ProxySettings>]]>"
           "</ResponseData>";
    // The first closing tag ends the first element; running on to the last one would swallow the
    // User element.
    QTest::newRow("two elements keep what lies between")
        << "<Password>one</Password><User>u</User><Password a='1'>two</Password>"
        << "<Password>********</Password><User>u</User><Password a='1'>********</Password>";
    // Without a closing tag the mask covers everything to the end of the text, and no tag is
    // added.
    QTest::newRow("element cut off by the end of the text") << "<User>u</User><Password>s3cr"
                                                            << "<User>u</User><Password>********";
    // The CDATA section is still open, so the closing tag counts as its content and disappears as
    // well.
    QTest::newRow("CDATA cut off by the end of the text") << "<Password><![CDATA[s3cret</Password>"
                                                          << "<Password>********";
    // An empty password gets the same mask, so the output does not reveal that it was empty.
    QTest::newRow("empty element") << "<Password></Password>"
                                   << "<Password>********</Password>";
    // A self-closing tag has no content; taken for an opening tag, it would mask the elements
    // after it.
    QTest::newRow("element without content") << "<Password/><User>u</User><Password />"
                                             << "<Password/><User>u</User><Password />";
    QTest::newRow("other elements with the name inside")
        << "<PasswordHint>h</PasswordHint><OldPassword>o</OldPassword>"
        << "<PasswordHint>h</PasswordHint><OldPassword>o</OldPassword>";
}

void PasswordMaskTest::masksTheElement()
{
    QFETCH(QString, text);
    QFETCH(QString, masked);

    QCOMPARE(maskPasswords(text), masked);
    // The byte variant has to agree with the string variant on valid UTF-8.
    QCOMPARE(maskPasswordBytes(text.toUtf8()), masked.toUtf8());
    // Masking what is masked changes nothing.
    QCOMPARE(maskPasswords(masked), masked);
}

void PasswordMaskTest::rawBytesAroundThePasswordAreKept()
{
    // The length is given because the first byte is zero and would end a C string. Decoding to
    // QString and back would replace the invalid bytes, so the mask has to work on bytes directly.
    const QByteArray before("\x00\xff\xd0", 3);
    const QByteArray after("\x01\x7f\xc3\x28", 4);
    // The secret holds a zero byte and an invalid one too; neither may end the content early.
    const QByteArray secret("\xd0\xbf\x00\xfe", 4);
    const QByteArray bytes = before + "<Password>" + secret + "</Password>" + after;
    QCOMPARE(maskPasswordBytes(bytes), before + "<Password>********</Password>" + after);
}

// Guards against a mask whose depth or effort grows with the content, such as a regular expression
// that reaches its match limit and finds nothing.
void PasswordMaskTest::longPasswordIsMasked()
{
    // Plain text, and markup characters that each end a run of it.
    for (const QString &secret :
         {QString(1 << 20, QLatin1Char('s')), QString(1 << 20, QLatin1Char('&'))}) {
        QCOMPARE(maskPasswords(QStringLiteral("<Password>%1</Password>").arg(secret)),
                 QStringLiteral("<Password>********</Password>"));
        QCOMPARE(maskPasswords(QStringLiteral("<Password><![CDATA[%1]]></Password>").arg(secret)),
                 QStringLiteral("<Password>********</Password>"));
    }
}

QTEST_GUILESS_MAIN(PasswordMaskTest)
#include "tst_passwordmask.moc"
