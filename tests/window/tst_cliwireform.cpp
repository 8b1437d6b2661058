// The window's pages and quorvan-cli send the same request for the same input: both against
// one kktsim, its request lines compared but for the time of the request.
#include "additemwidget.h"
#include "clirun.h"
#include "windowtestsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

namespace {

const QString kStars = QStringLiteral("****************************************");

} // namespace

class TestCliWireForm : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void receipt();
    void correction();
    void reportsAndTexts();
    void fnClose();

private:
    bool start();
    // The body of the next request with this code, as kktsim printed it, its DateTime blanked.
    QString nextBody(quint32 code);
    // Runs quorvan-cli against the window's kktsim; true when it exited with the status.
    bool cli(const QStringList &arguments, int exitStatus = 0);
    QString writeDocument(const QString &name, const QByteArray &bytes);
    void setText(const char *edit, const QString &text);
    void addItem(const QString &article, const QString &name, const QString &price,
                 const QString &quantity, const QString &discount, int taxIndex, bool compute);

    QProcessEnvironment m_env;
    QMap<quint32, int> m_seen; // the requests of each code taken so far
};

void TestCliWireForm::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
    m_env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "QUORVAN_DATA_DIR"}) {
        const QString path = m_dir.filePath(QStringLiteral("cli-") + QString::fromLatin1(name));
        QVERIFY(QDir().mkpath(path));
        m_env.insert(QString::fromLatin1(name), path);
    }
}

void TestCliWireForm::cleanup()
{
    closeWindow();
}

bool TestCliWireForm::start()
{
    QFile::remove(statePath());
    m_seen.clear();
    return connectWindow({"--state", statePath(), "--registered", "--print-requests"});
}

QString TestCliWireForm::nextBody(quint32 code)
{
    const QString marker = QStringLiteral("(0x%1) request:").arg(code, 0, 16);
    QStringList bodies;
    const bool found = QTest::qWaitFor(
        [&] {
            bodies.clear();
            for (const QString &line : m_sim->outputLines()) {
                const int at = line.indexOf(marker);
                if (at >= 0)
                    bodies << line.mid(at + marker.size()).trimmed();
            }
            return bodies.size() > m_seen.value(code);
        },
        10000);
    if (!found)
        return QStringLiteral("(no new request 0x%1)").arg(code, 0, 16);
    m_seen[code] = bodies.size();
    static const QRegularExpression time(QStringLiteral("<DateTime>[^<]*</DateTime>"));
    return bodies.last().replace(time, QStringLiteral("<DateTime/>"));
}

bool TestCliWireForm::cli(const QStringList &arguments, int exitStatus)
{
    const CliRun run = runCli(
        QStringList {"--tcp", QStringLiteral("%1:%2").arg(m_sim->host()).arg(m_sim->port())}
            + arguments,
        60000, m_env);
    if (run.exitCode != exitStatus)
        qWarning("%s", qPrintable(run.describe()));
    return run.exitCode == exitStatus;
}

QString TestCliWireForm::writeDocument(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestCliWireForm::setText(const char *edit, const QString &text)
{
    formWidget<QLineEdit>(*m_window, edit)->setText(text);
}

void TestCliWireForm::addItem(const QString &article, const QString &name, const QString &price,
                              const QString &quantity, const QString &discount, int taxIndex,
                              bool compute)
{
    auto *dialog = m_window->findChild<AddItemWidget *>();
    QVERIFY(dialog);
    QTimer::singleShot(0, dialog, [=] {
        const auto set = [dialog](const char *field, const QString &text) {
            dialog->findChild<QLineEdit *>(field)->setText(text);
        };
        set("ArtLE", article);
        set("NameLE", name);
        set("PriceLE", price);
        set("QuantityLE", quantity);
        set("DiscountLE", discount);
        dialog->findChild<QComboBox *>("TaxCB")->setCurrentIndex(taxIndex);
        dialog->findChild<QCheckBox *>("PriceWithDiscountC")->setChecked(compute);
        QTest::mouseClick(dialog->findChild<QPushButton *>("AddB"), Qt::LeftButton);
    });
    press("RItem_AddB");
}

void TestCliWireForm::receipt()
{
    QVERIFY(start());
    run("SORunB");
    // Cash in the drawer for an expense.
    QVERIFY(cli({"cash-in", "500", "--yes"}));
    // Two items: one whose price with discount the dialog computes (and splits), one with a
    // discount the KKT applies.
    addItem("1001", "Хлеб", "10.00", "3", "1.00", 1, true);
    addItem("1002", "Молоко", "5.50", "2", "0.30", 5, false);
    formWidget<QComboBox>(*m_window, "RTypeCB")->setCurrentIndex(2);
    formWidget<QComboBox>(*m_window, "RTaxSystemCB")->setCurrentIndex(0);
    setText("RCashierLE", "Иванов");
    formWidget<QCheckBox>(*m_window, "RUseBuyerAddrCB")->setChecked(true);
    setText("CustomerAddressLineEdit", "buyer@example.com");
    setText("RPaymentCashLE", "30.00");
    setText("RPaymentCashlessLE", "9.70");
    run("RRunB");
    QVERIFY2(lines("RResultTE").contains("* Регистрация чека успешна *"),
             qPrintable(lines("RResultTE").join('\n')));
    const QString page = nextBody(8);

    const QString document = writeDocument("receipt.json",
                                           QStringLiteral(R"({
        "document": "receipt", "type": "expense", "tax_system": 1,
        "cashier": "Иванов", "customer_contact": "buyer@example.com",
        "header": "%1\nЗдравствуйте!\n%1\n", "footer": "%1\nСпасибо за покупку!\n%1\n",
        "items": [
          {"article": "1001", "name": "Хлеб", "price": "10.00", "quantity": "3", "tax": 2,
           "discount": "1.00", "price_with_discount": "computed", "description": ""},
          {"article": "1002", "name": "Молоко", "price": 550, "quantity": 2, "tax": "vat10/110",
           "discount": "0.30"}],
        "payments": {"cash": "30.00", "electronic": "9.70"}, "total": "39.70"})")
                                               .arg(kStars)
                                               .toUtf8());
    QVERIFY(cli({"receipt", document, "--yes"}));
    QCOMPARE(nextBody(8), page);
}

void TestCliWireForm::correction()
{
    QVERIFY(start());
    run("SORunB");
    // Cash in the drawer for an expense.
    QVERIFY(cli({"cash-in", "500", "--yes"}));
    setText("CCashierLE", "Петрова");
    formWidget<QRadioButton>(*m_window, "CTypeCOUTRB")->setChecked(true);
    formWidget<QComboBox>(*m_window, "CTaxSystemCB")->setCurrentIndex(0);
    setText("CSumCashLE", "100.28");
    setText("CSumCashlessLE", "50.99");
    setText("CSumPrepaymentLE", "1.5");
    run("CRunB");
    QVERIFY2(lines("CResultTE").contains("* Регистрация чека коррекции успешна *"),
             qPrintable(lines("CResultTE").join('\n')));
    const QString page = nextBody(10);

    const QString document = writeDocument("correction.json", R"({
        "document": "correction", "type": "expense", "tax_system": "general",
        "cashier": "Петрова",
        "payments": {"cash": "100.28", "electronic": 5099, "prepayment": "1.50"}})");
    QVERIFY(cli({"correction", document, "--yes"}));
    QCOMPARE(nextBody(10), page);
}

void TestCliWireForm::reportsAndTexts()
{
    QVERIFY(start());
    struct Case
    {
        const char *edit;
        const char *button;
        quint32 code;
        QStringList arguments;
    };
    const QList<Case> cases = {
        {"ConfDocNumLE", "ConfRunB", 14, {"ofd-confirmation", "1"}},
        {"DocDocNumLE", "DocRunB", 16, {"document", "1"}},
        {"RegRNumLE", "RegRRunB", 26, {"registration-report", "1"}},
        {nullptr, "RPRunB", 28, {"repeat-last"}},
        {nullptr, "RegParamGetRunB", 50, {"registration"}},
        {nullptr, "CashDrawerStatusB", 52, {"drawer", "status"}},
        {nullptr, "CashDrawerOpenB", 36, {"drawer", "open", "--yes"}},
    };
    for (const Case &one : cases) {
        if (one.edit)
            setText(one.edit, "1");
        run(one.button);
        const QString page = nextBody(one.code);
        // A refusal (an unconfirmed document) still shows what was sent.
        const CliRun run = runCli(
            QStringList {"--tcp", QStringLiteral("%1:%2").arg(m_sim->host()).arg(m_sim->port())}
                + one.arguments,
            60000, m_env);
        QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(run.describe()));
        QCOMPARE(nextBody(one.code), page);
    }

    const QString text = QStringLiteral("Касса 2\n  закрыта на обед\n\n");
    formWidget<QPlainTextEdit>(*m_window, "NFTextTE")->setPlainText(text);
    run("nonFiscalPrint_PushButton");
    const QString page = nextBody(30);
    QVERIFY(cli({"text", writeDocument("notice.txt", text.toUtf8())}));
    QCOMPARE(nextBody(30), page);

    // The display's text as the window starts with it: two 20-character lines.
    run("CustomerDisplayRunB");
    const QString display = nextBody(48);
    QVERIFY(cli({"display", "Строка             1Строка             2"}));
    QCOMPARE(nextBody(48), display);
}

void TestCliWireForm::fnClose()
{
    QVERIFY(start());
    // The CLI first: the FN is closed after the window's request.
    QVERIFY(cli({"fn-close", "--yes", "--cashier", "Петров"}));
    const QString sent = nextBody(20);
    closeWindow();
    m_seen.clear();
    QVERIFY(start());
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    setText("CloseFNCashierLE", "Петров");
    run("CloseFNRunB");
    QVERIFY2(lines("CloseFNResultTE").contains("* Закрытие ФН успешно *"),
             qPrintable(lines("CloseFNResultTE").join('\n')));
    QCOMPARE(nextBody(20), sent);
}

QTEST_MAIN(TestCliWireForm)
#include "tst_cliwireform.moc"
