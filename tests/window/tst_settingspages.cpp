// The settings pages, the cash drawer and the customer display text, against kktsim.
#include "answerlines_settings.h"
#include "commandcodes.h"
#include "csettings.h"
#include "kktsimprocess.h"
#include "quorvanwindow.h"
#include "rs232flowcontrol.h"
#include "settingschecks.h"
#include "windowtestsupport.h"
#include "zebarmrequest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace ofdfnarm;

namespace {

using Settings = QMap<int, QString>; // kind -> record XML of the register's state

// The text expected for an answer with result 7, as raised by the fault arguments such as
// "error:32:7". The tests compare it with the result areas and with the recorded message boxes, so
// both must show exactly the same string.
const QString kInjectedError = QStringLiteral("(7 - KKT) Ошибка ККТ 7 (задана симулятором)");
// The upper limit, 20 seconds, for waits on the register's answers. The QTRY macros poll and go on
// as soon as their condition holds, so a passing test doesn't spend this time.
constexpr int kAnswerWaitMs = 20000;

// The records as the register's protocol writes them, element by element.
QString networkXml(int type, const QStringList &addresses)
{
    // The type goes in first and takes %1, then the five addresses fill %2 to %6 in one pass.
    // QStringList::value() gives an empty string for a missing index, so networkXml(1, {}) still
    // writes all five address elements, each of them empty. Tests compare this text character by
    // character with what kktsim saved, so element order matters.
    return QStringLiteral("<NetworkSettings><Type>%1</Type><IP>%2</IP><Mask>%3</Mask>"
                          "<Gate>%4</Gate><Dns1>%5</Dns1><Dns2>%6</Dns2></NetworkSettings>")
        .arg(type)
        .arg(addresses.value(0), addresses.value(1), addresses.value(2), addresses.value(3),
             addresses.value(4));
}

QString proxyXml(int type, const QString &host, int port, const QString &user = QString(),
                 const QString &password = QString())
{
    // User and password go in through one arg() call, so a percent marker inside the user name
    // would not be filled with the password. Without the last two arguments both elements are
    // still written, but empty, which is the record expected when no credentials are sent.
    return QStringLiteral("<ProxySettings><Type>%1</Type><HostName>%2</HostName><Port>%3</Port>"
                          "<User>%4</User><Password>%5</Password></ProxySettings>")
        .arg(type)
        .arg(host)
        .arg(port)
        .arg(user, password);
}

// The numbers are the ones used in the register's record, not positions in the combo boxes. Parity
// 2, for example, is shown as "Even" and flow control 2 as "Software", although the flow control
// combo has just two items, at positions 0 and 1.
QString comPortXml(int baudrate, int databits, int parity, int stopbits, int flowControl)
{
    return QStringLiteral("<COMPort><Baudrate>%1</Baudrate><Databits>%2</Databits>"
                          "<Parity>%3</Parity><Stopbits>%4</Stopbits>"
                          "<Flowcontrol>%5</Flowcontrol></COMPort>")
        .arg(baudrate)
        .arg(databits)
        .arg(parity)
        .arg(stopbits)
        .arg(flowControl);
}

QString printerXml(int paperWidth, bool compact, bool narrow)
{
    // The two flags are written as 1 or 0: printerXml(32, true, true) ends in CompactPrint 1 and
    // NarrowWidth 1.
    return QStringLiteral("<PrinterSettings><PaperWidth>%1</PaperWidth>"
                          "<CompactPrint>%2</CompactPrint><NarrowWidth>%3</NarrowWidth>"
                          "</PrinterSettings>")
        .arg(paperWidth)
        .arg(int(compact))
        .arg(int(narrow));
}

// The type is the value in the record and need not have an item on the page. Type 1 is used for
// the LD-202 display, while type 5 is used for a display that the combo box can't show.
QString displayXml(int type, bool used)
{
    return QStringLiteral("<CDSettings><CDType>%1</CDType><UseCD>%2</UseCD></CDSettings>")
        .arg(type)
        .arg(int(used));
}

QString logLevelXml(int level)
{
    return QStringLiteral("<Log><LogLevel>%1</LogLevel></Log>").arg(level);
}

QByteArray settingsAnswer(quint32 code, int kind)
{
    // The answer names a settings kind but carries no record. That is enough for kinds the window
    // doesn't support, where it has to decide by the number alone.
    const QString body
        = QStringLiteral("<Settings><CurrentSettings>%1</CurrentSettings></Settings>").arg(kind);
    return answerEnvelope(code, body.toUtf8());
}

// The chain narrates every step of one request the same way.
QStringList chainStep(const QString &line, const QString &status)
{
    // The first line names the operation and the last gives its outcome; the four between are the
    // same for each request. A chain of three requests is expected as three of these lists joined,
    // which makes 18 lines.
    return {line,
            "POS=>ККТ - отправка запроса",
            "POS=>ККТ - запрос отправлен",
            "ККТ=>POS - ожидание ответа ...",
            "ККТ=>POS - ответ получен успешно",
            status};
}

QStringList failedChainStep(const QString &line)
{
    // Differs from chainStep() in the last two lines: the answer is reported as an error, and the
    // error text takes the place of the status.
    return {line,
            "POS=>ККТ - отправка запроса",
            "POS=>ККТ - запрос отправлен",
            "ККТ=>POS - ожидание ответа ...",
            "ККТ=>POS - ошибка",
            kInjectedError};
}

// Writes a settings record into kktsim past the window, as another program on the line would.
bool storeInSim(const KktSimProcess &sim, int kind, const QString &record)
{
    // The request goes over a socket of its own, so the window isn't told that the record has
    // changed and keeps showing the old values until its next read.
    ZebArmRequest request;
    request.setCommandCode(EXTCMD_POS_SET_SETTINGS);
    request.setBody(QStringLiteral("<Settings><CurrentSettings>%1</CurrentSettings>%2</Settings>")
                        .arg(kind)
                        .arg(record)
                        .toUtf8());
    QTcpSocket socket;
    socket.connectToHost(sim.host(), sim.port());
    if (!socket.waitForConnected(10000))
        return false;
    socket.write(request.toByteArray());
    QByteArray answer;
    // TCP may deliver the answer in pieces, so they are collected until the closing tag has
    // arrived. If nothing more comes within 10 seconds, or the connection closes, the loop ends
    // with what there is.
    while (!answer.contains("</ArmResponse>") && socket.waitForReadyRead(10000))
        answer += socket.readAll();
    // True just when the simulator reports result 0. A timeout, a cut-off answer or a refused
    // record lacks that element and gives false, so callers can wrap the call in QVERIFY.
    return answer.contains("<Result>0</Result>");
}

// Every texts appear in the log in this order.
bool inOrder(const QString &log, const QStringList &texts, QString *missing)
{
    // The position in the log from which the next text is searched. It moves forward with each
    // match, so a text that occurs only before its predecessor counts as missing.
    int at = 0;
    for (const QString &text : texts) {
        at = log.indexOf(text, at);
        // The first text not found after its predecessor is handed back for the failure message.
        // On success *missing is left untouched.
        if (at < 0) {
            *missing = text;
            return false;
        }
        // Steps over the match, so that a text listed twice needs two occurrences. With the log "a
        // b a" and the texts "a", "a", the first match is at 0, the search goes on from 1 and the
        // second is at 4; without the step both would match at 0.
        at += text.size();
    }
    return true;
}

} // namespace

// Drives the real window through its buttons and compares three things: the text on the page, the
// record that kktsim saved, and the window's log. Most tests start with startAndConnect(), go on
// with pressAndWait(), or with a plain press where nothing may be sent, and end in cleanup(). A
// slot ending in _data supplies the rows for the slot of the same name, and Qt Test runs that slot
// once for each row, with cleanup() after each run.
class TestSettingsPages : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void readAndWriteBack_data();
    void readAndWriteBack();
    void addressValidator_data();
    void addressValidator();
    void staticNetworkWrite_data();
    void staticNetworkWrite();
    void proxyWrite_data();
    void proxyWrite();
    void proxyPasswordNeverShown();
    void printerWidthKeptInEightBits_data();
    void printerWidthKeptInEightBits();
    void headerLines();
    void errorAnswerOnItsPage_data();
    void errorAnswerOnItsPage();
    void resultWithZeroLowByteIsAnError_data();
    void resultWithZeroLowByteIsAnError();
    void sendFailureOnItsPage_data();
    void sendFailureOnItsPage();
    void unsupportedKind_data();
    void unsupportedKind();
    void cashDrawer();
    void customerDisplayText();
    void displayTypeWithoutItem();

    void printDesignReadChain_data();
    void printDesignReadChain();
    void printDesignReadChainGoesOnAfterErrors();
    void printDesignWriteChain();
    void declinedConfirmationSendsNothing_data();
    void declinedConfirmationSendsNothing();
    void comPortItemsAreTheRestoreChecks();
    void comPortRead_data();
    void comPortRead();
    void comPortFailedRead();
    void pppMode();
    void logLevel_data();
    void logLevel();

private:
    // With faults the connect sequence ends at the refused settings read; the window is then
    // switched to connected by hand.
    void startAndConnect(const Settings &settings = Settings(),
                         const QStringList &faults = QStringList());
    // Presses the button, which must send a request, and waits for the answer.
    void pressAndWait(const char *button);
    // Looks the record up in the simulator's state, where the keys are the kind numbers as decimal
    // text. A kind without a record gives an empty string, because the missing JSON values turn
    // into an empty object and an empty text.
    QString savedSetting(int kind) const
    {
        return simState().value("settings").toObject().value(QString::number(kind)).toString();
    }
    // Nothing of the page reached the transport since the mark.
    void verifyNothingSent(const QString &logTag);

    // Gives the log text written since the last mark(). A test sets the mark just before the
    // action it checks, which keeps the lines of the connect sequence out of the comparison.
    LogReader m_log;
};

void TestSettingsPages::initTestCase()
{
    // Registers the resource collection by hand, which Qt needs when resources are linked in from
    // a static library. It runs once, before the first window is made.
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
}

void TestSettingsPages::startAndConnect(const Settings &settings, const QStringList &faults)
{
    // The base state supplies everything the simulator needs apart from the settings.
    // QFINDTESTDATA finds the file wherever the test is started from.
    QFile base(QFINDTESTDATA("data/fiscal_state.json"));
    QVERIFY(base.open(QIODevice::ReadOnly));
    QJsonObject state = QJsonDocument::fromJson(base.readAll()).object();
    // Replaces the settings of the base state as a whole instead of merging into them. A test that
    // passes no settings therefore starts with an empty object, and no record of the file can be
    // taken for one that the window wrote.
    QJsonObject records;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        records[QString::number(it.key())] = it.value();
    state["settings"] = records;
    QFile file(statePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(state).toJson());
    // Closing flushes the state to disk before the simulator is started with this path; otherwise
    // it could read an incomplete file.
    file.close();

    QStringList arguments = {"--state", statePath(), "--quiet"};
    // Each fault becomes its own pair of arguments. "error:32:7" makes the settings reads come
    // back with result 7, which is what the error tests expect to see.
    for (const QString &fault : faults)
        arguments << "--fault" << fault;
    // Without faults the normal connect sequence runs to its end and nothing has to be done by
    // hand.
    if (faults.isEmpty()) {
        QVERIFY(connectWindow(arguments));
        return;
    }
    // With a refused settings read the sequence can't finish, so it is only started here. The wait
    // below looks for the error text on the connect page as the sign that the sequence has ended,
    // since switching to connected before that would mix the sequence's answers with those of the
    // test.
    QVERIFY(startConnect(arguments));
    // The status answer came, the factory number was refused: go on as if connected.
    QTRY_VERIFY_WITH_TIMEOUT(formWidget<QPlainTextEdit>(*m_window, "ConnectResultPlainTextEdit")
                                 ->toPlainText()
                                 .contains(QStringLiteral("Ошибка ККТ: code=7")),
                             kAnswerWaitMs);
    m_window->kktSetConnected();
    // Forgets the boxes raised by the refused connect, so that the tests can compare the complete
    // list of boxes with what their own button caused.
    m_boxes->clear();
}

void TestSettingsPages::cleanup()
{
    // Qt Test calls this after each data row, also when the row failed, so the next one can set up
    // its own window and simulator state.
    closeWindow();
}

void TestSettingsPages::pressAndWait(const char *button)
{
    press(button);
    // Checked straight after the click, when a sent request is still waiting for its answer. If
    // the page had refused its input, waiting would be pointless and the comparison that follows
    // would read old text; this stops with a clear message instead. Tests of refusals call press()
    // directly for that reason.
    QVERIFY2(!m_window->isResponseProcessed(), "nothing was sent");
    waitForAnswer();
}

void TestSettingsPages::verifyNothingSent(const QString &logTag)
{
    // No answer is outstanding, so the press left no request behind. The caller must have called
    // m_log.mark() before its press, because the log is looked at from that mark on.
    QVERIFY(m_window->isResponseProcessed());
    QVERIFY(!m_log.sinceMark().contains(QStringLiteral("[%1] >> Send data").arg(logTag)));
}

void TestSettingsPages::readAndWriteBack_data()
{
    // Each row gives a record, the two buttons and the lines expected after reading and after
    // writing. An empty setButton marks a page that can only be read, and its writeLines stay
    // unused.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("getButton");
    QTest::addColumn<QString>("setButton");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("readLines");
    QTest::addColumn<QStringList>("writeLines");

    // The same five lines follow the type line after a read and after a write. The second DNS
    // server is empty in the record, and its line is still shown, with nothing after the label.
    const QStringList staticAddresses
        = {"IP адрес: 10.0.0.5", "маска подсети: 255.0.0.0", "шлюз по умолчанию: 10.0.0.1",
           "IP адрес DNS сервера 1: 10.0.0.2", "IP адрес DNS сервера 2: "};
    QTest::newRow("network, static, DNS 2 empty")
        << int(CS_NETWORK) << networkXml(0, {"10.0.0.5", "255.0.0.0", "10.0.0.1", "10.0.0.2", ""})
        << "NetworkGetB"
        << "NetworkSetB"
        << "NetworkResultTE"
        << QStringList {"Чтение параметров настройки IP адреса: операция выполняется...", "",
                        "Чтение параметров настройки IP адреса: операция выполнена успешно", "",
                        "Способ настройки IP адреса: Статический"}
            + staticAddresses
        << QStringList {"Установка параметров настройки IP адреса: операция выполняется...", "",
                        "Установка параметров настройки IP адреса: операция выполнена успешно", "",
                        "Способ настройки IP адреса: Статический"}
            + staticAddresses;
    // With DHCP the address elements are empty and the page stops after the type line, without
    // listing five empty addresses.
    QTest::newRow("network, DHCP")
        << int(CS_NETWORK) << networkXml(1, {}) << "NetworkGetB"
        << "NetworkSetB"
        << "NetworkResultTE"
        << QStringList {"Чтение параметров настройки IP адреса: операция выполняется...", "",
                        "Чтение параметров настройки IP адреса: операция выполнена успешно", "",
                        "Способ настройки IP адреса: DHCP"}
        << QStringList {"Установка параметров настройки IP адреса: операция выполняется...", "",
                        "Установка параметров настройки IP адреса: операция выполнена успешно", "",
                        "Способ настройки IP адреса: DHCP"};
    // The mask is eight stars whatever the password is; the one here has six characters, so the
    // mask doesn't give away its length. The real password must still come back in the saved
    // record, which the test compares in full.
    QTest::newRow("proxy, HTTP with credentials")
        << int(CS_PROXY) << proxyXml(3, "proxy.local", 3128, "ivan", "S3cr#t") << "ProxyGetB"
        << "ProxySetB"
        << "ProxyResultTE"
        << QStringList {"Получение параметров прокси...",
                        "",
                        "* Чтение параметров прокси успешно *",
                        "Тип прокси: HTTP",
                        "Адрес: proxy.local",
                        "Порт: 3128",
                        "Пользователь: ivan",
                        "Пароль: ********"}
        << QStringList {"Отправка параметров прокси...",
                        "",
                        "* Установка параметров прокси успешна *",
                        "Тип прокси: HTTP",
                        "Адрес: proxy.local",
                        "Порт: 3128",
                        "Пользователь: ivan",
                        "Пароль: ********"};
    // Empty credentials leave out the user and password lines altogether, in the read and in the
    // write.
    QTest::newRow("proxy, SOCKS5 without credentials")
        << int(CS_PROXY) << proxyXml(1, "10.1.1.1", 1080) << "ProxyGetB"
        << "ProxySetB"
        << "ProxyResultTE"
        << QStringList {"Получение параметров прокси...",
                        "",
                        "* Чтение параметров прокси успешно *",
                        "Тип прокси: SOCKS5",
                        "Адрес: 10.1.1.1",
                        "Порт: 1080"}
        << QStringList {"Отправка параметров прокси...",
                        "",
                        "* Установка параметров прокси успешна *",
                        "Тип прокси: SOCKS5",
                        "Адрес: 10.1.1.1",
                        "Порт: 1080"};
    QTest::newRow("proxy, none: the write still shows address and port")
        << int(CS_PROXY) << proxyXml(2, "", 0) << "ProxyGetB"
        << "ProxySetB"
        << "ProxyResultTE"
        << QStringList {"Получение параметров прокси...", "",
                        "* Чтение параметров прокси успешно *", "Тип прокси: Без прокси"}
        << QStringList {"Отправка параметров прокси...",
                        "",
                        "* Установка параметров прокси успешна *",
                        "Тип прокси: Без прокси",
                        "Адрес: ",
                        "Порт: 0"};
    QTest::newRow("printer, dense print on narrow tape")
        << int(CS_PRINTER) << printerXml(32, true, true) << "PrinterGetB"
        << "PrinterSetB"
        << "PrinterResultTE"
        << QStringList {"Получение параметров печати...",
                        "",
                        "* Чтение параметров печати успешно *",
                        "Ширина бумаги: 32 символов",
                        "Плотная печать: Включена",
                        "Узкая лента: Да"}
        << QStringList {"Отправка параметров печати...",
                        "",
                        "* Установка параметров печати успешна *",
                        "Ширина бумаги: 32 символов",
                        "Плотная печать: Включена",
                        "Узкая лента: Да"};
    // The result lines name neither the display type nor the use flag. What proves that both
    // reached the page is the written record, which has to equal the one that was read.
    QTest::newRow("customer display LD-202 in use")
        << int(CS_CD) << displayXml(1, true) << "CDGetB"
        << "CDSetB"
        << "CDResultTE"
        << QStringList {"Получение параметров дисплея покупателя...", "",
                        "* Чтение параметров дисплея покупателя успешно *"}
        << QStringList {"Установка параметров дисплея покупателя...", "",
                        "* Установка параметров дисплея покупателя успешна *"};
    // There is no button to write the factory number, so setButton is empty and the test ends
    // after the read.
    QTest::newRow("KKT factory number")
        << int(CS_KKT)
        << "<KKTSettings><KKTFactoryNumber>0010312345678901</KKTFactoryNumber></KKTSettings>"
        << "kktGetSettingsFactoryNum_pushButton"
        << ""
        << "KKTSettingsResultTE"
        << QStringList {"Получение параметров ККТ...", "", "* Чтение параметров ККТ успешно *",
                        "Заводской номер ККТ: 0010312345678901"}
        << QStringList();
}

// What a read puts on the page is written back unchanged.
void TestSettingsPages::readAndWriteBack()
{
    QFETCH(int, kind);
    QFETCH(QString, record);
    QFETCH(QString, getButton);
    QFETCH(QString, setButton);
    QFETCH(QString, area);
    QFETCH(QStringList, readLines);
    QFETCH(QStringList, writeLines);

    // The record is in the simulator before the window connects. The page is filled by the read
    // alone; the test types nothing between the read and the write.
    startAndConnect({{kind, record}});
    pressAndWait(qPrintable(getButton));
    QCOMPARE(lines(qPrintable(area)), readLines);
    if (setButton.isEmpty())
        return;
    pressAndWait(qPrintable(setButton));
    QCOMPARE(lines(qPrintable(area)), writeLines);
    // Compares the XML as text, so each value has to survive the way from the record into the
    // widgets and back, in the same element order. A value that the page lost or rounded would
    // show here even if the result lines looked right.
    QCOMPARE(savedSetting(kind), record);
    QCOMPARE(m_boxes->boxes().size(), 0);
}

void TestSettingsPages::addressValidator_data()
{
    // These rows go to the validators of all five address edits alike. Note that an empty text
    // isn't acceptable to any of them, although the page may be sent with an empty second DNS
    // server; that exception is made outside the validator.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("octet above 255") << "256.1.1.1" << false;
    QTest::newRow("three octets") << "1.2.3" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("all zero") << "0.0.0.0" << true;
    QTest::newRow("all 255") << "255.255.255.255" << true;
    // Up to three digits per octet are accepted with leading zeros, and staticNetworkWrite() shows
    // that such an address is sent as typed, not normalised.
    QTest::newRow("leading zeros") << "001.02.3.004" << true;
}

void TestSettingsPages::addressValidator()
{
    QFETCH(QString, text);
    QFETCH(bool, acceptable);
    // No simulator is needed, because validators belong to the widgets. The recorder is declared
    // before the window and so outlives it.
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    for (const char *name :
         {"NetworkIPLE", "NetworkMaskLE", "NetworkGateLE", "NetworkDNS1LE", "NetworkDNS2LE"}) {
        const QValidator *validator = formWidget<QLineEdit>(window, name)->validator();
        QVERIFY(validator);
        // validate() takes its text and position by reference and may change them, so each edit
        // gets a fresh copy.
        QString input = text;
        int position = 0;
        // Anything but Acceptable counts as a refusal. An unfinished text such as "1.2.3" may be
        // Intermediate, which lets the user go on typing but isn't enough for sending.
        QCOMPARE(validator->validate(input, position) == QValidator::Acceptable, acceptable);
    }
}

void TestSettingsPages::staticNetworkWrite_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("refusals"); // empty: sent

    // A valid set of addresses from which the refused rows are made by changing one or two
    // entries, so the refusal can have no other cause. The order is that of the edits: IP, mask,
    // gateway, DNS 1, DNS 2.
    const QStringList good = {"192.168.1.10", "255.255.255.0", "192.168.1.1", "192.168.1.2", ""};
    QTest::newRow("DNS 2 empty is sent empty") << good << QStringList();
    QTest::newRow("leading zeros, 0.0.0.0 and 255.255.255.255")
        << QStringList {"001.02.3.004", "255.255.255.255", "0.0.0.0", "8.8.8.8", "8.8.4.4"}
        << QStringList();
    QStringList badIp = good;
    badIp[0] = "256.1.1.1";
    QTest::newRow("octet above 255")
        << badIp << QStringList {"Некорректно заполнено поле 'IP адрес'"};
    QStringList shortMask = good;
    shortMask[1] = "255.255.0";
    QTest::newRow("three octets") << shortMask
                                  << QStringList {"Некорректно заполнено поле 'Маска подсети'"};
    QStringList noGate = good;
    noGate[2] = "";
    QTest::newRow("empty gateway")
        << noGate << QStringList {"Некорректно заполнено поле 'Основной шлюз'"};
    // The check doesn't stop at the first bad field. Entries 0 and 3 are wrong, and both are
    // reported, in the order of the fields on the page.
    QStringList badIpAndDns1 = good;
    badIpAndDns1[0] = "1.2.3";
    badIpAndDns1[3] = "300.0.0.1";
    QTest::newRow("bad IP and bad DNS 1: two lines, IP first")
        << badIpAndDns1
        << QStringList {"Некорректно заполнено поле 'IP адрес'",
                        "Некорректно заполнено поле 'DNS 1'"};
    // The second DNS server may be empty, but once it has text it must be an address like the
    // others.
    QStringList lettersDns2 = good;
    lettersDns2[4] = "dns.local";
    QTest::newRow("DNS 2 of letters")
        << lettersDns2 << QStringList {"Некорректно заполнено поле 'DNS 2'"};
}

void TestSettingsPages::staticNetworkWrite()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, refusals);
    startAndConnect();
    // Item 1 is the static setting, which the record writes as type 0. The order in the combo box
    // is the reverse of the record's: item 0 is DHCP, type 1. An index must therefore not be
    // written into the record as it stands.
    formWidget<QComboBox>(*m_window, "NetworkTypeCB")->setCurrentIndex(1);
    const char *edits[]
        = {"NetworkIPLE", "NetworkMaskLE", "NetworkGateLE", "NetworkDNS1LE", "NetworkDNS2LE"};
    for (int i = 0; i < 5; ++i) {
        QVERIFY(formWidget<QLineEdit>(*m_window, edits[i])->isEnabled());
        // setText() isn't held back by the edit's validator, which only filters what a user types.
        // The bad addresses therefore reach the page, and its own check before sending has to
        // catch them.
        formWidget<QLineEdit>(*m_window, edits[i])->setText(addresses[i]);
    }

    const QString progress
        = QStringLiteral("Установка параметров настройки IP адреса: операция выполняется...");
    m_log.mark();
    if (!refusals.isEmpty()) {
        // A plain press, because pressAndWait() demands that a request was sent. The refusals come
        // straight after the progress line, without the empty line that an answer brings.
        press("NetworkSetB");
        QCOMPARE(lines("NetworkResultTE"), QStringList {progress} + refusals);
        verifyNothingSent(QStringLiteral("setnetsettings"));
        return;
    }
    pressAndWait("NetworkSetB");
    QCOMPARE(savedSetting(CS_NETWORK), networkXml(0, addresses));
    QCOMPARE(
        lines("NetworkResultTE").mid(0, 4),
        QStringList({progress, "",
                     "Установка параметров настройки IP адреса: операция выполнена успешно", ""}));

    // DHCP empties and disables the address edits; a read of static settings fills them again.
    formWidget<QComboBox>(*m_window, "NetworkTypeCB")->setCurrentIndex(0);
    // Switching to DHCP has emptied the edits, so the addresses found after the next read can only
    // come from the register and not be leftovers of the typing above.
    for (const char *name : edits) {
        QVERIFY(!formWidget<QLineEdit>(*m_window, name)->isEnabled());
        QCOMPARE(formWidget<QLineEdit>(*m_window, name)->text(), QString());
    }
    // The read brings back type 0, which has to switch the combo box to static and enable the
    // edits as well as fill them.
    pressAndWait("NetworkGetB");
    for (int i = 0; i < 5; ++i) {
        QVERIFY(formWidget<QLineEdit>(*m_window, edits[i])->isEnabled());
        QCOMPARE(formWidget<QLineEdit>(*m_window, edits[i])->text(), addresses[i]);
    }
}

void TestSettingsPages::proxyWrite_data()
{
    // typeIndex is the position in the combo box, while the records carry the register's type:
    // item 0 (no proxy) is type 2, item 1 (HTTP) is type 3 and item 2 (SOCKS5) is type 1. The
    // address is "gw" in all the rows.
    QTest::addColumn<int>("typeIndex");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("authentication");
    QTest::addColumn<QString>("refusal"); // empty: sent
    QTest::addColumn<QString>("record");

    const QString portLine = QStringLiteral("Некорректно заполнено поле 'Порт'");
    // A port is a 16-bit number, and 70000 - 65536 = 4464. Cutting it down would quietly set
    // another port, so the page has to check the range on the full number first.
    QTest::newRow("port 70000 is refused, not cut to 4464")
        << 1 << "70000" << false << portLine << "";
    QTest::newRow("port 0 is refused") << 2 << "0" << false << portLine << "";
    QTest::newRow("port that is not a number is refused") << 1 << "31x" << false << portLine << "";
    // The highest port that fits; together with the rows for 0 and 70000 it marks both ends of the
    // accepted range.
    QTest::newRow("port 65535") << 2 << "65535" << false << "" << proxyXml(1, "gw", 65535);
    // The test types a user and a password in each row. With authentication switched off they must
    // stay out of the record, which then has two empty elements.
    QTest::newRow("HTTP without authentication sends no credentials")
        << 1 << "8080" << false << "" << proxyXml(3, "gw", 8080);
    QTest::newRow("HTTP with authentication")
        << 1 << "8080" << true << "" << proxyXml(3, "gw", 8080, "u", "p");
    // Without a proxy the port isn't even checked: 70000 would be refused for the other types, but
    // here the record goes out with an empty host, port 0 and no credentials, in spite of the
    // ticked authentication.
    QTest::newRow("no proxy sends nothing of the edits")
        << 0 << "70000" << true << "" << proxyXml(2, "", 0);
}

void TestSettingsPages::proxyWrite()
{
    QFETCH(int, typeIndex);
    QFETCH(QString, port);
    QFETCH(bool, authentication);
    QFETCH(QString, refusal);
    QFETCH(QString, record);
    startAndConnect();
    formWidget<QComboBox>(*m_window, "ProxyTypeCB")->setCurrentIndex(typeIndex);
    formWidget<QLineEdit>(*m_window, "ProxyAddressLE")->setText(QStringLiteral("gw"));
    formWidget<QLineEdit>(*m_window, "ProxyPortLE")->setText(port);
    auto *user = formWidget<QLineEdit>(*m_window, "ProxyUserLE");
    auto *password = formWidget<QLineEdit>(*m_window, "ProxyPasswordLE");
    user->setText(QStringLiteral("u"));
    password->setText(QStringLiteral("p"));
    formWidget<QCheckBox>(*m_window, "ProxyAuthUseCB")->setChecked(authentication);
    // The two edits follow the authentication box and not the proxy type: in the row without a
    // proxy they are enabled too, because the box is ticked there.
    QCOMPARE(user->isEnabled(), authentication);
    QCOMPARE(password->isEnabled(), authentication);
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    m_log.mark();
    if (!refusal.isEmpty()) {
        press("ProxySetB");
        // The refusal is the second and last line. An empty line between the two would belong to
        // an answer, and none may come.
        QCOMPARE(lines("ProxyResultTE"), QStringList({"Отправка параметров прокси...", refusal}));
        verifyNothingSent(QStringLiteral("setproxy"));
        return;
    }
    pressAndWait("ProxySetB");
    QCOMPARE(savedSetting(CS_PROXY), record);
}

void TestSettingsPages::proxyPasswordNeverShown()
{
    const QString secret = QStringLiteral("Qv7-hidden");
    startAndConnect();
    formWidget<QComboBox>(*m_window, "ProxyTypeCB")->setCurrentIndex(2);
    formWidget<QLineEdit>(*m_window, "ProxyAddressLE")->setText(QStringLiteral("10.2.2.2"));
    formWidget<QLineEdit>(*m_window, "ProxyPortLE")->setText(QStringLiteral("1080"));
    formWidget<QCheckBox>(*m_window, "ProxyAuthUseCB")->setChecked(true);
    formWidget<QLineEdit>(*m_window, "ProxyUserLE")->setText(QStringLiteral("anna"));
    formWidget<QLineEdit>(*m_window, "ProxyPasswordLE")->setText(secret);
    // One mark covers the write and the read after it, so the log is searched for the password in
    // both directions.
    m_log.mark();
    pressAndWait("ProxySetB");
    // Emptied before the read, so that the password found in the edit afterwards must have come
    // from the register.
    formWidget<QLineEdit>(*m_window, "ProxyPasswordLE")->clear();
    pressAndWait("ProxyGetB");

    // The password went to the register and came back, but only the mask was ever shown.
    QCOMPARE(formWidget<QLineEdit>(*m_window, "ProxyPasswordLE")->text(), secret);
    QVERIFY(lines("ProxyResultTE").contains(QStringLiteral("Пароль: ********")));
    const QString log = m_log.sinceMark();
    // These lines show that the places which log the request and the answer were really reached.
    // Without them the test for the missing password would also pass on an empty log.
    QVERIFY(log.contains(QStringLiteral("[setproxy] >> Send data: ")));
    QVERIFY(log.contains(QStringLiteral("[setSettings] >> setSettings data: ")));
    QVERIFY(log.contains(QStringLiteral("processKKTResponse_GetSettings data: ")));
    QVERIFY(log.contains(QStringLiteral("<Password>********</Password>")));
    QVERIFY(!log.contains(secret));
    // Binary data may be logged as hex digits, where the plain search above would miss it. In that
    // form the first letter, Q, would appear as 51.
    QVERIFY(!log.contains(QString::fromLatin1(secret.toUtf8().toHex())));
    // Called before the search, so that text areas it creates are looked at as well as those
    // already in the window.
    m_window->buildTabForms();
    for (const QPlainTextEdit *area : m_window->findChildren<QPlainTextEdit *>())
        QVERIFY2(!area->toPlainText().contains(secret), qPrintable(area->objectName()));
}

void TestSettingsPages::printerWidthKeptInEightBits_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("sent");
    // 300 is 256 + 44, and the record gets the 44. This differs from the proxy port, where a
    // number that is too large is refused. Text that isn't a number becomes 0.
    QTest::newRow("300 keeps its low 8 bits") << "300" << 44;
    QTest::newRow("48") << "48" << 48;
    QTest::newRow("not a number") << "wide" << 0;
}

void TestSettingsPages::printerWidthKeptInEightBits()
{
    QFETCH(QString, width);
    QFETCH(int, sent);
    startAndConnect();
    formWidget<QLineEdit>(*m_window, "PrinterPaperWLE")->setText(width);
    pressAndWait("PrinterSetB");
    // The two check boxes are left as a new window has them, unticked, hence the two false values.
    QCOMPARE(savedSetting(CS_PRINTER), printerXml(sent, false, false));
    // The page must show the width that was sent, so after typing 300 the user sees 44 and can
    // notice the difference.
    QVERIFY(
        lines("PrinterResultTE").contains(QStringLiteral("Ширина бумаги: %1 символов").arg(sent)));
}

void TestSettingsPages::headerLines()
{
    startAndConnect();
    const char *edits[]
        = {"HeaderString1LE", "HeaderString2LE", "HeaderString3LE", "HeaderString4LE"};
    // One ordinary line, one empty, one of a single space and one more ordinary line. The empty
    // edit is dropped from the header while the space is kept, so four edits give three lines. A
    // user who wants a blank line has to type a space.
    const QStringList texts = {"ООО Ромашка", "", " ", "ИНН 7700000000"};
    for (int i = 0; i < 4; ++i)
        formWidget<QLineEdit>(*m_window, edits[i])->setText(texts[i]);
    pressAndWait("HeaderSetPB");
    // The lines are joined by a line feed, with none after the last. The space is found between
    // the first and the second line feed.
    QCOMPARE(savedSetting(CS_PRINTER_HEADER),
             QStringLiteral("<PrinterHeader><cliche>ООО Ромашка\n \nИНН 7700000000</cliche>"
                            "</PrinterHeader>"));
    QCOMPARE(lines("HeaderResultTE"),
             QStringList({"Программирование заголовка...", "", "* Установка заголовка успешна *",
                          "Клише:", "ООО Ромашка", " ", "ИНН 7700000000"}));

    // The read shows the header but leaves the edits as they are.
    formWidget<QLineEdit>(*m_window, edits[0])->setText(QStringLiteral("draft"));
    pressAndWait("HeaderGetPB");
    QCOMPARE(lines("HeaderResultTE"),
             QStringList({"Получение текущего заголовка...", "", "* Чтение заголовка успешно *",
                          "Клише:", "ООО Ромашка", " ", "ИНН 7700000000"}));
    // Had the read filled the edits, the first would show the register's header again and the
    // second would hold the space, which is the header's second line. Both keep what was in them.
    QCOMPARE(formWidget<QLineEdit>(*m_window, edits[0])->text(), QStringLiteral("draft"));
    QCOMPARE(formWidget<QLineEdit>(*m_window, edits[1])->text(), QString());
}

void TestSettingsPages::errorAnswerOnItsPage_data()
{
    // Each row names the button, the area where the answer must appear, the progress line written
    // at the press and the headline of the error. Settings pages share one headline for reads and
    // one for writes; the drawer status and the display text have their own.
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("header");

    const QString readError = QStringLiteral("* Ошибка чтения параметров *");
    const QString writeError = QStringLiteral("* Ошибка установки параметров *");
    QTest::newRow("network read")
        << "NetworkGetB"
        << "NetworkResultTE"
        << "Чтение параметров настройки IP адреса: операция выполняется..." << readError;
    QTest::newRow("network write")
        << "NetworkSetB"
        << "NetworkResultTE"
        << "Установка параметров настройки IP адреса: операция выполняется..." << writeError;
    QTest::newRow("proxy read") << "ProxyGetB"
                                << "ProxyResultTE"
                                << "Получение параметров прокси..." << readError;
    QTest::newRow("proxy write") << "ProxySetB"
                                 << "ProxyResultTE"
                                 << "Отправка параметров прокси..." << writeError;
    QTest::newRow("printer read") << "PrinterGetB"
                                  << "PrinterResultTE"
                                  << "Получение параметров печати..." << readError;
    QTest::newRow("printer write") << "PrinterSetB"
                                   << "PrinterResultTE"
                                   << "Отправка параметров печати..." << writeError;
    QTest::newRow("header read") << "HeaderGetPB"
                                 << "HeaderResultTE"
                                 << "Получение текущего заголовка..." << readError;
    QTest::newRow("header write") << "HeaderSetPB"
                                  << "HeaderResultTE"
                                  << "Программирование заголовка..." << writeError;
    QTest::newRow("display settings read")
        << "CDGetB"
        << "CDResultTE"
        << "Получение параметров дисплея покупателя..." << readError;
    QTest::newRow("display settings write")
        << "CDSetB"
        << "CDResultTE"
        << "Установка параметров дисплея покупателя..." << writeError;
    QTest::newRow("KKT read") << "kktGetSettingsFactoryNum_pushButton"
                              << "KKTSettingsResultTE"
                              << "Получение параметров ККТ..." << readError;
    QTest::newRow("drawer status") << "CashDrawerStatusB"
                                   << "CashDrawerResult"
                                   << "Получение статуса денежного ящика..."
                                   << "* Ошибка получения статуса денежного ящика *";
    QTest::newRow("display text") << "CustomerDisplayRunB"
                                  << "CustomerDisplayResultTE"
                                  << "Вывод текста на дисплей покупателя..."
                                  << "* Ошибка вывода текста на дисплей покупателя *";
}

// The error answers carry no body; each lands on the page that asked.
void TestSettingsPages::errorAnswerOnItsPage()
{
    QFETCH(QString, button);
    QFETCH(QString, area);
    QFETCH(QString, progress);
    QFETCH(QString, header);
    // All four faults are set for each row, so that one setup serves the settings pages as well as
    // the drawer and the display. It also means that the connect sequence is refused and
    // startAndConnect() has to switch the window to connected by hand.
    startAndConnect({}, {"error:32:7", "error:34:7", "error:52:7", "error:48:7"});

    pressAndWait(qPrintable(button));
    QCOMPARE(lines(qPrintable(area)), QStringList({progress, "", header, kInjectedError}));
    // The error is shown once in a box as well as on the page, with the same text.
    QCOMPARE(m_boxes->texts(), QStringList {kInjectedError});
    // The proxy area is also where answers of an unsupported kind are reported. An error answer
    // has no body and so names no kind; it must not be taken for one of those.
    QVERIFY(!lines("ProxyResultTE")
                 .contains(QStringLiteral("* Чтения данного параметра не поддерживается *")));
}

void TestSettingsPages::resultWithZeroLowByteIsAnError_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("header");

    // 256 is 0x100 and 512 is 0x200: both are different from 0 while their lowest byte is 0. The
    // codes 33 and 35 mark the answers to a read and to a write.
    QTest::newRow("read, 256") << "PrinterGetB" << 33 << 256 << "* Ошибка чтения параметров *";
    QTest::newRow("write, 512") << "PrinterSetB" << 35 << 512 << "* Ошибка установки параметров *";
}

// A Result of 256 is an error even though its low byte is 0: the record it carries is not shown.
void TestSettingsPages::resultWithZeroLowByteIsAnError()
{
    QFETCH(QString, button);
    QFETCH(int, code);
    QFETCH(int, result);
    QFETCH(QString, header);
    startAndConnect();
    // A real exchange comes first, so that the printer page is the one that asked last when the
    // hand-made answer arrives. Its area is then cleared, and the comparison sees the lines of
    // that answer alone.
    pressAndWait(qPrintable(button));
    formWidget<QPlainTextEdit>(*m_window, "PrinterResultTE")->clear();

    // Handed straight to the slot that takes the register's answers. The body is a complete
    // printer record with a paper width of 0, which would be shown on the page if the window
    // judged success by the low byte.
    m_window->slot_kktAnswerReady(answerEnvelope(quint32(code),
                                                 "<Settings><CurrentSettings>2</CurrentSettings>"
                                                     + printerXml(0, false, false).toUtf8()
                                                     + "</Settings>",
                                                 result));
    // The number in the text is the low byte of the result, 0, and no description goes with it.
    // Still the error headline appears and no paper width does.
    QCOMPARE(lines("PrinterResultTE"), QStringList({"", header, "(0 - ) "}));
    QCOMPARE(m_boxes->texts(), QStringList {"(0 - ) "});
}

void TestSettingsPages::sendFailureOnItsPage_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QString>("failure"); // followed by the transport's text

    QTest::newRow("network read")
        << "NetworkGetB"
        << "NetworkResultTE"
        << "Чтение параметров настройки IP адреса: операция выполняется..."
        << "Чтение параметров настройки IP адреса: ";
    QTest::newRow("network write")
        << "NetworkSetB"
        << "NetworkResultTE"
        << "Установка параметров настройки IP адреса: операция выполняется..."
        << "Установка параметров настройки IP адреса: ";
    // On these pages the failure line is the progress line, a space and then the transport's text,
    // so it needn't be written out. The two network rows stand apart above, because their failure
    // line drops the ending about the running operation.
    const struct
    {
        const char *row, *button, *area, *progress;
    } plain[] = {
        {"proxy read", "ProxyGetB", "ProxyResultTE", "Получение параметров прокси..."},
        {"proxy write", "ProxySetB", "ProxyResultTE", "Отправка параметров прокси..."},
        {"printer read", "PrinterGetB", "PrinterResultTE", "Получение параметров печати..."},
        {"printer write", "PrinterSetB", "PrinterResultTE", "Отправка параметров печати..."},
        {"header read", "HeaderGetPB", "HeaderResultTE", "Получение текущего заголовка..."},
        {"header write", "HeaderSetPB", "HeaderResultTE", "Программирование заголовка..."},
        {"KKT read", "kktGetSettingsFactoryNum_pushButton", "KKTSettingsResultTE",
         "Получение параметров ККТ..."},
        {"display settings read", "CDGetB", "CDResultTE",
         "Получение параметров дисплея покупателя..."},
        {"display settings write", "CDSetB", "CDResultTE",
         "Установка параметров дисплея покупателя..."},
        {"drawer opening", "CashDrawerOpenB", "CashDrawerResult", "Открытие денежного ящика..."},
        {"drawer status", "CashDrawerStatusB", "CashDrawerResult",
         "Получение статуса денежного ящика..."},
        {"display text", "CustomerDisplayRunB", "CustomerDisplayResultTE",
         "Вывод текста на дисплей покупателя..."},
    };
    // Derives the failure text from the progress line of the same row. fromUtf8() is called by
    // name because the texts are plain char pointers holding Cyrillic.
    for (const auto &row : plain)
        QTest::newRow(row.row) << row.button << row.area << row.progress
                               << QString::fromUtf8(row.progress) + QLatin1Char(' ');
}

void TestSettingsPages::sendFailureOnItsPage()
{
    QFETCH(QString, button);
    QFETCH(QString, area);
    QFETCH(QString, progress);
    QFETCH(QString, failure);
    // Listening without a port number lets the system choose a free one. The server is closed
    // again at once, which leaves a port where nobody answers, so the connection is refused
    // quickly instead of running into a timeout.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    // No simulator runs in this test, so the fixture's recorder and window are made here by hand.
    m_boxes = new MessageBoxRecorder;
    m_window = new QuorvanWindow;
    QString error;
    // Choosing the connection succeeds although nobody listens at the port. The failure shows up
    // when the button tries to send, and that is the moment this test is about.
    QVERIFY(m_window->selectConnection(QStringLiteral("tcp:127.0.0.1:%1").arg(port), error));
    m_window->kktSetConnected();
    press(qPrintable(button));
    const QStringList shown = lines(qPrintable(area));
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], progress);
    // Compares just the beginning, up to the host. After it come the port, which differs from run
    // to run, and wording that depends on the system.
    QVERIFY2(shown[1].startsWith(failure + QStringLiteral("Ошибка подключения (127.0.0.1:")),
             qPrintable(shown[1]));
}

void TestSettingsPages::unsupportedKind_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");
    // Kinds with a number the window knows can still be unsupported: the registration number in
    // both directions, and the KKT settings when they are written. 13 and 40 stand for numbers it
    // doesn't know.
    QTest::newRow("read of the registration number") << 33 << int(CS_KKT_REG_NUM);
    QTest::newRow("read of an unknown kind") << 33 << 13;
    QTest::newRow("write of the KKT settings") << 35 << int(CS_KKT);
    QTest::newRow("write of the registration number") << 35 << int(CS_KKT_REG_NUM);
    QTest::newRow("write of an unknown kind") << 35 << 40;
}

void TestSettingsPages::unsupportedKind()
{
    QFETCH(int, code);
    QFETCH(int, kind);
    startAndConnect();
    m_window->slot_kktAnswerReady(settingsAnswer(quint32(code), kind));
    // No button was pressed, yet the notice has a fixed place: it goes to the proxy area, with the
    // same wording for reads and writes. It isn't treated as an error, so no box comes up.
    QCOMPARE(lines("ProxyResultTE"),
             QStringList({"", "* Чтения данного параметра не поддерживается *"}));
    QCOMPARE(m_boxes->boxes().size(), 0);
}

void TestSettingsPages::cashDrawer()
{
    startAndConnect();
    m_log.mark();
    // Read before the opening, so that the later "open" is known to come from the opening and not
    // from the starting state.
    pressAndWait("CashDrawerStatusB");
    QCOMPARE(lines("CashDrawerResult"),
             QStringList({"Получение статуса денежного ящика...", "",
                          "* Статус денежного ящика: закрыт *"}));
    QVERIFY(m_log.sinceMark().contains(QStringLiteral("[cashdrawerstatus] >> respdata: ")));

    pressAndWait("CashDrawerOpenB");
    QCOMPARE(
        lines("CashDrawerResult"),
        QStringList({"Открытие денежного ящика...", "", "* Открытие денежного ящика завершено *"}));
    // kktsim keeps the drawer open for three seconds after the opening.
    pressAndWait("CashDrawerStatusB");
    QCOMPARE(lines("CashDrawerResult"),
             QStringList({"Получение статуса денежного ящика...", "",
                          "* Статус денежного ящика: открыт *"}));
    QCOMPARE(m_boxes->boxes().size(), 0);
}

void TestSettingsPages::customerDisplayText()
{
    startAndConnect();
    m_log.mark();
    pressAndWait("CustomerDisplayRunB");
    QCOMPARE(lines("CustomerDisplayResultTE"),
             QStringList({"Вывод текста на дисплей покупателя...", "",
                          "* Вывода текста на дисплей покупателя произведен успешно *"}));
    const QString text = simState().value("displayText").toString();
    // The text is what the page offers by itself, as the test types nothing. Each half has 6
    // letters, 13 spaces and a digit, 20 characters in all, and the two halves follow each other
    // without a line break, which gives the 40 checked below.
    QCOMPARE(text, QStringLiteral("Строка             1Строка             2"));
    QCOMPARE(text.size(), 40);
    QVERIFY(m_log.sinceMark().contains(QStringLiteral("[CustomerDisplayResponse] >> SO data: ")));
}

// A display type that no item shows is not written back as -1.
void TestSettingsPages::displayTypeWithoutItem()
{
    const QString display = displayXml(5, true);
    startAndConnect({{CS_CD, display}});
    pressAndWait("CDGetB");
    // The combo box is left without a selection, -1, and doesn't fall back to its first item,
    // which would look like a valid display type. The use flag is taken from the record all the
    // same.
    QCOMPARE(formWidget<QComboBox>(*m_window, "CDTypeCB")->currentIndex(), -1);
    QVERIFY(formWidget<QCheckBox>(*m_window, "CDSettingsUseCB")->isChecked());

    m_log.mark();
    press("CDSetB");
    QCOMPARE(lines("CDResultTE"),
             QStringList({"Установка параметров дисплея покупателя...",
                          "Некорректно заполнено поле 'Тип дисплея покупателя'"}));
    verifyNothingSent(QStringLiteral("setCDsettings"));
    // The register keeps type 5. Had the page sent its current index, the record would now say -1.
    QCOMPARE(savedSetting(CS_CD), display);
}

void TestSettingsPages::printDesignReadChain_data()
{
    // The first three columns go into the register's records; the others say what the page must
    // then show. A status text appears twice, in a label by itself and in the protocol area behind
    // a prefix.
    QTest::addColumn<int>("printMode");
    QTest::addColumn<bool>("freeString");
    QTest::addColumn<int>("cutMode");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QString>("printModeButton"); // checked afterwards
    QTest::addColumn<QString>("cutModeButton");

    QTest::newRow("compressed 2, free line, wrapped names")
        << 2 << true << 0
        << QStringList {"Режим печати чека: сжато 2 (2)",
                        "Используется свободная печать товарных позиций: да",
                        "Перенос наименований товарных позиций: перенос"}
        << "radioButton_PrintMode_Compressed2"
        << "radioButton_ItemCutMode_Split";
    QTest::newRow("default, no free line, cut names")
        << 0 << false << 1
        << QStringList {"Режим печати чека: по умолчанию (0)",
                        "Используется свободная печать товарных позиций: нет",
                        "Перенос наименований товарных позиций: обрезка"}
        << "radioButton_PrintMode_Default"
        << "radioButton_ItemCutMode_Cut";
    // Neither mode 5 nor cut mode 2 has a button. The two buttons named here are those checked in
    // a new window, so the row shows that an unknown value moves no button while the labels still
    // report it.
    QTest::newRow("unknown modes keep the buttons as they were")
        << 5 << false << 2
        << QStringList {"Режим печати чека: UnknownPrintMode (5)",
                        "Используется свободная печать товарных позиций: нет",
                        "Перенос наименований товарных позиций: неизвестный режим"}
        << "radioButton_PrintMode_Compressed"
        << "radioButton_ItemCutMode_Cut";
}

void TestSettingsPages::printDesignReadChain()
{
    QFETCH(int, printMode);
    QFETCH(bool, freeString);
    QFETCH(int, cutMode);
    QFETCH(QStringList, statuses);
    QFETCH(QString, printModeButton);
    QFETCH(QString, cutModeButton);

    startAndConnect(
        {{CS_PRINTDESIGN,
          QStringLiteral("<PrintDesign><PrintMode>%1</PrintMode></PrintDesign>").arg(printMode)},
         {CS_ITEM_FREE_STRING,
          QStringLiteral("<ItemFreeString><useItemFreeString>%1</useItemFreeString>"
                         "</ItemFreeString>")
              .arg(int(freeString))},
         {CS_ITEM_CUT_MODE,
          QStringLiteral("<ItemCutMode><CutMode>%1</CutMode></ItemCutMode>").arg(cutMode)}});
    auto *set = formWidget<QPushButton>(*m_window, "pushButton_PrintMode_Set");
    // The write is locked until a read chain has ended, so that the buttons can't be sent before
    // the register was asked.
    QVERIFY(!set->isEnabled());
    m_log.mark();
    press("pushButton_PrintMode_Get");
    // One press starts three requests, each sent from the handling of the answer before it. The
    // button is enabled when the last answer is in, which makes it the sign that the chain has
    // ended; waiting for a single answer would stop after the first step.
    QTRY_VERIFY_WITH_TIMEOUT(set->isEnabled(), kAnswerWaitMs);

    QCOMPARE(lines("plainTextEdit_PrintParameters_Protocol"),
             chainStep("Чтение настройки - Режим печати чека", "Считана настройка - " + statuses[0])
                 + chainStep("Чтение настройки - Свободная строка товарной позиции",
                             "Считана настройка - " + statuses[1])
                 + chainStep("Чтение настройки - Обрезка наименования товарной позиции",
                             "Считана настройка - " + statuses[2]));
    // The labels carry the bare status, without the prefix used in the protocol area.
    QCOMPARE(formWidget<QLabel>(*m_window, "label_PrintMode_fromKKT")->text(), statuses[0]);
    QCOMPARE(formWidget<QLabel>(*m_window, "label_ItemFreeString_fromKKT")->text(), statuses[1]);
    QCOMPARE(formWidget<QLabel>(*m_window, "label_ItemCutMode_FromKKT")->text(), statuses[2]);
    QVERIFY(formWidget<QRadioButton>(*m_window, qPrintable(printModeButton))->isChecked());
    QVERIFY(formWidget<QRadioButton>(*m_window, qPrintable(cutModeButton))->isChecked());
    QCOMPARE(formWidget<QCheckBox>(*m_window, "ItemFreeStringC")->isChecked(), freeString);

    // Each request leaves only after the previous answer was handled.
    QString missing;
    // The order shows that each step is finished before the next begins. Other log lines may stand
    // between the listed ones.
    QVERIFY2(
        inOrder(m_log.sinceMark(),
                {"--- slot_PrintModeGet_sendRequestToKKT() begin",
                 "[EXTCMD_POS_GET_SETTINGS(CS_PRINTDESIGN)] >> Send data: ",
                 "[EXTCMD_POS_GET_SETTINGS(CS_PRINTDESIGN)] >> Send data result: Запрос отправлен",
                 "--- slot_PrintModeGet_sendRequestToKKT() end",
                 "--- slot_PrintModeGet_processResponse() begin",
                 "--- PrintModeGet_processResponse() end",
                 "--- ItemFreeStringGet_sendRequestToKKT() begin",
                 "[EXTCMD_POS_GET_SETTINGS(CS_ITEM_FREE_STRING)] >> Send data: ",
                 "[EXTCMD_POS_GET_SETTINGS(CS_ITEM_FREE_STRING)] >> Send data result: ",
                 "--- ItemFreeStringGet_sendRequestToKKT() end",
                 "--- ItemFreeStringGet_processResponse() begin",
                 "--- ItemFreeStringGet_processResponse() end",
                 "--- ItemCutModeGet_sendRequestToKKT() begin",
                 "[EXTCMD_POS_GET_SETTINGS(CS_ITEM_CUT_MODE)] >> Send data: ",
                 "--- ItemCutModeGet_sendRequestToKKT() end",
                 "--- ItemCutModeGet_processResponse() begin",
                 "--- ItemCutModeGet_processResponse() end"},
                &missing),
        qPrintable(missing));

    // A new read starts by forgetting the print mode only; the area keeps the last reading's
    // lines until the chain's answers are in.
    const QStringList before = lines("plainTextEdit_PrintParameters_Protocol");
    // A text the window wouldn't write by itself. If it is still there after the start of a new
    // read, that label wasn't reset.
    formWidget<QLabel>(*m_window, "label_ItemCutMode_FromKKT")->setText("kept");
    // Called directly and checked at once: the event loop hasn't run in between, so no answer can
    // have been handled and the page is seen as it is right after sending.
    m_window->slot_PrintModeGet_sendRequestToKKT();
    QVERIFY(m_window->isAnswerAwaited());
    QCOMPARE(lines("plainTextEdit_PrintParameters_Protocol"), before);
    QCOMPARE(formWidget<QLabel>(*m_window, "label_PrintMode_fromKKT")->text(),
             QStringLiteral("Режим печати чека: нет данных"));
    QCOMPARE(formWidget<QLabel>(*m_window, "label_ItemCutMode_FromKKT")->text(),
             QStringLiteral("kept"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isAnswerAwaited(), kAnswerWaitMs);
    // The register's records haven't changed, so the second read gives the same lines. They
    // replace the old ones; appended lines would make the list twice as long.
    QCOMPARE(lines("plainTextEdit_PrintParameters_Protocol"), before);
}

void TestSettingsPages::printDesignReadChainGoesOnAfterErrors()
{
    // The one fault concerns the settings reads, so each of the three requests is answered with
    // the error.
    startAndConnect({}, {"error:32:7"});
    auto *set = formWidget<QPushButton>(*m_window, "pushButton_PrintMode_Set");
    press("pushButton_PrintMode_Get");
    // The button is enabled although all three reads failed. It tells that the chain has ended,
    // not that it succeeded.
    QTRY_VERIFY_WITH_TIMEOUT(set->isEnabled(), kAnswerWaitMs);
    QCOMPARE(lines("plainTextEdit_PrintParameters_Protocol"),
             failedChainStep("Чтение настройки - Режим печати чека")
                 + failedChainStep("Чтение настройки - Свободная строка товарной позиции")
                 + failedChainStep("Чтение настройки - Обрезка наименования товарной позиции"));
    // Each failed step raises a box of its own, so three steps give three boxes with the same
    // text.
    QCOMPARE(m_boxes->texts(), QStringList({kInjectedError, kInjectedError, kInjectedError}));
    QCOMPARE(formWidget<QLabel>(*m_window, "label_PrintMode_fromKKT")->text(),
             QStringLiteral("Режим печати чека: нет данных"));
}

void TestSettingsPages::printDesignWriteChain()
{
    startAndConnect();
    auto *set = formWidget<QPushButton>(*m_window, "pushButton_PrintMode_Set");
    // The write button is disabled in a fresh window, so the read chain has to run first.
    press("pushButton_PrintMode_Get");
    QTRY_VERIFY_WITH_TIMEOUT(set->isEnabled(), kAnswerWaitMs);

    formWidget<QRadioButton>(*m_window, "radioButton_PrintMode_Compressed2")->setChecked(true);
    formWidget<QCheckBox>(*m_window, "ItemFreeStringC")->setChecked(true);
    formWidget<QRadioButton>(*m_window, "radioButton_ItemCutMode_Cut")->setChecked(true);
    // Cleared before the press, so that the count further down covers the write chain alone.
    m_boxes->clear();
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    m_log.mark();
    press("pushButton_PrintMode_Set");
    // The last status line of the third write. It is the only sign of the end that the test waits
    // for, so all the comparisons below see a finished chain.
    const QString last
        = QStringLiteral("Установлена настройка - Перенос наименований товарных позиций: обрезка");
    QTRY_VERIFY_WITH_TIMEOUT(lines("plainTextEdit_PrintParameters_Protocol").contains(last),
                             kAnswerWaitMs);
    // The opening line of the first step gives the mode by name, the status adds its number in
    // brackets. An empty line separates the third step from the second, unlike the other steps.
    QCOMPARE(lines("plainTextEdit_PrintParameters_Protocol"),
             chainStep("Установка настройки - Режим печати чека: сжато 2",
                       "Установлена настройка - Режим печати чека: сжато 2 (2)")
                 + chainStep("Установка настройки - свободная строка товарных позиций: да",
                             "Установлена настройка - Используется свободная печать товарных "
                             "позиций: да")
                 + QStringList {""} + chainStep("Наименования товарных позиций: Обрезаются", last));
    // One question covers all three writes; there is none before the second or third.
    QCOMPARE(m_boxes->boxes().size(), 1);

    QCOMPARE(savedSetting(CS_PRINTDESIGN),
             QStringLiteral("<PrintDesign><PrintMode>2</PrintMode></PrintDesign>"));
    QCOMPARE(savedSetting(CS_ITEM_FREE_STRING),
             QStringLiteral("<ItemFreeString><useItemFreeString>1</useItemFreeString>"
                            "</ItemFreeString>"));
    QCOMPARE(savedSetting(CS_ITEM_CUT_MODE),
             QStringLiteral("<ItemCutMode><CutMode>1</CutMode></ItemCutMode>"));
    QString missing;
    QVERIFY2(inOrder(m_log.sinceMark(),
                     {"[EXTCMD_POS_SET_SETTINGS(CS_PRINTDESIGN)] >> Sending data: ",
                      "[EXTCMD_POS_SET_SETTINGS(CS_PRINTDESIGN)] >> Data sending result: ",
                      "--- slot_PrintModeSet_processResponse() begin",
                      "--- PrintModeSet_processResponse() end",
                      "[EXTCMD_POS_SET_SETTINGS(CS_ITEM_FREE_STRING)] >> Sending data: ",
                      "--- ItemFreeStringSet_processResponse() end",
                      "[EXTCMD_POS_SET_SETTINGS(CS_ITEM_CUT_MODE)] >> Sending data: ",
                      "--- ItemCutModeSet_processResponse() end"},
                     &missing),
             qPrintable(missing));

    // The window forgets the read when it disconnects.
    press("ConnectPushButton");
    // A new connection may be to another register, so the values read before don't count any more
    // and the read has to be repeated before a write.
    QVERIFY(!set->isEnabled());
}

void TestSettingsPages::declinedConfirmationSendsNothing_data()
{
    // pppOn chooses which of the two PPP buttons is checked before the press. It decides the
    // question's text in the two PPP rows; the print design and COM port rows simply leave it off.
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("pppOn");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("logTag");

    QTest::newRow("print design")
        << "pushButton_PrintMode_Set" << false << "Установка параметров печати чека"
        << "Вы действительно хотите применить\n  данные параметры печати чека?"
        << "plainTextEdit_PrintParameters_Protocol"
        << QStringList {"Параметры печати чека - установка: запрос подтверждения",
                        "Параметры печати чека - установка: операция отменена"}
        << "EXTCMD_POS_SET_SETTINGS(CS_PRINTDESIGN)";
    // The question is compared in full, line breaks included, because it tells the user how to get
    // the register back if the connection is lost.
    QTest::newRow("COM port")
        << "rs232_POStoKKT_ParamsSet_pushButton" << false << "Параметры COM порта (ККТ<=>POS)"
        << "ВНИМАНИЕ!\n\nПараметры COM порта ККТ для связи с кассой, используются только в "
           "режиме RS-232 без PPP.\n\nИзменение данных параметров может привести к потере связи "
           "с ККТ.\nПоэтому перед изменением параметров выполните следующие действия:\n1) "
           "Убедитесь в том, что новые параметры COM порта ККТ соответствуют настройкам кассовой "
           "программы.\n2) Выполните операцию \"Запрос статуса\" и запишите IP адрес ККТ(кассы) "
           "для повторного подключения к ККТ по TCP/IP в случае потери настроек COM порта.\n3) "
           "После установки параметров отключитесь и повторно подключиться к ККТ, указав новые "
           "параметры подключения на вкладке \"Подключение\".\n\nПрименить к ККТ новые "
           "параметры COM порта для связи с кассой?"
        << "COMPortResultTE"
        << QStringList {"Параметры COM порта (ККТ<=>POS) - установка: запрос подтверждения",
                        "Параметры COM порта (ККТ<=>POS) - установка: операция отменена"}
        << "EXTCMD_POS_SET_SETTINGS(CS_COMPORT)";
    QTest::newRow("PPP on")
        << "RS232SetPB" << true << "ККТ COM порт - Режим PPP"
        << "ВНИМАНИЕ!\n\nПосле включения режима \"PPP включено\" подключение к ККТ по COM "
           "порту без дополнительной настройки ОС станет недоступным.\nПеред изменением режима "
           "RS-232 выполните операцию \"Запрос статуса\", запишите MAC адрес и IP адрес KKT.\n"
           "Для последующей настройки используйте подключние по TCP-IP.\nДля кассового ПО "
           "потребуется перенастройка подключения ККТ.\n\nУстановить настройку \"PPP "
           "включено\" ?"
        << "RS232ResultTE"
        << QStringList {"Установка режима PPP: операция выполняется ...",
                        "Установка режима PPP: запрос подтверждения",
                        "Установка режима PPP: операция отменена"}
        << "rs232_PPPmodeSet";
    // Switching PPP off asks a shorter question than switching it on, while the title and the
    // lines on the page are the same.
    QTest::newRow("PPP off")
        << "RS232SetPB" << false << "ККТ COM порт - Режим PPP"
        << "ВНИМАНИЕ!\nДля кассового ПО потребуется перенастройка подключения ККТ.\n\n"
           "Установить настройку \"PPP выключено\" ?"
        << "RS232ResultTE"
        << QStringList {"Установка режима PPP: операция выполняется ...",
                        "Установка режима PPP: запрос подтверждения",
                        "Установка режима PPP: операция отменена"}
        << "rs232_PPPmodeSet";
}

// The real question box, with No as its default, answered with No.
void TestSettingsPages::declinedConfirmationSendsNothing()
{
    QFETCH(QString, button);
    QFETCH(bool, pppOn);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, area);
    QFETCH(QStringList, shown);
    QFETCH(QString, logTag);
    startAndConnect();
    // The recorder answers boxes in place of the user, so it is removed to let the real box open.
    // The pointer is set to null so that nothing run later, such as cleanup(), meets a deleted
    // object.
    delete m_boxes;
    m_boxes = nullptr;
    formWidget<QRadioButton>(*m_window, pppOn ? "RS232PPPOnRB" : "RS232PPPOffRB")->setChecked(true);
    // Both write buttons are usable after a read only.
    formWidget<QPushButton>(*m_window, qPrintable(button))->setEnabled(true);

    QString seenTitle, seenText;
    bool noIsDefault = false;
    // The press doesn't return while the question is open, because a modal box runs its own event
    // loop. A timer still fires inside that loop, which makes it the place from which the box can
    // be examined and answered.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // The box isn't up yet at the first ticks; the timer runs on and tries again 10 ms later.
        if (!box)
            return;
        // Stopped before the click, so that no further tick finds the same box while it is
        // closing.
        answer.stop();
        seenTitle = box->windowTitle();
        seenText = box->text();
        noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
        QVERIFY(box->button(QMessageBox::Yes));
        box->button(QMessageBox::No)->click();
    });
    answer.start();
    m_log.mark();
    press(qPrintable(button));
    // Checked after the box is gone, from the copies taken by the timer. If no box had come up,
    // the title would still be empty and the comparison would fail.
    QCOMPARE(seenTitle, title);
    QCOMPARE(seenText, text);
    QVERIFY(noIsDefault);
    QCOMPARE(lines(qPrintable(area)), shown);
    verifyNothingSent(logTag);
}

// quorvan-cli restores only COM values this page can show and write back.
void TestSettingsPages::comPortItemsAreTheRestoreChecks()
{
    QuorvanWindow window;
    // Turns the items of a combo box into numbers in the order shown. The lists are compared with
    // that order, so a new speed has to be added to the page and to the checks at the same place.
    const auto items = [&window](const char *name) {
        QList<int> numbers;
        const auto *combo = formWidget<QComboBox>(window, name);
        for (int n = 0; n < combo->count(); ++n)
            numbers << combo->itemText(n).toInt();
        return numbers;
    };
    QCOMPARE(items("COMPortBaudrateCB"), settingschecks::comPortBaudrates());
    QCOMPARE(items("COMPortDatabitsCB"), settingschecks::comPortDatabits());
    QCOMPARE(items("COMPortStopbitsCB"), settingschecks::comPortStopbits());
    QList<int> parities;
    // The parity items are names, so each number that may be restored is turned into its name and
    // looked up. findText() gives -1 for a name without an item.
    for (int id : settingschecks::comPortParities())
        parities << formWidget<QComboBox>(window, "COMPortParityCB")->findText(parityName(id));
    QVERIFY2(!parities.contains(-1), "a parity the page cannot show");
    QList<int> flowItems;
    for (int id : settingschecks::comPortFlowControls())
        flowItems << rs232_flowControl_get_uiId_by_kktId(id);
    // The flow controls allowed for a restore lead to positions 0 and 1, and the combo box has
    // exactly two items, so each item belongs to one of them.
    QCOMPARE(flowItems, QList<int>({0, 1}));
    QCOMPARE(formWidget<QComboBox>(window, "COMPortFlowControlCB")->count(), 2);
}

void TestSettingsPages::comPortRead_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("values"); // as shown: speed, data bits, parity, stop, flow
    QTest::addColumn<QString>("writeError"); // empty: written back unchanged

    QTest::newRow("9600 8 Even 1 Software is written back unchanged")
        << comPortXml(9600, 8, 2, 1, 2) << QStringList {"9600", "8", "Even", "1", "Software"} << "";
    QTest::newRow("115200 8 Mark 2 None")
        << comPortXml(115200, 8, 5, 2, 0) << QStringList {"115200", "8", "Mark", "2", "None"} << "";
    // 14400 isn't among the speeds offered, so the combo box stays empty. An empty text converts
    // to 0, and a speed of 0 must not reach the register; the write is refused with the name of
    // the field instead.
    QTest::newRow("a speed without an item is not written as 0")
        << comPortXml(14400, 8, 0, 1, 0) << QStringList {"", "8", "None", "1", "None"}
        << "не выбрано значение поля 'Бит в секунду'";
    QTest::newRow("data bits without an item")
        << comPortXml(9600, 9, 0, 1, 0) << QStringList {"9600", "", "None", "1", "None"}
        << "не выбрано значение поля 'Биты данных'";
    QTest::newRow("stop bits without an item")
        << comPortXml(9600, 8, 0, 3, 0) << QStringList {"9600", "8", "None", "", "None"}
        << "не выбрано значение поля 'Стоповые биты'";
    // Parity 1 has no item, while 0 is a real value, shown as "None". Writing 0 for a missing
    // choice would change the parity without notice.
    QTest::newRow("parity without an item is not written as 0")
        << comPortXml(9600, 8, 1, 1, 0) << QStringList {"9600", "8", "", "1", "None"}
        << "не выбрано значение поля 'Четность'";
    // Here the refusal comes from the function that converts the position in the combo box into
    // the register's number, and -1 is the position without a selection. The message is therefore
    // of another form than the four above.
    QTest::newRow("hardware flow control has no item")
        << comPortXml(9600, 8, 0, 1, 1) << QStringList {"9600", "8", "None", "1", ""}
        << "rs232_flowControl_get_kktId_by_uiId() - unexpected input flow control value = -1";
}

void TestSettingsPages::comPortRead()
{
    QFETCH(QString, record);
    QFETCH(QStringList, values);
    QFETCH(QString, writeError);
    startAndConnect({{CS_COMPORT, record}});
    auto *set = formWidget<QPushButton>(*m_window, "rs232_POStoKKT_ParamsSet_pushButton");
    QVERIFY(!set->isEnabled());
    pressAndWait("rs232_POStoKKT_ParamsGet_pushButton");
    // One line for each value, in the order of the values column. A value without an item gives a
    // line that ends after the equals sign.
    const QStringList parameters
        = {"  Скорость           = " + values[0], "  Биты данных        = " + values[1],
           "  Чётность           = " + values[2], "  Стоповые биты      = " + values[3],
           "  Управление потоком = " + values[4]};
    QCOMPARE(lines("COMPortResultTE"),
             QStringList({"Параметры COM порта (ККТ<=>POS) - чтение: операция выполняется",
                          "Параметры COM порта (ККТ<=>POS) - чтение: операция выполнилась успешно",
                          "Параметры COM порта (ККТ<=>POS) - чтение - текущие настройки:"})
                 + parameters);
    QVERIFY(set->isEnabled());
    // After the read these four combo boxes remain disabled, so they show what the register has
    // and can't be changed by the user.
    for (const char *name :
         {"COMPortBaudrateCB", "COMPortDatabitsCB", "COMPortParityCB", "COMPortStopbitsCB"})
        QVERIFY(!formWidget<QComboBox>(*m_window, name)->isEnabled());

    m_boxes->clear();
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    m_log.mark();
    if (!writeError.isEmpty()) {
        press("rs232_POStoKKT_ParamsSet_pushButton");
        // The refusal is the one line in the area; neither a request for confirmation nor the new
        // parameters are written there.
        QCOMPARE(
            lines("COMPortResultTE"),
            QStringList {"Параметры COM порта (ККТ<=>POS) - установка: ошибка: " + writeError});
        verifyNothingSent(QStringLiteral("EXTCMD_POS_SET_SETTINGS(CS_COMPORT)"));
        QVERIFY(m_log.sinceMark().contains(QStringLiteral("--- setCOMPortSettings() end")));
        return;
    }
    // The question is answered with Yes by the recorder during the press, so the request is
    // already out when the press returns.
    pressAndWait("rs232_POStoKKT_ParamsSet_pushButton");
    const QStringList written
        = QStringList {"Параметры COM порта (ККТ<=>POS) - установка (новые параметры):"}
        + parameters
        + QStringList({"",
                       "Параметры COM порта (ККТ<=>POS) - установка: операция выполнилась "
                       "успешно"});
    QCOMPARE(lines("COMPortResultTE"), written);
    // The record has to return unchanged, with the register's numbers and not the combo positions:
    // "Software" is the second item, position 1, but is written as 2.
    QCOMPARE(savedSetting(CS_COMPORT), record);
}

// A read whose flow control has no meaning changes no combo and leaves nothing to write back.
void TestSettingsPages::comPortFailedRead()
{
    startAndConnect({{CS_COMPORT, comPortXml(9600, 8, 2, 1, 2)}});
    auto *set = formWidget<QPushButton>(*m_window, "rs232_POStoKKT_ParamsSet_pushButton");
    pressAndWait("rs232_POStoKKT_ParamsGet_pushButton");
    QVERIFY(set->isEnabled());
    const char *combos[] = {"COMPortBaudrateCB", "COMPortDatabitsCB", "COMPortParityCB",
                            "COMPortStopbitsCB", "COMPortFlowControlCB"};
    const QStringList shown = {"9600", "8", "Even", "1", "Software"};

    // All five values differ from those on the page, and four of them are valid. A read that
    // filled the combo boxes before checking the flow control, 7, would be seen in at least one of
    // them.
    QVERIFY(storeInSim(*m_sim, CS_COMPORT, comPortXml(4800, 7, 3, 2, 7)));
    m_boxes->clear();
    press("rs232_POStoKKT_ParamsGet_pushButton");
    // The write is locked as soon as the read starts, before its answer is known, so that a failed
    // read leaves it locked.
    QVERIFY(!set->isEnabled());
    // The answer ends in the data format error box.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes().size(), 1, 20000);
    for (int n = 0; n < 5; ++n)
        QCOMPARE(formWidget<QComboBox>(*m_window, combos[n])->currentText(), shown[n]);
    QVERIFY(!set->isEnabled());

    // A good read lets the write go again, with what it showed.
    QVERIFY(storeInSim(*m_sim, CS_COMPORT, comPortXml(4800, 7, 3, 2, 0)));
    pressAndWait("rs232_POStoKKT_ParamsGet_pushButton");
    QVERIFY(set->isEnabled());
    // Parity 3 is "Odd", where the page showed "Even" before, so the combo boxes follow a read
    // again.
    QCOMPARE(formWidget<QComboBox>(*m_window, "COMPortParityCB")->currentText(),
             QStringLiteral("Odd"));
}

void TestSettingsPages::pppMode()
{
    startAndConnect();
    pressAndWait("RS232GetPB");
    QCOMPARE(lines("RS232ResultTE"),
             QStringList({"Чтение режима PPP: операция выполняется...", "",
                          "Чтение режима PPP: операция выполнилась успешно", "",
                          "Режим PPP: PPP выключено (RS-232 raw)"}));
    QVERIFY(formWidget<QRadioButton>(*m_window, "RS232PPPOffRB")->isChecked());

    // The page was just read as off, so this choice and the saved 1 below can only come from the
    // write.
    formWidget<QRadioButton>(*m_window, "RS232PPPOnRB")->setChecked(true);
    m_boxes->clear();
    m_boxes->setReply(QMessageBox::Question, QMessageBox::Yes);
    pressAndWait("RS232SetPB");
    QCOMPARE(lines("RS232ResultTE"),
             QStringList({"Установка режима PPP: операция выполняется ...",
                          "Установка режима PPP: запрос подтверждения", "",
                          "Установка режима RS-232: операция выполнена успешно", "",
                          "Режим RS-232: PPP включено (TCP-IP)"}));
    // 1 in the record means that PPP is on. It is the choice of the two radio buttons and has no
    // third state on the page.
    QCOMPARE(savedSetting(CS_RS232),
             QStringLiteral("<RS232Settings><RS232PPPSetup>1</RS232PPPSetup></RS232Settings>"));

    // Sets the page against the register, which has PPP on. The read must turn the button back; if
    // it left the buttons alone, the last check would fail.
    formWidget<QRadioButton>(*m_window, "RS232PPPOffRB")->setChecked(true);
    pressAndWait("RS232GetPB");
    QCOMPARE(lines("RS232ResultTE").last(), QStringLiteral("Режим PPP: PPP включено (TCP-IP)"));
    QVERIFY(formWidget<QRadioButton>(*m_window, "RS232PPPOnRB")->isChecked());
}

void TestSettingsPages::logLevel_data()
{
    // index is the position in the combo box, or -1 where the level has no item. For the two
    // levels that have one, position and level are the same number.
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("debug") << 0 << "Максимально подробно (debug)" << 0;
    QTest::newRow("info") << 1 << "По умолчанию (info)" << 1;
    // The name is shown in the result area although the combo box can't offer the level. A level
    // outside the list, such as 9, gives an empty name.
    QTest::newRow("fatal has no item") << 3 << "Только ошибки (fatal)" << -1;
    QTest::newRow("tech has no item") << 4 << "Только технологическая информация (tech)" << -1;
    QTest::newRow("outside the list") << 9 << "" << -1;
}

void TestSettingsPages::logLevel()
{
    QFETCH(int, level);
    QFETCH(QString, name);
    QFETCH(int, index);
    startAndConnect({{CS_LOGLEVEL, logLevelXml(level)}});
    pressAndWait("LogLevelGetPB");
    QCOMPARE(lines("LogLevelResultTE"),
             QStringList({"Чтение настройки - Уровень логирования", "",
                          "Получение текущих настроек протоколирования: операция выполнилась "
                          "успешно",
                          "", "Уровень детализации: " + name}));
    auto *combo = formWidget<QComboBox>(*m_window, "LogLevelCB");
    QCOMPARE(combo->currentIndex(), index);

    m_log.mark();
    // Without a selection there is no level to send. The page says so in one line, and the level
    // stays in the register as it was.
    if (index < 0) {
        press("LogLevelSetPB");
        QCOMPARE(lines("LogLevelResultTE"),
                 QStringList {"Установка настроек протоколирования: не выбрано значение поля "
                              "'Уровень детализации'"});
        verifyNothingSent(QStringLiteral("EXTCMD_POS_SET_SETTINGS(CS_LOGLEVEL)"));
        QCOMPARE(savedSetting(CS_LOGLEVEL), logLevelXml(level));
        return;
    }
    // The other level is written and shown as the register echoes it.
    combo->setCurrentIndex(1 - index);
    // Taken before the press, as the name of the chosen level is expected both in the opening line
    // and in the line made from the register's answer.
    const QString other = combo->currentText();
    pressAndWait("LogLevelSetPB");
    QCOMPARE(lines("LogLevelResultTE"),
             QStringList({"Установка настроек протоколирования: " + other, "",
                          "Установка настроек протоколирования: операция выполнилась успешно", "",
                          "Уровень детализации: " + other}));
    QCOMPARE(savedSetting(CS_LOGLEVEL), logLevelXml(1 - index));
    // The log of the write must show its begin, the sending, the result of the sending and its end
    // in this order.
    QString missing;
    QVERIFY2(inOrder(m_log.sinceMark(),
                     {"--- setLogLevelSettings() begin",
                      "[EXTCMD_POS_SET_SETTINGS(CS_LOGLEVEL)] >> Sending data: ",
                      "[EXTCMD_POS_SET_SETTINGS(CS_LOGLEVEL)] >> Data sending result: ",
                      "--- setLogLevelSettings() end"},
                     &missing),
             qPrintable(missing));
}

// Makes the application object and runs the test slots. The class with Q_OBJECT is defined in this
// source file, so the moc output has to be included after it; without that the slots' meta data
// would be missing at link time.
QTEST_MAIN(TestSettingsPages)
#include "tst_settingspages.moc"
