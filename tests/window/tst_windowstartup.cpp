// The window as it comes up: page frame, connection page, validators, dialogs, COM parameters.
#include "ceditadditionaltextdialog.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBox>
#include <QValidator>
#include <QtTest>

// Constructs a fresh QuorvanWindow in each test and compares the state it comes up in with fixed
// expectations: tabs and titles, default values, enabled fields, validators, dialog texts and COM
// parameters read from an ini file. A slot ending in _data fills a table, and the slot of the same
// name without the suffix runs once per row, fetching columns by the names and types they were
// added with. Qt Test calls initTestCase once, then init ahead of each row or plain test. What
// outlives a single window is process-wide: the default locale, the environment and the ini file
// beside the executable, so init deletes that file to keep rows independent.
class TestWindowStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pageFrame();
    void tabFormBuiltWhenShown_data();
    void tabFormBuiltWhenShown();
    void connectionPageDefaults();
    void modeFields_data();
    void modeFields();
    void moneyFields_data();
    void moneyFields();
    void addressFields_data();
    void addressFields();
    void connectionPortFields_data();
    void connectionPortFields();
    void posPasswordFromEnvironment();
    void textDialogs();
    void comParametersShown_data();
    void comParametersShown();
    void closeRemovesExtractedClient();
    void connectOption_data();
    void connectOption();

private:
    // Resolved against the executable's directory rather than the working directory, so init and
    // comParametersShown address the same file wherever the test is started from. It has to be the
    // place the window reads its COM parameters from, or the rows with a port would only see
    // defaults.
    QString iniPath() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/rarud-pos.ini");
    }
    // A member rather than a local of initTestCase, because the directory is deleted with this
    // object. The windows are locals of the test functions, so it outlasts them.
    QTemporaryDir m_logDir;
};

// Has to come before the first window: a new default locale applies only to QLocale objects
// created after it is set.
void TestWindowStartup::initTestCase()
{
    // Registers the compiled-in resources by hand. Where they are linked from a static library,
    // nothing else refers to their initialiser and the linker may drop it.
    Q_INIT_RESOURCE(quorvan);
    // A comma-decimal locale must not leak into the money fields.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    LogReader::configure(m_logDir.path());
}

// Runs before each data row too, so an ini written by one row of comParametersShown cannot choose
// the port seen by the next. A missing file is normal here, hence the ignored result.
void TestWindowStartup::init()
{
    QFile::remove(iniPath());
}

// The connection tab has no row, because its form already exists at start-up and the test uses it
// as the tab to return to.
void TestWindowStartup::tabFormBuiltWhenShown_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("widget");
    // A widget of each tab's first page.
    const QList<QPair<const char *, const char *>> rows
        = {{"BaseOPTab", "kktRequestGetStatusPushButton"},
           {"CashOPTab", "SORunB"},
           {"NonFiscalTab", "nonFiscalPrint_PushButton"},
           {"ReportOPTab", "SettlXReportRunB"},
           {"ServiceOPTab", "TimeGetRunB"},
           {"SettingsOPTab", "NetworkGetB"},
           {"FirmwareOPTab", "FWRunUPB"}};
    for (const auto &row : rows)
        QTest::newRow(row.first) << row.first << row.second;
}

// Looks at the form in three states: absent after construction, present once its tab is current,
// and not built a second time when the tab is left and shown again.
void TestWindowStartup::tabFormBuiltWhenShown()
{
    QFETCH(QString, tab);
    QFETCH(QString, widget);

    QuorvanWindow window;
    // Attached after the constructor has finished, so the connection form built at start-up is not
    // counted and a count of 1 means the tab under test alone.
    QSignalSpy built(&window, &QuorvanWindow::tabFormBuilt);
    auto *tabs = formWidget<QTabWidget>(window, "BaseOPWidget");
    // Start-up builds the connection tab alone.
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("ConnectPushButton")));
    // The same names as the "widget" column of the data function. A tab added to one list needs
    // its entry in the other, since the check after switching expects exactly the row's own widget
    // to exist.
    const QStringList others = {"kktRequestGetStatusPushButton",
                                "SORunB",
                                "nonFiscalPrint_PushButton",
                                "SettlXReportRunB",
                                "TimeGetRunB",
                                "NetworkGetB",
                                "FWRunUPB"};
    // findChild returns null for a name that is not in the object tree, which is what lets absence
    // be tested.
    for (const QString &name : others)
        QVERIFY2(!window.findChild<QWidget *>(name), qPrintable(name));

    auto *page = window.findChild<QWidget *>(tab);
    QVERIFY(!window.isTabFormBuilt(page));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    tabs->setCurrentWidget(page);
    QCOMPARE(built.count(), 1);
    QCOMPARE(built.at(0).at(0).value<QWidget *>(), page);
    QVERIFY(window.isTabFormBuilt(page));
    auto *shown = window.findChild<QWidget *>(widget);
    QVERIFY(shown);
    // window() gives the top-level ancestor, so this proves that the form was placed inside the
    // main window and did not come up as a window of its own.
    QCOMPARE(shown->window(), &window);
    QTRY_VERIFY(shown->isVisible());
    // Only that tab's form; showing it again builds nothing.
    for (const QString &name : others)
        QCOMPARE(bool(window.findChild<QWidget *>(name)), name == widget);
    // Going through tab 0 is what makes this a second showing: setting the tab that is already
    // current changes nothing and would leave the check empty.
    tabs->setCurrentIndex(0);
    tabs->setCurrentWidget(page);
    QCOMPARE(built.count(), 1);
}

// Compares the page structure by position, so reordering tabs or tool box items fails here just as
// renaming them does.
void TestWindowStartup::pageFrame()
{
    QuorvanWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Quorvan v.008.16.183 (p.10.7)"));
    QCOMPARE(window.size(), QSize(1024, 720));
    QCOMPARE(window.minimumSize(), QSize(1024, 720));
    QCOMPARE(window.font().pointSize(), 8);
    QVERIFY(!window.windowIcon().isNull());

    // Object name and visible title, in tab order; the index in this list is the index in the tab
    // widget.
    const QList<QPair<QString, QString>> tabs = {
        {"ConnectionOPTab", "Подключение"}, {"BaseOPTab", "Базовые"},
        {"CashOPTab", "Кассовые"},          {"NonFiscalTab", "Нефискальные"},
        {"ReportOPTab", "Отчёты"},          {"ServiceOPTab", "Сервис"},
        {"SettingsOPTab", "Настройки"},     {"FirmwareOPTab", "Встроенное ПО ККТ"},
    };
    // Tool box items per tab, in order, as "objectName|title". A tab without an entry, such as
    // ConnectionOPTab or FirmwareOPTab, must have no tool box items at all, because value() then
    // yields an empty list. Titles are compared to the last character, so the trailing blank in
    // the title of CloseFNPage counts.
    const QMap<QString, QStringList> pages = {
        {"BaseOPTab", {"StatusPage|Статус", "KKTCountersPage|Счетчики ККТ"}},
        {"CashOPTab",
         {"ShiftOpenPage|Открытие смены", "ReceiptPage|Регистрация чека",
          "CorrectPage|Чек коррекции", "ShiftClosePage|Закрытие смены", "page|Внесение/Изъятие"}},
        {"NonFiscalTab",
         {"NonFiscalPage|Нефискальный документ", "ReprintPage|Повтор последнего документа",
          "CachDrawerPage|Денежный ящик", "CustomerDisplayPage|Дисплей покупателя"}},
        {"ReportOPTab",
         {"page_2|X-Отчёт", "SettlReportPage|Отчёт о состоянии расчетов",
          "ConfReportPage|Подтверждение оператора", "DocReportPage|Документ по номеру",
          "RegReportPage|Итоги регистрации/перерегистрации"}},
        {"ServiceOPTab",
         {"RWTimePage|Чтение/установка времени", "RegisterPage|Регистрация/перерегистрация",
          "CloseFNPage|Закрытие ФН ", "FnReplacePage|Замена ФН"}},
        {"SettingsOPTab",
         {"NetworkPage|Сеть", "ProxyPage|Прокси", "PrinterPage|Принтер",
          "PrintDesignPage|Параметры печати чека",
          "page_programm_header|Программирование заголовка", "CDPage|Дисплей покупателя",
          "KKTSettingsPage|ККТ", "RS232SettingsPage|COM порт - режим PPP",
          "COMPortPage|COM порт - параметры [ используются в режиме PPP:выключено ]",
          "LogLevelPage|Параметры протоколирования"}},
    };

    auto *tabWidget = formWidget<QTabWidget>(window, "BaseOPWidget");
    QCOMPARE(tabWidget->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i) {
        QCOMPARE(tabWidget->widget(i)->objectName(), tabs[i].first);
        QCOMPARE(tabWidget->tabText(i), tabs[i].second);
        // Only the connection tab is usable before connecting.
        QCOMPARE(tabWidget->isTabEnabled(i), i == 0);
        // Its form is built when it is first shown.
        tabWidget->setCurrentIndex(i);
        // The search only finds something because the tab was made current just before; until then
        // its form and the tool box in it do not exist. The items are joined the same way as in
        // the table above, so one list comparison covers names, titles, order and number.
        const QList<QToolBox *> boxes = tabWidget->widget(i)->findChildren<QToolBox *>();
        QStringList shown;
        for (QToolBox *box : boxes)
            for (int p = 0; p < box->count(); ++p)
                shown << box->widget(p)->objectName() + "|" + box->itemText(p);
        QCOMPARE(shown, pages.value(tabs[i].first));
    }
}

// Reads the widgets straight after construction, without showing the window: texts, limits and
// enabled states do not depend on visibility.
void TestWindowStartup::connectionPageDefaults()
{
    QuorvanWindow window;
    // The combo must hold COM1 to COM20 in this order, since comParametersShown relies on port n
    // standing at index n - 1.
    QStringList ports;
    for (int i = 1; i <= 20; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    auto *comCombo = formWidget<QComboBox>(window, "COMNumCB");
    QStringList items;
    for (int i = 0; i < comCombo->count(); ++i)
        items << comCombo->itemText(i);
    QCOMPARE(items, ports);
    auto *flow = formWidget<QComboBox>(window, "rs232_POStoKKT_flowControl_comboBox");
    QCOMPARE(flow->count(), 2);
    QCOMPARE(flow->itemText(0), QStringLiteral("None"));
    QCOMPARE(flow->itemText(1), QStringLiteral("Software"));

    auto *ip = formWidget<QLineEdit>(window, "kktIPAddressLineEdit");
    QCOMPARE(ip->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(ip->maxLength(), 15);
    auto *port = formWidget<QLineEdit>(window, "kktTCPport_LineEdit");
    QCOMPARE(port->text(), QStringLiteral("6667"));
    // Five digits, the length of the highest port, 65535.
    QCOMPARE(port->maxLength(), 5);
    QCOMPARE(formWidget<QLineEdit>(window, "posIPAddress_LineEdit")->text(), QString());
    QCOMPARE(formWidget<QLineEdit>(window, "posTCPport_LineEdit")->text(), QStringLiteral("22"));
    QCOMPARE(formWidget<QLineEdit>(window, "posPassword_LineEdit")->echoMode(),
             QLineEdit::Password);
    QCOMPARE(formWidget<QLineEdit>(window, "ProxyPasswordLE")->echoMode(), QLineEdit::Password);

    QVERIFY(formWidget<QRadioButton>(window, "kktConnectionModeRS232_RadioButton")->isChecked());
    auto *button = formWidget<QPushButton>(window, "ConnectPushButton");
    QCOMPARE(button->text(), QStringLiteral("Подключить"));
    QVERIFY(!button->isDefault());
    QVERIFY(!formWidget<QPushButton>(window, "kktRequisitesPrintPushButton")->isEnabled());
    QCOMPARE(formWidget<QComboBox>(window, "LogLevelCB")->currentIndex(), 1);
    for (const char *name :
         {"CustomerAddressLineEdit", "ProxyUserLE", "ProxyPasswordLE", "NetworkIPLE",
          "NetworkMaskLE", "NetworkGateLE", "NetworkDNS1LE", "NetworkDNS2LE"})
        QVERIFY2(!formWidget<QWidget>(window, name)->isEnabled(), name);
    for (const char *name : {"RegInputGB", "RegRunB", "pushButton_PrintMode_Set",
                             "rs232_POStoKKT_ParamsSet_pushButton"})
        QVERIFY2(!formWidget<QWidget>(window, name)->isEnabled(), name);
}

// "enabled" lists everything its mode switches on; the test takes a mode field missing from it as
// one that must be disabled. "focus" is the field that has the keyboard focus after the click.
void TestWindowStartup::modeFields_data()
{
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("focus");

    // Every field is enabled with its label, only in its own mode.
    QTest::newRow("RS-232 enables the COM port and the flow control")
        << "kktConnectionModeRS232_RadioButton"
        << QStringList {"COMNumCB", "COMNumL", "label", "rs232_POStoKKT_flowControl_comboBox"}
        << "COMNumCB";
    QTest::newRow("TCP/IP enables the KKT address and port")
        << "kktConnectionModeTCPIP_RadioButton"
        << QStringList {"kktIPAddressLineEdit", "kktTCPport_LineEdit", "TIAddressL",
                        "kktTCPport_label"}
        << "kktIPAddressLineEdit";
    QTest::newRow("through the POS enables the POS fields")
        << "kktConnectionModePPP_RadioButton"
        << QStringList {"posIPAddress_LineEdit", "posTCPport_LineEdit", "PPPAddressL",
                        "pppPosTCPport_label",   "posUser_LineEdit",    "posUserL",
                        "posPassword_LineEdit",  "posPasswordL"}
        << "posIPAddress_LineEdit";
}

// Clicks through the real radio buttons in a shown window, because the focus check at the end
// needs a window that can hold the focus.
void TestWindowStartup::modeFields()
{
    QFETCH(QString, radio);
    QFETCH(QStringList, enabled);
    QFETCH(QString, focus);

    // The union of the three rows' lists, 4 + 4 + 8 = 16 names. A field added to a mode belongs
    // here and in that mode's row; if it is only in the row, it is never looked at.
    const QStringList modeFields = {"COMNumCB",
                                    "COMNumL",
                                    "label",
                                    "rs232_POStoKKT_flowControl_comboBox",
                                    "kktIPAddressLineEdit",
                                    "kktTCPport_LineEdit",
                                    "TIAddressL",
                                    "kktTCPport_label",
                                    "posIPAddress_LineEdit",
                                    "posTCPport_LineEdit",
                                    "PPPAddressL",
                                    "pppPosTCPport_label",
                                    "posUser_LineEdit",
                                    "posUserL",
                                    "posPassword_LineEdit",
                                    "posPasswordL"};
    QuorvanWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Start from another mode so that every field has to change.
    auto *tcp = formWidget<QRadioButton>(window, "kktConnectionModeTCPIP_RadioButton");
    auto *rs232 = formWidget<QRadioButton>(window, "kktConnectionModeRS232_RadioButton");
    // For the TCP/IP row this clicks RS-232, for the other two rows TCP/IP. Without it the RS-232
    // row would click a button that is already checked, and no toggle would take place.
    QTest::mouseClick(radio == tcp->objectName() ? rs232 : tcp, Qt::LeftButton);

    QTest::mouseClick(formWidget<QRadioButton>(window, qPrintable(radio)), Qt::LeftButton);
    // Comparing the two booleans checks both directions at once: a listed field must be enabled
    // and an unlisted one disabled.
    for (const QString &name : modeFields)
        QVERIFY2(formWidget<QWidget>(window, qPrintable(name))->isEnabled()
                     == enabled.contains(name),
                 qPrintable(name));
    // Every text of the connection panel is shown whole.
    const auto *panel = formWidget<QWidget>(window, "kktConnectionModeGroupBox");
    for (const QAbstractButton *button : panel->findChildren<QAbstractButton *>())
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->objectName()));
    for (const QLabel *label : panel->findChildren<QLabel *>())
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->objectName()));
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

// The rows pin the upper limit between 9999999, which passes, and 10000000, which does not. Both
// point and comma serve as the decimal separator, but not together: "1,840.00" is refused rather
// than read as 1840.
void TestWindowStartup::moneyFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("two decimals with a point") << "184.00" << true;
    QTest::newRow("whole roubles") << "9999999" << true;
    QTest::newRow("three decimals") << "1.005" << false;
    QTest::newRow("comma as separator") << "1,50" << true;
    QTest::newRow("group separator") << "1,840.00" << false;
    QTest::newRow("exponent") << "1e2" << false;
    QTest::newRow("above the range") << "10000000" << false;
    QTest::newRow("negative") << "-1" << false;
}

// Asks each validator directly instead of typing. Intermediate and Invalid both count as not
// acceptable, so the rows do not tell whether a text could still be completed.
void TestWindowStartup::moneyFields()
{
    QFETCH(QString, text);
    QFETCH(bool, acceptable);
    QuorvanWindow window;
    for (const char *name : {"RPaymentCashLE", "RPaymentCashlessLE", "RPaymentPrepayLE",
                             "RPaymentPostpayLE", "RPaymentOncomingLE", "CSumCashLE", "MOSumLE"}) {
        const QValidator *validator = formWidget<QLineEdit>(window, name)->validator();
        QVERIFY2(validator, name);
        // validate() takes the text and the cursor position by reference and may change both, so
        // each field gets fresh copies.
        QString input = text;
        int pos = 0;
        QCOMPARE(validator->validate(input, pos) == QValidator::Acceptable, acceptable);
    }
}

void TestWindowStartup::addressFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("octet above 255") << "256.1.1.1" << false;
    QTest::newRow("broadcast-style last octet") << "10.0.0.255" << true;
    QTest::newRow("leading zeros") << "010.1.1.1" << true;
    QTest::newRow("leading blank") << " 10.0.0.1" << false;
    QTest::newRow("trailing letter") << "10.0.0.1a" << false;
    QTest::newRow("three octets") << "10.0.1" << false;
}

void TestWindowStartup::addressFields()
{
    QFETCH(QString, text);
    QFETCH(bool, acceptable);
    QuorvanWindow window;
    for (const char *name :
         {"NetworkIPLE", "NetworkMaskLE", "NetworkGateLE", "NetworkDNS1LE", "NetworkDNS2LE"}) {
        const QValidator *validator = formWidget<QLineEdit>(window, name)->validator();
        QVERIFY2(validator, name);
        QString input = text;
        int pos = 0;
        QCOMPARE(validator->validate(input, pos) == QValidator::Acceptable, acceptable);
    }
}

// "typed" is what remains in the field after the keys are sent one by one. For "70000" the field
// takes 7, 70, 700 and 7000, then refuses the last zero, leaving "7000". For "06667" the leading
// zero is refused and the rest goes in, leaving "6667".
void TestWindowStartup::connectionPortFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acceptable");
    QTest::addColumn<QString>("typed");
    QTest::newRow("lowest port") << "1" << true << "1";
    QTest::newRow("highest port") << "65535" << true << "65535";
    QTest::newRow("above 65535") << "70000" << false << "7000";
    QTest::newRow("65536") << "65536" << false << "6553";
    QTest::newRow("zero") << "0" << false << "";
    QTest::newRow("letters") << "abc" << false << "";
    QTest::newRow("negative") << "-1" << false << "1";
    QTest::newRow("empty") << "" << false << "";
    // As quorvan-cli's --tcp and --pos read a port.
    QTest::newRow("leading zero") << "06667" << false << "6667";
    QTest::newRow("blank before") << " 6667" << false << "6667";
}

// Checks one text in three ways: through the field's validator, by typing it, and through
// isValidTcpPort, which must agree with the validator. Each field is enabled before typing, since
// a disabled widget takes no key presses and both port fields belong to modes other than the
// default RS-232.
void TestWindowStartup::connectionPortFields()
{
    QFETCH(QString, text);
    QFETCH(bool, acceptable);
    QFETCH(QString, typed);
    QuorvanWindow window;
    for (const char *name : {"kktTCPport_LineEdit", "posTCPport_LineEdit"}) {
        auto *field = formWidget<QLineEdit>(window, name);
        QVERIFY2(field->validator(), name);
        QString input = text;
        int pos = 0;
        QCOMPARE(field->validator()->validate(input, pos) == QValidator::Acceptable, acceptable);
        // What cannot become a port is not even typed.
        field->setEnabled(true);
        // The fields start with the defaults 6667 and 22; left in place, they would mix with the
        // typed digits.
        field->clear();
        QTest::keyClicks(field, text);
        QCOMPARE(field->text(), typed);
    }
    QCOMPARE(QuorvanWindow::isValidTcpPort(text), acceptable);
}

// Passes only when the variable is set for the test process, as it fails on the first text
// comparison otherwise. The password has to disappear from the environment and still reach windows
// created later, which is why a second window is opened after the variable is found gone.
void TestWindowStartup::posPasswordFromEnvironment()
{
    // CTest starts this test with QUORVAN_POS_PASSWORD set; the first window took it.
    QuorvanWindow window;
    QCOMPARE(formWidget<QLineEdit>(window, "posPassword_LineEdit")->text(),
             QStringLiteral("from-the-environment"));
    QVERIFY(!qEnvironmentVariableIsSet("QUORVAN_POS_PASSWORD"));
    QuorvanWindow second;
    QCOMPARE(formWidget<QLineEdit>(second, "posPassword_LineEdit")->text(),
             QStringLiteral("from-the-environment"));

    // A child started now does not inherit it.
    QProcess child;
    // In the shell, ${NAME-unset} gives "unset" only if the variable does not exist; one that is
    // set but empty would print a blank line and fail the comparison. The expected newline comes
    // from echo.
    child.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("echo ${QUORVAN_POS_PASSWORD-unset}")});
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.readAllStandardOutput(), QByteArray("unset\n"));
}

void TestWindowStartup::textDialogs()
{
    QuorvanWindow window;
    // Each dialog as its slot opens it, in the order of the pages' buttons.
    const char *openers[] = {"editFooter",        "editHeader",          "editFooterMO",
                             "editHeaderMO",      "editHeaderSCZReport", "editFooterSCZReport",
                             "editHeaderXReport", "editFooterXReport",   "editTextCustomerDisplay"};
    QList<QPair<QString, QString>> shown;
    for (const char *opener : openers) {
        // Queued before the slot is invoked, because the call does not return while its modal
        // dialog is open. The timer fires inside the dialog's own event loop, notes title and
        // text, and closes the dialog so that the loop over the openers can go on.
        QTimer::singleShot(0, &window, [&shown] {
            auto *dialog
                = qobject_cast<CEditAdditionalTextDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shown.append({dialog->windowTitle(), dialog->text()});
            dialog->reject();
        });
        // Calls the slot by name through the meta-object, which also reaches slots that are not
        // public. It returns false if no such slot exists, so a renamed slot shows up here.
        QVERIFY(QMetaObject::invokeMethod(&window, opener));
    }
    // One entry per opener, in the same order. The footer dialogs of editFooter and editFooterMO
    // share a title, as do their header counterparts, so only the text tells them apart.
    const QList<QPair<QString, QString>> expected = {
        {"Редактирование нижнего колонтитула",
         "****************************************\nСпасибо за покупку!\n"
         "****************************************\n"},
        {"Редактирование текста заголовка",
         "****************************************\nЗдравствуйте!\n"
         "****************************************\n"},
        {"Редактирование нижнего колонтитула",
         "100 руб.    *2    =200.00\n 50 руб.    *1     =50.00\n 10 руб.    *3     =30.00\n"
         "  1 руб.    *4      =4.00\n\n"},
        {"Редактирование текста заголовка", "Касса № 1\n\n"},
        {"Редактирование текста заголовка Z-Отчета", "Касса № 1\nСмена № 1\n\n"},
        {"Редактирование текста нижнего колонтитула Z-Отчета", ""},
        {"Редактирование текста заголовка X-Отчета", "Касса № 1\nСмена № 1\n\n"},
        {"Редактирование текста нижнего колонтитула X-Отчета", ""},
        {"Текст для вывода на дисплей покупателя", "Строка             1Строка             2"},
    };
    QCOMPARE(shown, expected);
}

// "ini" holds just the port and flow control lines; the test writes the rest of the section ahead
// of them. Port 7 lands on index 6, as COM1 is index 0. Flow control 0 maps to item 0 and 2 to
// item 1, while 1 has no item and leaves the combo at -1.
void TestWindowStartup::comParametersShown_data()
{
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<int>("flowIndex");
    QTest::newRow("no file: defaults") << QString() << 0 << 0;
    QTest::newRow("port 0 selects COM1") << "port=0\nflowcontrol=0\n" << 0 << 0;
    QTest::newRow("port 7, software flow control") << "port=7\nflowcontrol=2\n" << 6 << 1;
    QTest::newRow("hardware flow control selects no item") << "port=3\nflowcontrol=1\n" << 2 << -1;
    QTest::newRow("port 25 is no COM port: COM1") << "port=25\nflowcontrol=0\n" << 0 << 0;
    // 276 is 20 in its low byte: it must not pass for COM20.
    QTest::newRow("port 276 is no COM port: COM1") << "port=276\nflowcontrol=0\n" << 0 << 0;
}

void TestWindowStartup::comParametersShown()
{
    QFETCH(QString, ini);
    QFETCH(int, portIndex);
    QFETCH(int, flowIndex);
    // An empty text means no file at all, not an empty one, so the first row exercises the
    // defaults.
    if (!ini.isEmpty()) {
        // Scoped to this block so that the destructor closes the file and flushes its buffer
        // before the window below reads it.
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[comport]\nbaud=115200\ndatabits=8\nparity=0\nstopbits=1\nuseppp=n\n");
        // Must follow the fixed lines directly, so that these keys fall into the [comport]
        // section.
        file.write(ini.toUtf8());
    }
    QuorvanWindow window;
    QCOMPARE(formWidget<QComboBox>(window, "COMNumCB")->currentIndex(), portIndex);
    QCOMPARE(formWidget<QComboBox>(window, "rs232_POStoKKT_flowControl_comboBox")->currentIndex(),
             flowIndex);
}

// The path is copied before closing, and the window object is still alive at the last check. The
// client therefore has to be removed by the close itself, not by the destructor.
void TestWindowStartup::closeRemovesExtractedClient()
{
    QuorvanWindow window;
    window.show();
    const QString client = window.sshTunnel().clientPath();
    QVERIFY(!client.isEmpty());
    const QFileInfo info(client);
    QVERIFY(info.exists());
    QCOMPARE(info.fileName(), QStringLiteral("ppp_connect.exe"));
    // Only the owner may touch the client or its directory.
    QCOMPARE(info.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QVERIFY(info.permissions() & QFile::ExeOwner);
    QVERIFY(window.close());
    QVERIFY(!QFileInfo::exists(client));
}

// For an accepted option, "field" and "value" name one widget and the text it must show, so the
// "tcp" row checks the port and "tcp host name" the address. For a refused option, "value" is the
// text the error message must contain.
void TestWindowStartup::connectOption_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("tcp") << "tcp:10.1.2.3:7000" << true << "kktConnectionModeTCPIP_RadioButton"
                         << "kktTCPport_LineEdit"
                         << "7000";
    QTest::newRow("pos") << "pos:192.168.1.5:2222" << true << "kktConnectionModePPP_RadioButton"
                         << "posIPAddress_LineEdit"
                         << "192.168.1.5";
    QTest::newRow("com 20") << "com:20" << true << "kktConnectionModeRS232_RadioButton"
                            << "COMNumCB"
                            << "COM20";
    QTest::newRow("com 0 is no port") << "com:0" << false << ""
                                      << ""
                                      << "";
    QTest::newRow("com 21 is no port") << "com:21" << false << ""
                                       << ""
                                       << "";
    QTest::newRow("tcp without a port") << "tcp:10.1.2.3" << false << ""
                                        << ""
                                        << "";
    QTest::newRow("unknown mode") << "udp:1.2.3.4:5" << false << ""
                                  << ""
                                  << "";
    QTest::newRow("tcp host name")
        << "tcp:kkt-7.shop.lan:6667" << true << "kktConnectionModeTCPIP_RadioButton"
        << "kktIPAddressLineEdit"
        << "kkt-7.shop.lan";

    QTest::newRow("tcp port above 65535") << "tcp:10.1.2.3:70000" << false << ""
                                          << ""
                                          << "\"70000\"";
    QTest::newRow("tcp port not a number") << "tcp:10.1.2.3:abc" << false << ""
                                           << ""
                                           << "\"abc\"";
    QTest::newRow("pos port 0") << "pos:192.168.1.5:0" << false << ""
                                << ""
                                << "\"0\"";
    QTest::newRow("octet above 255") << "tcp:256.1.1.1:6667" << false << ""
                                     << ""
                                     << "\"256.1.1.1\"";
    QTest::newRow("shell text in the address") << "pos:1.2.3.4;reboot:22" << false << ""
                                               << ""
                                               << "\"1.2.3.4;reboot\"";
}

// Result and message must agree: an accepted option leaves the error empty, a refused one fills
// it.
void TestWindowStartup::connectOption()
{
    QFETCH(QString, option);
    QFETCH(bool, accepted);
    QFETCH(QString, radio);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QuorvanWindow window;
    QString error;
    QCOMPARE(window.selectConnection(option, error), accepted);
    QCOMPARE(error.isEmpty(), accepted);
    if (!accepted) {
        // The message names what was wrong.
        QVERIFY2(error.contains(value), qPrintable(error));
        // A refused option must leave the selection as it was, and RS-232 is the mode a new window
        // starts in.
        QVERIFY(
            formWidget<QRadioButton>(window, "kktConnectionModeRS232_RadioButton")->isChecked());
        return;
    }
    QVERIFY(formWidget<QRadioButton>(window, qPrintable(radio))->isChecked());
    // Fetched as a plain QWidget because the rows name line edits as well as the COM port combo.
    // Being enabled shows that the option switched the mode's fields too, not just the radio
    // button.
    QWidget *widget = formWidget<QWidget>(window, qPrintable(field));
    QVERIFY(widget->isEnabled());
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        QCOMPARE(edit->text(), value);
    else
        QCOMPARE(qobject_cast<QComboBox *>(widget)->currentText(), value);
}

// Supplies main() with a QApplication, which the widgets, the focus check and the modal dialogs
// depend on.
QTEST_MAIN(TestWindowStartup)
#include "tst_windowstartup.moc"
