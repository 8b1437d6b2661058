// The network, proxy, printer, header, KKT and customer display settings pages, the cash drawer
// and the customer display text, against kktsim.
#include "csettings.h"
#include "kktsimprocess.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"
#include "zebarmresponse.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace ofdfnarm;

namespace {

using Settings = QMap<int, QString>; // kind -> record XML of the register's state

const QString kInjectedError = QStringLiteral("(7 - KKT) Ошибка ККТ 7 (задана симулятором)");
constexpr int kAnswerWaitMs = 20000;

template <class Record> QString recordXml(const Record &record)
{
    return QString::fromUtf8(record.toByteArray());
}

CNetworkSettings network(int type, const QStringList &addresses)
{
    CNetworkSettings record;
    record.m_type = type;
    record.m_ip = addresses.value(0);
    record.m_mask = addresses.value(1);
    record.m_gate = addresses.value(2);
    record.m_dns1 = addresses.value(3);
    record.m_dns2 = addresses.value(4);
    return record;
}

CProxySettings proxy(int type, const QString &host, quint16 port, const QString &user = QString(),
                     const QString &password = QString())
{
    CProxySettings record;
    record.m_type = type;
    record.m_hostName = host;
    record.m_port = port;
    record.m_user = user;
    record.m_password = password;
    return record;
}

QByteArray settingsAnswer(quint32 code, int kind)
{
    ZebArmResponse response;
    response.setCommandCode(code);
    response.setBody(QStringLiteral("<Settings><CurrentSettings>%1</CurrentSettings></Settings>")
                         .arg(kind)
                         .toUtf8());
    return response.toByteArray();
}

} // namespace

class TestSettingsPages : public QObject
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
    void sendFailureOnItsPage_data();
    void sendFailureOnItsPage();
    void unsupportedKind_data();
    void unsupportedKind();
    void cashDrawer();
    void customerDisplayText();
    void displayTypeWithoutItem();

private:
    // With faults the connect sequence ends at the refused settings read; the window is then
    // switched to connected by hand.
    void startAndConnect(const Settings &settings = Settings(),
                         const QStringList &faults = QStringList());
    void click(const char *button);
    void clickAndWait(const char *button);
    QStringList lines(const char *area) const;
    QJsonObject savedState() const;
    QString savedSetting(int kind) const
    {
        return savedState().value("settings").toObject().value(QString::number(kind)).toString();
    }
    // Nothing of the page reached the transport since the mark.
    void verifyNothingSent(const QString &logTag);

    QTemporaryDir m_dir;
    LogReader m_log;
    KktSimProcess *m_sim = nullptr;
    QuorvanWindow *m_window = nullptr;
    MessageBoxRecorder *m_boxes = nullptr;
};

void TestSettingsPages::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
}

void TestSettingsPages::startAndConnect(const Settings &settings, const QStringList &faults)
{
    QFile base(QFINDTESTDATA("data/fiscal_state.json"));
    QVERIFY(base.open(QIODevice::ReadOnly));
    QJsonObject state = QJsonDocument::fromJson(base.readAll()).object();
    QJsonObject records;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        records[QString::number(it.key())] = it.value();
    state["settings"] = records;
    QFile file(m_dir.filePath(QStringLiteral("kkt.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(state).toJson());
    file.close();

    QStringList arguments = {"--state", file.fileName(), "--quiet"};
    for (const QString &fault : faults)
        arguments << "--fault" << fault;
    m_sim = new KktSimProcess(arguments);
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
    m_boxes = new MessageBoxRecorder;
    m_window = new QuorvanWindow;
    QString error;
    QVERIFY(m_window->selectConnection(
        QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port()), error));
    click("ConnectPushButton");
    if (faults.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isKktConnected(), kAnswerWaitMs);
        return;
    }
    // The status answer came, the factory number was refused: go on as if connected.
    QTRY_VERIFY_WITH_TIMEOUT(formWidget<QPlainTextEdit>(*m_window, "ConnectResultPlainTextEdit")
                                 ->toPlainText()
                                 .contains(QStringLiteral("Ошибка ККТ: code=7")),
                             kAnswerWaitMs);
    m_window->kktSetConnected();
    m_boxes->clear();
}

void TestSettingsPages::cleanup()
{
    delete m_window;
    delete m_boxes;
    delete m_sim;
    m_window = nullptr;
    m_boxes = nullptr;
    m_sim = nullptr;
}

void TestSettingsPages::click(const char *button)
{
    QTest::mouseClick(formWidget<QPushButton>(*m_window, button), Qt::LeftButton);
}

void TestSettingsPages::clickAndWait(const char *button)
{
    click(button);
    QVERIFY2(!m_window->isResponseProcessed(), "nothing was sent");
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isResponseProcessed(), kAnswerWaitMs);
}

QStringList TestSettingsPages::lines(const char *area) const
{
    return plainLines(formWidget<QPlainTextEdit>(*m_window, area));
}

QJsonObject TestSettingsPages::savedState() const
{
    QFile file(m_dir.filePath(QStringLiteral("kkt.json")));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

void TestSettingsPages::verifyNothingSent(const QString &logTag)
{
    QVERIFY(m_window->isResponseProcessed());
    QVERIFY(!m_log.sinceMark().contains(QStringLiteral("[%1] >> Send data").arg(logTag)));
}

void TestSettingsPages::readAndWriteBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("getButton");
    QTest::addColumn<QString>("setButton");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QStringList>("readLines");
    QTest::addColumn<QStringList>("writeLines");

    const QStringList staticAddresses
        = {"IP адрес: 10.0.0.5", "маска подсети: 255.0.0.0", "шлюз по умолчанию: 10.0.0.1",
           "IP адрес DNS сервера 1: 10.0.0.2", "IP адрес DNS сервера 2: "};
    QTest::newRow("network, static, DNS 2 empty")
        << int(CS_NETWORK)
        << recordXml(network(0, {"10.0.0.5", "255.0.0.0", "10.0.0.1", "10.0.0.2", ""}))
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
    QTest::newRow("network, DHCP")
        << int(CS_NETWORK) << recordXml(network(1, {})) << "NetworkGetB"
        << "NetworkSetB"
        << "NetworkResultTE"
        << QStringList {"Чтение параметров настройки IP адреса: операция выполняется...", "",
                        "Чтение параметров настройки IP адреса: операция выполнена успешно", "",
                        "Способ настройки IP адреса: DHCP"}
        << QStringList {"Установка параметров настройки IP адреса: операция выполняется...", "",
                        "Установка параметров настройки IP адреса: операция выполнена успешно", "",
                        "Способ настройки IP адреса: DHCP"};
    QTest::newRow("proxy, HTTP with credentials")
        << int(CS_PROXY) << recordXml(proxy(3, "proxy.local", 3128, "ivan", "S3cr#t"))
        << "ProxyGetB"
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
    QTest::newRow("proxy, SOCKS5 without credentials")
        << int(CS_PROXY) << recordXml(proxy(1, "10.1.1.1", 1080)) << "ProxyGetB"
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
        << int(CS_PROXY) << recordXml(proxy(2, "", 0)) << "ProxyGetB"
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
    CPrinterSettings printer;
    printer.m_paperWidth = 32;
    printer.m_compactPrint = true;
    printer.m_narrowWidth = true;
    QTest::newRow("printer, dense print on narrow tape")
        << int(CS_PRINTER) << recordXml(printer) << "PrinterGetB"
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
    CCDSettings display;
    display.m_cdType = 1;
    display.m_useCD = true;
    QTest::newRow("customer display LD-202 in use")
        << int(CS_CD) << recordXml(display) << "CDGetB"
        << "CDSetB"
        << "CDResultTE"
        << QStringList {"Получение параметров дисплея покупателя...", "",
                        "* Чтение параметров дисплея покупателя успешно *"}
        << QStringList {"Установка параметров дисплея покупателя...", "",
                        "* Установка параметров дисплея покупателя успешна *"};
    CKKTSettings kkt;
    kkt.m_kktFactoryNumber = QStringLiteral("0010312345678901");
    QTest::newRow("KKT factory number")
        << int(CS_KKT) << recordXml(kkt) << "kktGetSettingsFactoryNum_pushButton"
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

    startAndConnect({{kind, record}});
    clickAndWait(qPrintable(getButton));
    QCOMPARE(lines(qPrintable(area)), readLines);
    if (setButton.isEmpty())
        return;
    clickAndWait(qPrintable(setButton));
    QCOMPARE(lines(qPrintable(area)), writeLines);
    QCOMPARE(savedSetting(kind), record);
    QCOMPARE(m_boxes->boxes().size(), 0);
}

void TestSettingsPages::addressValidator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("acceptable");
    QTest::newRow("octet above 255") << "256.1.1.1" << false;
    QTest::newRow("three octets") << "1.2.3" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("all zero") << "0.0.0.0" << true;
    QTest::newRow("all 255") << "255.255.255.255" << true;
    QTest::newRow("leading zeros") << "001.02.3.004" << true;
}

void TestSettingsPages::addressValidator()
{
    QFETCH(QString, text);
    QFETCH(bool, acceptable);
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    for (const char *name :
         {"NetworkIPLE", "NetworkMaskLE", "NetworkGateLE", "NetworkDNS1LE", "NetworkDNS2LE"}) {
        const QValidator *validator = formWidget<QLineEdit>(window, name)->validator();
        QVERIFY(validator);
        QString input = text;
        int position = 0;
        QCOMPARE(validator->validate(input, position) == QValidator::Acceptable, acceptable);
    }
}

void TestSettingsPages::staticNetworkWrite_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("refusals"); // empty: sent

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
    QStringList badIpAndDns1 = good;
    badIpAndDns1[0] = "1.2.3";
    badIpAndDns1[3] = "300.0.0.1";
    QTest::newRow("bad IP and bad DNS 1: two lines, IP first")
        << badIpAndDns1
        << QStringList {"Некорректно заполнено поле 'IP адрес'",
                        "Некорректно заполнено поле 'DNS 1'"};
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
    formWidget<QComboBox>(*m_window, "NetworkTypeCB")->setCurrentIndex(1);
    const char *edits[]
        = {"NetworkIPLE", "NetworkMaskLE", "NetworkGateLE", "NetworkDNS1LE", "NetworkDNS2LE"};
    for (int i = 0; i < 5; ++i) {
        QVERIFY(formWidget<QLineEdit>(*m_window, edits[i])->isEnabled());
        formWidget<QLineEdit>(*m_window, edits[i])->setText(addresses[i]);
    }

    const QString progress
        = QStringLiteral("Установка параметров настройки IP адреса: операция выполняется...");
    m_log.mark();
    if (!refusals.isEmpty()) {
        click("NetworkSetB");
        QCOMPARE(lines("NetworkResultTE"), QStringList {progress} + refusals);
        verifyNothingSent(QStringLiteral("setnetsettings"));
        return;
    }
    clickAndWait("NetworkSetB");
    QCOMPARE(savedSetting(CS_NETWORK), recordXml(network(0, addresses)));
    QCOMPARE(
        lines("NetworkResultTE").mid(0, 4),
        QStringList({progress, "",
                     "Установка параметров настройки IP адреса: операция выполнена успешно", ""}));

    // DHCP empties and disables the address edits; a read of static settings fills them again.
    formWidget<QComboBox>(*m_window, "NetworkTypeCB")->setCurrentIndex(0);
    for (const char *name : edits) {
        QVERIFY(!formWidget<QLineEdit>(*m_window, name)->isEnabled());
        QCOMPARE(formWidget<QLineEdit>(*m_window, name)->text(), QString());
    }
    clickAndWait("NetworkGetB");
    for (int i = 0; i < 5; ++i) {
        QVERIFY(formWidget<QLineEdit>(*m_window, edits[i])->isEnabled());
        QCOMPARE(formWidget<QLineEdit>(*m_window, edits[i])->text(), addresses[i]);
    }
}

void TestSettingsPages::proxyWrite_data()
{
    QTest::addColumn<int>("typeIndex");
    QTest::addColumn<QString>("port");
    QTest::addColumn<bool>("authentication");
    QTest::addColumn<QString>("refusal"); // empty: sent
    QTest::addColumn<QString>("record");

    const QString portLine = QStringLiteral("Некорректно заполнено поле 'Порт'");
    QTest::newRow("port 70000 is refused, not cut to 4464")
        << 1 << "70000" << false << portLine << "";
    QTest::newRow("port 0 is refused") << 2 << "0" << false << portLine << "";
    QTest::newRow("port that is not a number is refused") << 1 << "31x" << false << portLine << "";
    QTest::newRow("port 65535") << 2 << "65535" << false << "" << recordXml(proxy(1, "gw", 65535));
    QTest::newRow("HTTP without authentication sends no credentials")
        << 1 << "8080" << false << "" << recordXml(proxy(3, "gw", 8080));
    QTest::newRow("HTTP with authentication")
        << 1 << "8080" << true << "" << recordXml(proxy(3, "gw", 8080, "u", "p"));
    QTest::newRow("no proxy sends nothing of the edits")
        << 0 << "70000" << true << "" << recordXml(proxy(2, "", 0));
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
    QCOMPARE(user->isEnabled(), authentication);
    QCOMPARE(password->isEnabled(), authentication);
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    m_log.mark();
    if (!refusal.isEmpty()) {
        click("ProxySetB");
        QCOMPARE(lines("ProxyResultTE"), QStringList({"Отправка параметров прокси...", refusal}));
        verifyNothingSent(QStringLiteral("setproxy"));
        return;
    }
    clickAndWait("ProxySetB");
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
    m_log.mark();
    clickAndWait("ProxySetB");
    formWidget<QLineEdit>(*m_window, "ProxyPasswordLE")->clear();
    clickAndWait("ProxyGetB");

    // The password went to the register and came back, but only the mask was ever shown.
    QCOMPARE(formWidget<QLineEdit>(*m_window, "ProxyPasswordLE")->text(), secret);
    QVERIFY(lines("ProxyResultTE").contains(QStringLiteral("Пароль: ********")));
    const QString log = m_log.sinceMark();
    QVERIFY(log.contains(QStringLiteral("[setproxy] >> Send data: ")));
    QVERIFY(log.contains(QStringLiteral("[setSettings] >> setSettings data: ")));
    QVERIFY(log.contains(QStringLiteral("processKKTResponse_GetSettings data: ")));
    QVERIFY(log.contains(QStringLiteral("<Password>********</Password>")));
    QVERIFY(!log.contains(secret));
    QVERIFY(!log.contains(QString::fromLatin1(secret.toUtf8().toHex())));
    for (const QPlainTextEdit *area : m_window->findChildren<QPlainTextEdit *>())
        QVERIFY2(!area->toPlainText().contains(secret), qPrintable(area->objectName()));
}

void TestSettingsPages::printerWidthKeptInEightBits_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<int>("sent");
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
    clickAndWait("PrinterSetB");
    CPrinterSettings printer;
    printer.m_paperWidth = quint8(sent);
    QCOMPARE(savedSetting(CS_PRINTER), recordXml(printer));
    QVERIFY(
        lines("PrinterResultTE").contains(QStringLiteral("Ширина бумаги: %1 символов").arg(sent)));
}

void TestSettingsPages::headerLines()
{
    startAndConnect();
    const char *edits[]
        = {"HeaderString1LE", "HeaderString2LE", "HeaderString3LE", "HeaderString4LE"};
    const QStringList texts = {"ООО Ромашка", "", " ", "ИНН 7700000000"};
    for (int i = 0; i < 4; ++i)
        formWidget<QLineEdit>(*m_window, edits[i])->setText(texts[i]);
    clickAndWait("HeaderSetPB");
    CPrinterHeaderSettings header;
    header.m_cliche = QStringLiteral("ООО Ромашка\n \nИНН 7700000000");
    QCOMPARE(savedSetting(CS_PRINTER_HEADER), recordXml(header));
    QCOMPARE(lines("HeaderResultTE"),
             QStringList({"Программирование заголовка...", "", "* Установка заголовка успешна *",
                          "Клише:", "ООО Ромашка", " ", "ИНН 7700000000"}));

    // The read shows the header but leaves the edits as they are.
    formWidget<QLineEdit>(*m_window, edits[0])->setText(QStringLiteral("draft"));
    clickAndWait("HeaderGetPB");
    QCOMPARE(lines("HeaderResultTE"),
             QStringList({"Получение текущего заголовка...", "", "* Чтение заголовка успешно *",
                          "Клише:", "ООО Ромашка", " ", "ИНН 7700000000"}));
    QCOMPARE(formWidget<QLineEdit>(*m_window, edits[0])->text(), QStringLiteral("draft"));
    QCOMPARE(formWidget<QLineEdit>(*m_window, edits[1])->text(), QString());
}

void TestSettingsPages::errorAnswerOnItsPage_data()
{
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
    startAndConnect({}, {"error:32:7", "error:34:7", "error:52:7", "error:48:7"});

    clickAndWait(qPrintable(button));
    QCOMPARE(lines(qPrintable(area)), QStringList({progress, "", header, kInjectedError}));
    QCOMPARE(m_boxes->texts(), QStringList {kInjectedError});
    QVERIFY(!lines("ProxyResultTE")
                 .contains(QStringLiteral("* Чтения данного параметра не поддерживается *")));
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
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    m_boxes = new MessageBoxRecorder;
    m_window = new QuorvanWindow;
    QString error;
    QVERIFY(m_window->selectConnection(QStringLiteral("tcp:127.0.0.1:%1").arg(port), error));
    m_window->kktSetConnected();
    click(qPrintable(button));
    const QStringList shown = lines(qPrintable(area));
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], progress);
    QVERIFY2(shown[1].startsWith(failure + QStringLiteral("Ошибка подключения (127.0.0.1:")),
             qPrintable(shown[1]));
}

void TestSettingsPages::unsupportedKind_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");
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
    QCOMPARE(lines("ProxyResultTE"),
             QStringList({"", "* Чтения данного параметра не поддерживается *"}));
    QCOMPARE(m_boxes->boxes().size(), 0);
}

void TestSettingsPages::cashDrawer()
{
    startAndConnect();
    m_log.mark();
    clickAndWait("CashDrawerStatusB");
    QCOMPARE(lines("CashDrawerResult"),
             QStringList({"Получение статуса денежного ящика...", "",
                          "* Статус денежного ящика: закрыт *"}));
    QVERIFY(m_log.sinceMark().contains(QStringLiteral("[cashdrawerstatus] >> respdata: ")));

    clickAndWait("CashDrawerOpenB");
    QCOMPARE(
        lines("CashDrawerResult"),
        QStringList({"Открытие денежного ящика...", "", "* Открытие денежного ящика завершено *"}));
    // kktsim keeps the drawer open for three seconds after the opening.
    clickAndWait("CashDrawerStatusB");
    QCOMPARE(lines("CashDrawerResult"),
             QStringList({"Получение статуса денежного ящика...", "",
                          "* Статус денежного ящика: открыт *"}));
    QCOMPARE(m_boxes->boxes().size(), 0);
}

void TestSettingsPages::customerDisplayText()
{
    startAndConnect();
    m_log.mark();
    clickAndWait("CustomerDisplayRunB");
    QCOMPARE(lines("CustomerDisplayResultTE"),
             QStringList({"Вывод текста на дисплей покупателя...", "",
                          "* Вывода текста на дисплей покупателя произведен успешно *"}));
    const QString text = savedState().value("displayText").toString();
    QCOMPARE(text, QStringLiteral("Строка             1Строка             2"));
    QCOMPARE(text.size(), 40);
    QVERIFY(m_log.sinceMark().contains(QStringLiteral("[CustomerDisplayResponse] >> SO data: ")));
}

// A display type that no item shows is not written back as -1.
void TestSettingsPages::displayTypeWithoutItem()
{
    CCDSettings display;
    display.m_cdType = 5;
    display.m_useCD = true;
    startAndConnect({{CS_CD, recordXml(display)}});
    clickAndWait("CDGetB");
    QCOMPARE(formWidget<QComboBox>(*m_window, "CDTypeCB")->currentIndex(), -1);
    QVERIFY(formWidget<QCheckBox>(*m_window, "CDSettingsUseCB")->isChecked());

    m_log.mark();
    click("CDSetB");
    QCOMPARE(lines("CDResultTE"),
             QStringList({"Установка параметров дисплея покупателя...",
                          "Некорректно заполнено поле 'Тип дисплея покупателя'"}));
    verifyNothingSent(QStringLiteral("setCDsettings"));
    QCOMPARE(savedSetting(CS_CD), recordXml(display));
}

QTEST_MAIN(TestSettingsPages)
#include "tst_settingspages.moc"
