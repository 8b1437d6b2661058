// What the window sends and what kktsim answers, one request of each message family, against
// fixed texts in data/wire whose element names and order follow the protocol's tables:
// kktsim shares the window's message classes, so a renamed element would pass between them
// unnoticed.
#include "additemwidget.h"
#include "quorvanwindow.h"
#include "simfaults.h"
#include "windowtestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

// One data-driven test: family_data() lists the rows and family() takes each through two halves,
// first a request written out by hand and sent over a plain socket, then the same request made by
// the window's own form. The simulator, the window and the temporary directory come from
// WindowFixture.
class TestWireForms : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void family_data();
    void family();

private:
    // The body of the last request of the code as kktsim printed it; empty when it had none.
    QString sentBody(int code) const;
    // The ResponseData of kktsim's answer to a request envelope written out here.
    QString exchange(int code, const QString &body);
    void addItem();
};

namespace {

// A request without a body has no file.
QString fixture(const QString &name, bool none = false)
{
    if (none)
        return QString();
    const QString path = QFINDTESTDATA("data/wire/" + name);
    QFile file(path);
    // The error is returned as the fixture's text instead of failing here, so the caller's
    // comparison fails and shows the name of the file. QFINDTESTDATA gives an empty path when it
    // finds nothing.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral("missing fixture %1").arg(name);
    // Trimmed like the result of masked(), so a newline at the end of a fixture file makes no
    // difference.
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Times, the last command's duration and fiscal signs change from run to run.
QString masked(QString text)
{
    // The placeholders have to be spelled exactly as in the fixture files. For example,
    // <LastCommandExecTime>37</LastCommandExecTime> becomes
    // <LastCommandExecTime>{ms}</LastCommandExecTime>, while an element that is missing or has no
    // digits stays as it is and fails the comparison.
    text.replace(
        QRegularExpression(QStringLiteral("<LastCommandExecTime>\\d+</LastCommandExecTime>")),
        QStringLiteral("<LastCommandExecTime>{ms}</LastCommandExecTime>"));
    // Matches a date and time joined by one space, in whatever element it stands. A date alone is
    // left as it is and must equal the fixture's.
    text.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d")),
                 QStringLiteral("{time}"));
    text.replace(QRegularExpression(QStringLiteral("<FiscalSign>\\d+</FiscalSign>")),
                 QStringLiteral("<FiscalSign>{sign}</FiscalSign>"));
    return text.trimmed();
}

} // namespace

void TestWireForms::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
    // QFAIL returns from the lambda only: the test is marked as failed with the warning's text,
    // but the code that raised the warning runs on.
    AddItemWidget::setWarningFunction(
        [](QWidget *, const QString &text) { QFAIL(qPrintable(text)); });
}

void TestWireForms::cleanup()
{
    // Qt Test calls this after each data row, also when a check ended the row early, so no window
    // is carried over to the next row.
    closeWindow();
}

QString TestWireForms::sentBody(int code) const
{
    // The code is looked up in lower-case hexadecimal without padding: 40 gives "(0x28) request: "
    // and 10 gives "(0xa) request: ".
    const QString marker = QStringLiteral("(0x%1) request: ").arg(code, 0, 16);
    const QStringList output = m_sim->outputLines();
    // Searched from the end because exchange() has already sent a request with the same code in
    // the same run; the window's request is the later one.
    for (int i = output.size() - 1; i >= 0; --i) {
        const int at = output[i].indexOf(marker);
        if (at < 0)
            continue;
        bool ok = false;
        const QByteArray body = SimFaults::unescape(output[i].mid(at + marker.size()), &ok);
        return ok ? QString::fromUtf8(body) : QStringLiteral("unreadable request line");
    }
    return QString();
}

QString TestWireForms::exchange(int code, const QString &body)
{
    // The body is put in by the last arg(), so a percent sign with a digit inside it is not taken
    // for a placeholder. It travels as CDATA, which means it must not contain the sequence that
    // closes a CDATA section.
    const QString envelope
        = QStringLiteral(
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ArmRequest><RequestBody>"
              "<ProtocolLabel>ZIDOZADIVAV</ProtocolLabel><ProtocolVersion>10.7</ProtocolVersion>"
              "<RequestId>{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}</RequestId>"
              "<DateTime>%1</DateTime><Command>%2</Command></RequestBody>"
              "<RequestData><![CDATA[%3]]></RequestData></ArmRequest>\n")
              .arg(QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"))
              .arg(code)
              .arg(body);
    QTcpSocket socket;
    socket.connectToHost(m_sim->host(), m_sim->port());
    if (!socket.waitForConnected(10000))
        return QStringLiteral("no connection");
    socket.write(envelope.toUtf8());
    QByteArray answer;
    // An answer may arrive in several pieces, so reading goes on until the closing tag is there.
    // Ten seconds without new data end the loop with whatever has come so far.
    while (!answer.contains("</ArmResponse>") && socket.waitForReadyRead(10000))
        answer += socket.readAll();

    // Read with Qt's own stream reader: the answer's code and its data.
    QXmlStreamReader reader(answer);
    QString command;
    QString data;
    // readNextStartElement() also returns false at an end tag, such as that of ResponseBody; the
    // atEnd() test then keeps the loop going to the elements after it. Only the two wrapper
    // elements are entered and other unknown ones are skipped whole, so a Command nested inside
    // one of those is not picked up.
    while (reader.readNextStartElement() || !reader.atEnd()) {
        if (reader.isStartElement() && reader.name() == QLatin1String("Command"))
            command = reader.readElementText();
        else if (reader.isStartElement() && reader.name() == QLatin1String("ResponseData"))
            data = reader.readElementText();
        else if (reader.isStartElement() && reader.name() != QLatin1String("ArmResponse")
                 && reader.name() != QLatin1String("ResponseBody"))
            reader.skipCurrentElement();
        if (reader.hasError())
            return QStringLiteral("unreadable answer: ") + QString::fromUtf8(answer);
    }
    // An answer carries the request's code plus one, so 4 is answered by 5. For another code the
    // whole answer is returned as text, which makes the caller's comparison fail and show it.
    if (command != QString::number(code + 1))
        return QStringLiteral("answer %1: ").arg(command) + QString::fromUtf8(answer);
    return data;
}

void TestWireForms::addItem()
{
    auto *dialog = m_window->findChild<AddItemWidget *>();
    QVERIFY(dialog);
    // Queued before the button is pressed and run from the event loop, so the dialog can be filled
    // in even while a modal loop keeps press() from returning.
    QTimer::singleShot(0, dialog, [dialog] {
        const auto set = [dialog](const char *name, const QString &text) {
            dialog->findChild<QLineEdit *>(name)->setText(text);
        };
        set("ArtLE", "1001");
        set("NameLE", "Хлеб");
        set("PriceLE", "10.00");
        set("QuantityLE", "3");
        set("DiscountLE", "1.00");
        // The fourth entry, counted from 0. The item comes to 3 x 10.00 - 1.00 = 29.00, which is
        // the cash sum in the receipt row; change the two together.
        dialog->findChild<QComboBox *>("TaxCB")->setCurrentIndex(3);
        QTest::mouseClick(dialog->findChild<QPushButton *>("AddB"), Qt::LeftButton);
    });
    press("RItem_AddB");
}

void TestWireForms::family_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    // line edit name, text
    QTest::addColumn<QStringList>("fields");
    // Stem of both fixture files: "cashin" stands for cashin.request.xml and cashin.answer.xml.
    QTest::addColumn<QString>("name");
    // buttons run before the hand-written request, and between it and the window's
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("between");

    QTest::newRow("status") << "kktRequestGetStatusPushButton" << 2 << QStringList() << "status"
                            << QStringList() << QStringList();
    QTest::newRow("counters") << "KKTCountersRunB" << 40 << QStringList() << "counters"
                              << QStringList() << QStringList();
    // The fixture's shift is closed first; the window then opens it again.
    QTest::newRow("shift") << "SORunB" << 4 << QStringList {"SOCashierLE", "Иванов"} << "shiftopen"
                           << QStringList {"SCRunB"} << QStringList {"SCRunB"};
    // SCRunB closes the fixture's shift and SORunB opens a new one. Nothing runs in between, so
    // the hand-written receipt and the window's fall into the same shift; the correction and cash
    // rows work alike.
    QTest::newRow("receipt") << "RRunB" << 8
                             << QStringList {"RCashierLE", "Иванов", "RPaymentCashLE", "29.00"}
                             << "receipt" << QStringList {"SCRunB", "SORunB"} << QStringList();
    QTest::newRow("correction") << "CRunB" << 10
                                << QStringList {"CCashierLE", "Иванов",         "CSumCashLE",
                                                "12.50",      "CSumCashlessLE", "1.00"}
                                << "correction" << QStringList {"SCRunB", "SORunB"}
                                << QStringList();
    QTest::newRow("cash") << "MOIncomB" << 38
                          << QStringList {"MOCashierLE", "Иванов", "MOSumLE", "384.00"} << "cashin"
                          << QStringList {"SCRunB", "SORunB"} << QStringList();
    QTest::newRow("settings") << "PrinterGetB" << 32 << QStringList() << "printer" << QStringList()
                              << QStringList();
    QTest::newRow("registration") << "RegParamGetRunB" << 50 << QStringList() << "registrationparam"
                                  << QStringList() << QStringList();
}

void TestWireForms::family()
{
    QFETCH(QString, button);
    QFETCH(int, code);
    QFETCH(QStringList, fields);
    QFETCH(QString, name);
    QFETCH(QStringList, before);
    QFETCH(QStringList, between);

    QVERIFY(copyFiscalState());
    // sentBody() depends on --print-requests, since it finds the request in the simulator's
    // output.
    QVERIFY(
        connectWindow({"--state", statePath(), "--ofd-delay", "999999999", "--print-requests"}));
    for (const QString &step : before)
        run(qPrintable(step));

    // kktsim answers the request written out by hand with the answer written out by hand.
    const QString requestText = fixture(name + ".request.xml", code == 2 || code == 40);
    // A copy gets the real values. requestText keeps its placeholders because the window's masked
    // request is compared with it at the end.
    QString body = requestText;
    body.replace("{time}", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss"));
    body.replace("{sign}", "0");
    const QString answer = exchange(code, body);
    // Error texts from exchange() and fixture() surface here as a mismatch. A failure leaves the
    // function, so the window's half is not run for that row.
    QCOMPARE(masked(answer), fixture(name + ".answer.xml"));

    for (const QString &step : between)
        run(qPrintable(step));
    if (name == "receipt")
        addItem();
    // Walks the list in pairs: four strings give i = 0 and 2, and an empty list gives no pass.
    for (int i = 0; i + 1 < fields.size(); i += 2)
        formWidget<QLineEdit>(*m_window, qPrintable(fields[i]))->setText(fields[i + 1]);
    run(qPrintable(button));
    // The window sends the same text.
    QCOMPARE(masked(sentBody(code)), requestText);
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestWireForms)
#include "tst_wireforms.moc"
