/*
 * Checks the XML envelope that carries commands to a register and answers back: the exact bytes
 * written, the fields read, and the error text for input that does not fit. Requests and answers
 * are built from an object, turned into bytes and read again, so writer and reader are held to the
 * same format. Most answer texts come from one shared head plus a tail that a row can replace,
 * which lets a row break the envelope at a chosen element. Two table lookups, command names and
 * register models, are tested at the end.
 */
#include "commandcodes.h"
#include "kktmodel.h"
#include "protocolerror.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QRegularExpression>
#include <QtTest>

using namespace ofdfnarm;

namespace {

// Stops right after RequestId, so a row can go on with any element, including one that does not
// belong there.
const QString kAnswerHead = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ArmResponse><ResponseBody>"
    "<ProtocolLabel>ZIDOZADIVAV</ProtocolLabel><ProtocolVersion>10.7</ProtocolVersion>"
    "<RequestId>{5a1e9d0c-8c1f-4a53-9e4e-0d8e6c7b2f10}</RequestId>");

// Builds an answer from the head, a Result and a tail. The default tail closes the document with a
// line break, as the writer does, so the text can be compared with toByteArray as it stands; a
// given tail replaces everything after Result.
QString answer(const QString &result, const QString &rest = QString())
{
    return kAnswerHead + QStringLiteral("<Result>%1</Result>").arg(result)
        + (rest.isEmpty() ? QStringLiteral(
               "<ErrorCategory>2</ErrorCategory><ErrorSource>FN</ErrorSource>"
               "<ErrorCode>-7</ErrorCode><ErrorDescription>Смена закрыта</ErrorDescription>"
               "<Command>5</Command></ResponseBody>"
               "<ResponseData><![CDATA[<ArmShiftOpen/>]]></ResponseData></ArmResponse>\n")
                          : rest);
}

// Gives the error text of a failed parse and an empty string for a successful one, so a caller
// expecting a failure has to check that the text is not empty. Only std::runtime_error is caught;
// another exception type would escape and fail the test.
QString parseError(const QString &text)
{
    try {
        ZebArmResponse response;
        response.fromString(text);
    } catch (const std::runtime_error &e) {
        return errorText(e);
    }
    return QString();
}

} // namespace

class EnvelopeTest : public QObject
{
    Q_OBJECT

private slots:
    void requestBytes();
    void requestDefaults();
    void requestRoundTrip();
    void answerBytesAndRoundTrip();
    void answerParsing_data();
    void answerParsing();
    void answerErrors_data();
    void answerErrors();
    void badInputRaisesNoCrash_data();
    void badInputRaisesNoCrash();
    void answerNotUtf8();
    void commandName_data();
    void commandName();
    void kktModel_data();
    void kktModel();
};

void EnvelopeTest::requestBytes()
{
    ZebArmRequest request;
    // A new request gets its own id and the current time, so both are fixed here to make the bytes
    // predictable. Label and version keep their defaults and are checked along with the rest.
    request.m_requestId = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    request.m_dateTime = QDateTime(QDate(2017, 8, 11), QTime(14, 3, 27));
    request.setCommandCode(EXTCMD_POS_GETDOCUMENT);
    request.setBody("<ArmGetDocument><FiscalDocNumber>12</FiscalDocNumber></ArmGetDocument>");

    QCOMPARE(request.toByteArray(),
             QByteArray(
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ArmRequest><RequestBody>"
                 "<ProtocolLabel>ZIDOZADIVAV</ProtocolLabel><ProtocolVersion>10.7</ProtocolVersion>"
                 "<RequestId>{0f8fad5b-d9cb-469f-a165-70867728950e}</RequestId>"
                 "<DateTime>2017-08-11 14:03:27</DateTime><Command>16</Command></RequestBody>"
                 "<RequestData><![CDATA[<ArmGetDocument><FiscalDocNumber>12</FiscalDocNumber>"
                 "</ArmGetDocument>]]></RequestData></ArmRequest>\n"));

    // No body still carries an empty CDATA section.
    request.setCommandCode(EXTCMD_POS_GETSTATUS);
    request.m_requestData.clear();
    QVERIFY(
        request.toByteArray().endsWith("<Command>2</Command></RequestBody>"
                                       "<RequestData><![CDATA[]]></RequestData></ArmRequest>\n"));
}

void EnvelopeTest::requestDefaults()
{
    // One second of slack keeps the check true even if the stored time has no milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ZebArmRequest first;
    ZebArmRequest second;
    QCOMPARE(first.m_protocolLabel, QStringLiteral("ZIDOZADIVAV"));
    QCOMPARE(first.m_protocolVersion, QStringLiteral("10.7"));
    QVERIFY(first.m_command.isEmpty());
    QVERIFY(first.m_requestData.isEmpty());
    QVERIFY(first.m_dateTime >= before && first.m_dateTime <= QDateTime::currentDateTime());

    const QRegularExpression guid(
        QStringLiteral("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$"));
    QVERIFY2(guid.match(first.m_requestId).hasMatch(), qPrintable(first.m_requestId));
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38. The length also rules out a trailing
    // line break, which the $ of the pattern would let through.
    QCOMPARE(first.m_requestId.size(), 38);
    QVERIFY(first.m_requestId != second.m_requestId);
}

void EnvelopeTest::requestRoundTrip()
{
    ZebArmRequest request;
    // A leap day at its last second. The time has whole seconds because the DateTime text carries
    // nothing finer, and a millisecond part would be lost on the way.
    request.m_dateTime = QDateTime(QDate(2020, 2, 29), QTime(23, 59, 59));
    request.setCommandCode(EXTCMD_POS_SHIFTOPEN);
    // "]]>" would end a CDATA section early, so the writer has to break it up and the reader has
    // to join it again. "&amp;" must come back as the same five characters, since entities are not
    // decoded inside CDATA.
    request.setBody(
        QStringLiteral("<ArmShiftOpen><Cashier>Иванов ]]> &amp;</Cashier></ArmShiftOpen>")
            .toUtf8());

    ZebArmRequest parsed;
    parsed.fromString(QString::fromUtf8(request.toByteArray()));
    QCOMPARE(parsed.m_requestId, request.m_requestId);
    QCOMPARE(parsed.m_dateTime, request.m_dateTime);
    QCOMPARE(parsed.m_command, QStringLiteral("4"));
    QCOMPARE(parsed.m_requestData, request.m_requestData);
}

void EnvelopeTest::answerBytesAndRoundTrip()
{
    ZebArmResponse response;
    response.m_requestId = QStringLiteral("{5a1e9d0c-8c1f-4a53-9e4e-0d8e6c7b2f10}");
    // The numbers 1, 2 and -7 all differ, so a value written to or read from the wrong element
    // shows up; the negative code also checks that the sign survives.
    response.m_result = 1;
    response.m_errorCategory = 2;
    response.m_errorSource = QStringLiteral("FN");
    response.m_errorCode = -7;
    response.m_errorDescription = QStringLiteral("Смена закрыта");
    response.setCommandCode(EXTCMD_POS_SHIFTOPEN_RESPONSE);
    response.m_responseData = QStringLiteral("<ArmShiftOpen/>");

    QCOMPARE(QString::fromUtf8(response.toByteArray()), answer(QStringLiteral("1")));

    ZebArmResponse parsed;
    parsed.fromString(answer(QStringLiteral("1")));
    QCOMPARE(parsed.m_result, 1);
    QCOMPARE(parsed.m_errorCategory, 2);
    QCOMPARE(parsed.m_errorSource, QStringLiteral("FN"));
    QCOMPARE(parsed.m_errorCode, -7);
    QCOMPARE(parsed.m_errorDescription, QStringLiteral("Смена закрыта"));
    QCOMPARE(parsed.commandCode(), 5u);
    QCOMPARE(parsed.m_responseData, QStringLiteral("<ArmShiftOpen/>"));
    // Writing the parsed answer again has to give the same bytes, which also covers the fields not
    // compared one by one above.
    QCOMPARE(parsed.toByteArray(), response.toByteArray());
}

void EnvelopeTest::answerParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("data");

    const QString fields = QStringLiteral(
        "<Result>0</Result><ErrorCategory>0</ErrorCategory><ErrorSource></ErrorSource>"
        "<ErrorCode>0</ErrorCode><ErrorDescription></ErrorDescription><Command>3</Command>");
    // Label and version differ from the ones this program writes, so these rows also show that the
    // reader takes them as they are.
    const QString head
        = QStringLiteral("<ArmResponse><ResponseBody><ProtocolLabel>OTHER</ProtocolLabel>"
                         "<ProtocolVersion>9.9</ProtocolVersion><RequestId>any</RequestId>");

    // Escaped text and CDATA are two spellings of the same content, so the data must come out
    // decoded, with real angle brackets.
    QTest::newRow("plain text instead of CDATA") << head + fields
            + "</ResponseBody><ResponseData>&lt;ArmGetStatus/&gt;</ResponseData></ArmResponse>"
                                                 << "OTHER"
                                                 << "<ArmGetStatus/>";
    // Blanks and line breaks between elements are skipped, and self-closed elements count as empty
    // text. The row would fail if a reader took the next token without passing over whitespace.
    QTest::newRow("whitespace and line breaks between elements")
        << "<?xml version=\"1.0\"?>\n<ArmResponse>\n  <ResponseBody>\n    "
           "<ProtocolLabel>L</ProtocolLabel>\n"
           "    <ProtocolVersion>10.7</ProtocolVersion>\r\n    <RequestId>x</RequestId>\n    "
           "<Result>0</Result>\n"
           "    <ErrorCategory>0</ErrorCategory>\n    <ErrorSource/>\n    "
           "<ErrorCode>0</ErrorCode>\n"
           "    <ErrorDescription/>\n    <Command>3</Command>\n  </ResponseBody>\n"
           "  <ResponseData><![CDATA[<a>1</a>]]></ResponseData>\n</ArmResponse>\n"
        << "L"
        << "<a>1</a>";
    QTest::newRow("no declaration, empty data")
        << head + fields + "</ResponseBody><ResponseData/></ArmResponse>"
        << "OTHER"
        << "";
    // 4 << 20 is 4194304 characters, enough to show that a long CDATA section comes back whole and
    // not just its first piece.
    QTest::newRow("huge body") << head + fields + "</ResponseBody><ResponseData><![CDATA["
            + QString(4 << 20, QLatin1Char('x')) + "]]></ResponseData></ArmResponse>"
                               << "OTHER" << QString(4 << 20, QLatin1Char('x'));
}

void EnvelopeTest::answerParsing()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(QString, data);

    ZebArmResponse response;
    response.fromString(text);
    QCOMPARE(response.m_protocolLabel, label);
    QCOMPARE(response.m_responseData, data);
    QCOMPARE(response.commandCode(), 3u);
}

void EnvelopeTest::answerErrors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    // The reader expects a fixed order of elements. DateTime belongs to requests, so in an answer
    // it stands where Result should be, and the error names both.
    QTest::newRow("date-time where Result is expected")
        << kAnswerHead
            + "<DateTime>2017-08-11 "
              "14:03:27</DateTime><Result>0</Result></ResponseBody></ArmResponse>"
        << "Неверный текстовый элемент. Ожидается Result, предлагается: DateTime";
    // The brackets hold the line number and the XML parser's own message. The document is well
    // formed, so nothing follows the colon; the last row shows the same place filled in.
    QTest::newRow("request instead of answer")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ArmRequest><RequestBody/></ArmRequest>"
        << "Неверный открывающий тэг. Ожидается <ArmResponse> / Предлагается <ArmRequest> (1 : )";
    // Text that is not a number must raise an error and not turn into 0, which is itself a
    // possible result.
    QTest::newRow("non-numeric result") << answer(QStringLiteral("OK")) << "Bad int value";
    QTest::newRow("non-numeric error code")
        << answer(QStringLiteral("0"),
                  QStringLiteral("<ErrorCategory>0</ErrorCategory><ErrorSource/>"
                                 "<ErrorCode>x</ErrorCode>"))
        << "Bad int value";
    // The element after the body is the closing ArmResponse tag, so that name is reported as the
    // one found.
    QTest::newRow("missing response data")
        << answer(QStringLiteral("0"),
                  QStringLiteral(
                      "<ErrorCategory>0</ErrorCategory><ErrorSource/><ErrorCode>0</ErrorCode>"
                      "<ErrorDescription/><Command>3</Command></ResponseBody></ArmResponse>"))
        << "Неверный текстовый элемент. Ожидается ResponseData, предлагается: ArmResponse";
    // A command's XML has to be wrapped in CDATA or escaped. As real child elements it is refused,
    // because only text may stand inside ResponseData.
    QTest::newRow("element inside response data")
        << answer(QStringLiteral("0"),
                  QStringLiteral(
                      "<ErrorCategory>0</ErrorCategory><ErrorSource/><ErrorCode>0</ErrorCode>"
                      "<ErrorDescription/><Command>3</Command></ResponseBody>"
                      "<ResponseData><ArmGetStatus/></ResponseData></ArmResponse>"))
        << "Неверный тэг. Ожидается закрывающий (1 : Expected character data.)";
}

void EnvelopeTest::answerErrors()
{
    QFETCH(QString, text);
    QFETCH(QString, error);

    QCOMPARE(parseError(text), error);
}

void EnvelopeTest::badInputRaisesNoCrash_data()
{
    QTest::addColumn<QString>("text");

    const QString full = answer(QStringLiteral("0"));
    QTest::newRow("empty") << QString();
    QTest::newRow("not xml") << "HTTP/1.1 400 Bad Request\r\n\r\n";
    // Cutting 20 characters removes the 15 of the last closing tag with its line break and 5 of
    // the 15 in the closing ResponseData tag. The data is complete by then, yet the answer must
    // still be refused.
    for (int cut : {1, 40, 120, 300, full.size() - 20})
        QTest::addRow("truncated at %d", cut) << full.left(cut);
    // A reader that called itself once per level would run out of stack at this depth. Here the
    // nesting starts where Result is expected, in the next row inside the response data.
    QTest::newRow("deeply nested") << kAnswerHead + QStringLiteral("<a>").repeated(200000)
            + QStringLiteral("</a>").repeated(200000);
    QTest::newRow("deeply nested data") << answer(
        QStringLiteral("0"),
        QStringLiteral("<ErrorCategory>0</ErrorCategory><ErrorSource/><ErrorCode>0</ErrorCode>"
                       "<ErrorDescription/><Command>3</Command></ResponseBody><ResponseData>")
            + QStringLiteral("<b>").repeated(200000));
    // Each level multiplies by ten: a is 10 characters, b 100, c 1000 and d 10000, so the label
    // would grow to 100000.
    QTest::newRow("entity declaration")
        << "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
           "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
           "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d "
           "\"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
           "<ArmResponse><ResponseBody><ProtocolLabel>&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;</"
           "ProtocolLabel></ResponseBody></ArmResponse>";
    QTest::newRow("external entity")
        << "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
           "<ArmResponse><ResponseBody><ProtocolLabel>&x;</ProtocolLabel></ResponseBody></"
           "ArmResponse>";
}

void EnvelopeTest::badInputRaisesNoCrash()
{
    QFETCH(QString, text);

    // The wording is left open, since it depends on where the input breaks; it only matters that a
    // parse error with some text is raised.
    QVERIFY(!parseError(text).isEmpty());
}

void EnvelopeTest::answerNotUtf8()
{
    QByteArray bytes = answer(QStringLiteral("0")).toUtf8();
    // None of these bytes forms a complete UTF-8 character. The last one opens a two-byte sequence
    // right before the closing tag, so the decoder must not swallow the "<" that follows; the
    // check of the response data below proves that the rest is still readable.
    bytes.replace("Смена закрыта", "\xD0\xff\xfe\xC3");
    ZebArmResponse response;
    response.fromString(QString::fromUtf8(bytes));
    QVERIFY(response.m_errorDescription.contains(QChar::ReplacementCharacter));
    QCOMPARE(response.m_responseData, QStringLiteral("<ArmShiftOpen/>"));
}

void EnvelopeTest::commandName_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("name");

    QTest::newRow("status") << 2u << "EXTCMD_POS_GETSTATUS(0x2)";
    // A code inside the table's range can still lack a name. The number is printed in hexadecimal
    // either way, 36 as 0x24.
    QTest::newRow("drawer has no name") << 36u << "UNKNOWN(0x24)";
    QTest::newRow("drawer answer has no name") << 37u << "UNKNOWN(0x25)";
    QTest::newRow("x report answer") << 47u << "EXTCMD_POS_X_REPORT_RESPONSE(0x2f)";
    QTest::newRow("drawer status answer") << 53u << "EXTCMD_POS_CASH_DRAWER_STATUS_RESPONSE(0x35)";
    QTest::newRow("gap after the table") << 54u << "UNKNOWN(0x36)";
    QTest::newRow("firmware upload answer") << 501u << "EXTCMD_POS_FIRMWARE_UPLOAD_RESPONSE(0x1f5)";
    QTest::newRow("fn reset") << 900u << "EXTCMD_POS_FN_RESET(0x384)";
    QTest::newRow("above the table") << 902u << "UNKNOWN(0x386)";
}

void EnvelopeTest::commandName()
{
    QFETCH(uint, code);
    QFETCH(QString, name);

    // The slot has the same name as the function under test, so the call needs the namespace.
    QCOMPARE(ofdfnarm::commandName(code), name);
}

void EnvelopeTest::kktModel_data()
{
    QTest::addColumn<QString>("factoryNumber");
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("name");

    // The model comes from the fourth and fifth characters: "00002123456" has "02" there, and
    // "99905" ends with "05".
    QTest::newRow("02 is model 1") << "00002123456" << 1 << "КТ-1Ф";
    QTest::newRow("03 is model 2") << "00003123456" << 2 << "КТ-2Ф";
    QTest::newRow("05 is model 3") << "99905" << 3 << "КТ-3Ф";
    QTest::newRow("other pair") << "00004123456" << 0 << "unknown_kkt_model";
    // The "02" at the start does not count; the fourth and fifth characters are "00".
    QTest::newRow("pair at other positions") << "02000000" << 0 << "unknown_kkt_model";
    QTest::newRow("three characters") << "000" << 0 << "unknown_kkt_model";
    // Four characters end in the middle of the pair, so a number this short must give model 0
    // without reading past its end.
    QTest::newRow("four characters") << "0000" << 0 << "unknown_kkt_model";
    QTest::newRow("empty") << "" << 0 << "unknown_kkt_model";
}

void EnvelopeTest::kktModel()
{
    QFETCH(QString, factoryNumber);
    QFETCH(int, model);
    QFETCH(QString, name);

    QCOMPARE(kktModelFromFactoryNumber(factoryNumber), model);
    QCOMPARE(kktModelName(model), name);
}

QTEST_GUILESS_MAIN(EnvelopeTest)
#include "tst_envelope.moc"
