/*
 * Feeds XML with entity declarations to the answer envelope and to the parsers of command answers,
 * and checks that nested entities are refused and that a file named by an entity does not reach a
 * field. Two helpers put a document type declaration in front of an otherwise normal answer, whose
 * one text field then refers to the entity. Each case runs once through ZebArmResponse and once
 * through a command class, as the two report errors differently.
 */
#include "ckktcounters.h"
#include "creceipt.h"
#include "protocolerror.h"
#include "zebarmresponse.h"

#include <QTemporaryFile>
#include <QtTest>

using namespace ofdfnarm;

namespace {

// Ten levels of tenfold expansion: 10^10 characters if a parser expanded them.
QString laughs(const QString &use)
{
    // l0 holds 12 characters and each later entity holds ten references to the one before, so l9
    // stands for 10^9 copies of l0 while the document itself stays small.
    QString declarations = QStringLiteral("<!ENTITY l0 \"lollollollol\">");
    for (int i = 1; i < 10; ++i)
        declarations += QStringLiteral("<!ENTITY l%1 \"%2\">")
                            .arg(i)
                            .arg(QStringLiteral("&l%1;").arg(i - 1).repeated(10));
    return QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r [%1]>").arg(declarations) + use;
}

QString externalEntity(const QString &path, const QString &use)
{
    return QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://%1\">]>")
               .arg(path)
        + use;
}

// Apart from the entity in the description this is a complete answer with its elements in the
// expected order, so a refusal cannot be blamed on a missing field.
const QString kAnswer = QStringLiteral(
    "<ArmResponse><ResponseBody><ProtocolLabel>ZIDOZADIVAV</ProtocolLabel>"
    "<ProtocolVersion>10.7</ProtocolVersion><RequestId>1</RequestId><Result>0</Result>"
    "<ErrorCategory>0</ErrorCategory><ErrorSource></ErrorSource><ErrorCode>0</ErrorCode>"
    "<ErrorDescription>%1</ErrorDescription><Command>41</Command></ResponseBody>"
    "<ResponseData></ResponseData></ArmResponse>");

const QString kCounters
    = QStringLiteral("<ArmKktCounters><ShiftIncomeCount>%1</ShiftIncomeCount></ArmKktCounters>");

const QString kReceipt
    = QStringLiteral("<ArmReceipt><UserLoginName>a%1b</UserLoginName></ArmReceipt>");

} // namespace

class EntitiesTest : public QObject
{
    Q_OBJECT

private slots:
    void expansionIsRefused();
    void externalEntitiesAreNotRead();
};

void EntitiesTest::expansionIsRefused()
{
    try {
        ZebArmResponse response;
        response.fromString(laughs(kAnswer.arg(QStringLiteral("&l9;"))));
        QFAIL("expanding envelope accepted");
    } catch (const std::runtime_error &e) {
        // The document type declaration stands where the root element must be.
        QVERIFY2(errorText(e).startsWith(QStringLiteral("Неверный тэг. Ожидается открывающий")),
                 e.what());
    }

    try {
        CKktCounters counters(10, 7);
        counters.parseAnswer(laughs(kCounters.arg(QStringLiteral("&l9;"))));
        QFAIL("expanding counters accepted");
    } catch (const std::runtime_error &e) {
        // The parser's own refusal, not a missing root.
        QVERIFY2(
            errorText(e).startsWith(QStringLiteral("Ошибка при разборе команды GetKKTCounters: ")),
            e.what());
        QVERIFY2(errorText(e).contains(QStringLiteral("    errorLine = ")), e.what());
    }
}

void EntitiesTest::externalEntitiesAreNotRead()
{
    QTemporaryFile secret;
    QVERIFY(secret.open());
    secret.write("SECRET-1234");
    // The parser would open the file by name, so the text must have left the write buffer;
    // otherwise the file could look empty and the check would prove nothing.
    secret.flush();

    // Both a refusal and an answer read without the file's text pass. Only the file's content in
    // the description fails the test.
    QString description = QStringLiteral("unset");
    try {
        ZebArmResponse response;
        response.fromString(externalEntity(secret.fileName(), kAnswer.arg(QStringLiteral("&x;"))));
        description = response.m_errorDescription;
    } catch (const std::runtime_error &) {
        description.clear();
    }
    QVERIFY(!description.contains(QStringLiteral("SECRET")));

    // Declared outside the try block so that a field filled before an exception is still checked
    // afterwards.
    CReceipt receipt(10, 7);
    try {
        receipt.parseAnswer(externalEntity(secret.fileName(), kReceipt.arg(QStringLiteral("&x;"))));
    } catch (const std::runtime_error &) {
    }
    QVERIFY2(!receipt.m_userLoginName.contains(QStringLiteral("SECRET")),
             qPrintable(receipt.m_userLoginName));
}

QTEST_GUILESS_MAIN(EntitiesTest)
#include "tst_entities.moc"
