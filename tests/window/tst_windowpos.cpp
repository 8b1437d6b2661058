// Connecting through the fake POS: SSH login, port forward to kktsim, ping checks before requests.
#include "kktsimprocess.h"
#include "posfixture.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

// Drives a real QuorvanWindow against a fake POS and a simulated KKT, and judges it by the lines
// in its connection log, its message boxes, its tunnel state and the records of the POS.
// initTestCase() prepares what the tests share: a config directory with an accepted host key and a
// running simulator. init() clears the POS controls before each test, since some tests make the
// POS misbehave. Most tests go through startConnect(), which returns once the click is handled. A
// failed attempt has written its result by then, while a successful one still needs a wait. Tests
// that change XDG_CONFIG_HOME point it back to configDir().
class TestWindowPos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void connectThroughPos();
    void failedPingStopsTheRequest();
    void pppLinkDown();
    void hostKeyQuestion_data();
    void hostKeyQuestion();
    void acceptedKeyIsForThatPosOnly();
    void failureReasonShown_data();
    void failureReasonShown();

private:
    // Fills in the fixture's credentials, selects the POS as the connection and clicks the connect
    // button. A failed QVERIFY in here leaves only this helper, so the calling test goes on to its
    // own checks.
    void startConnect(QuorvanWindow &window);
    QString configDir() const { return m_dir.filePath(QStringLiteral("config")); }

    QTemporaryDir m_dir;
    PosFixture m_pos;
    // Owned by the class: made in initTestCase() and deleted in cleanupTestCase(). It stays null
    // when the run is skipped before the simulator is made, and deleting null does nothing.
    KktSimProcess *m_sim = nullptr;
};

void TestWindowPos::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves, so they are
    // registered here before any window is built.
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
    // The SSH client's known hosts of this run: the POS's key as if accepted once.
    qputenv("XDG_CONFIG_HOME", configDir().toUtf8());
    // A skip in initTestCase() skips the whole class, so no test has to check for the fake POS
    // again.
    if (!m_pos.load())
        QSKIP(qPrintable(m_pos.skipReason()));
    // Without this entry the window would ask about the host key, and the tests that expect no
    // message box would fail.
    QVERIFY(m_pos.writeKnownHosts(configDir()));
    // The POS reports 127.0.0.2 as the KKT's PPP address; the forward ends there.
    m_sim = new KktSimProcess({"--quiet"}, QStringLiteral("127.0.0.2:6667"));
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
}

void TestWindowPos::init()
{
    // Undoes setPing() and setPppPeer() of the test before, which would otherwise break the next
    // connection.
    m_pos.resetControls();
}

void TestWindowPos::cleanupTestCase()
{
    m_pos.resetControls();
    delete m_sim;
}

void TestWindowPos::startConnect(QuorvanWindow &window)
{
    formWidget<QLineEdit>(window, "posUser_LineEdit")->setText(m_pos.user());
    formWidget<QLineEdit>(window, "posPassword_LineEdit")->setText(m_pos.password());
    QString error;
    QVERIFY(window.selectConnection(QStringLiteral("pos:%1:%2").arg(m_pos.host(), m_pos.portText()),
                                    error));
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
}

void TestWindowPos::connectThroughPos()
{
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    startConnect(window);
    // The connection completes while events run, so the state is polled for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window.isKktConnected(), 20000);
    QVERIFY(window.sshTunnel().isTunnelActive());

    const QString host = m_pos.host();
    const QStringList lines
        = plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit"));
    // The first eight lines are fixed: three connection stages, then the status and serial number
    // exchanges. What follows describes the KKT and is checked by single lines.
    QCOMPARE(lines.mid(0, 8),
             QStringList({host + " - подключение к кассе устанавливается (этап 1) ...",
                          host + " - подключение к кассе устанавливается (этап 2) ...",
                          host + " - подключение к кассе устанавливается (этап 3) ...",
                          "POS=>KKT - запрос статуса ...", "POS=>KKT - запрос статуса отправлен",
                          "KKT=>POS - статус получен", "POS=>KKT - заводской номер ККТ запрос ...",
                          "KKT=>POS - заводской номер ККТ получен"}));
    // contains() on a string list compares whole lines, so the padding between label and value
    // counts too.
    QVERIFY(lines.contains(QStringLiteral("  ККТ модель:          КТ-2Ф")));
    QCOMPARE(boxes.boxes().size(), 0);

    // The same button disconnects when a connection is up. Both states are checked without a wait,
    // so the tunnel has to be down when the click returns.
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);
    QVERIFY(!window.isKktConnected());
    QVERIFY(!window.sshTunnel().isTunnelActive());
}

void TestWindowPos::failedPingStopsTheRequest()
{
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    startConnect(window);
    QTRY_VERIFY_WITH_TIMEOUT(window.isKktConnected(), 20000);

    // Set after connecting, because the connection makes requests of its own that have to get
    // through first.
    m_pos.setPing(1);
    auto *status = formWidget<QPlainTextEdit>(window, "kktGetStatusProtocol_PlainTextEdit");
    QTest::mouseClick(formWidget<QPushButton>(window, "kktRequestGetStatusPushButton"),
                      Qt::LeftButton);
    // The error stands in the protocol right after the click. There is no "отправлен" line, which
    // shows that the request was given up before sending.
    QCOMPARE(plainLines(status),
             QStringList({"POS=>KKT - запрос статуса ...",
                          "POS=>KKT - ошибка отправки запроса статуса: Ошибка "
                          "подключения c кассы на ККТ"}));
    // Nothing was sent, so no timeout follows.
    QTest::qWait(window.answerTimeout() + 300);
    // The wait above outlasts the answer timeout by 300 ms, so a timeout started by mistake would
    // have shown its box by now.
    QCOMPARE(boxes.boxes().size(), 0);
}

void TestWindowPos::pppLinkDown()
{
    // Has to come before the connection attempt, which then finds no PPP address of the KKT to
    // forward to.
    m_pos.setPppPeer(QString());
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    startConnect(window);
    QCOMPARE(plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit")),
             QStringList {m_pos.host() + " - подключение к кассе установить не удалось (ошибка)"});
    QVERIFY(!window.isKktConnected());
    QVERIFY(!window.sshTunnel().isTunnelActive());
}

void TestWindowPos::hostKeyQuestion_data()
{
    QTest::addColumn<bool>("changedKey");
    QTest::addColumn<int>("answer");
    QTest::newRow("new key accepted") << false << int(QMessageBox::Yes);
    QTest::newRow("new key refused") << false << int(QMessageBox::No);
    // The recorder would answer Yes here, so a question shown by mistake would let the connection
    // through and fail the test.
    QTest::newRow("changed key is not asked about") << true << int(QMessageBox::Yes);
}

// Runs one connection attempt with its own config directory, then checks the question, the log,
// the known_hosts file and the window. The accepted row returns early, and the code after that
// return serves the two refusing rows.
void TestWindowPos::hostKeyQuestion()
{
    QFETCH(bool, changedKey);
    QFETCH(int, answer);
    // An empty config directory makes the key unknown. For the changed key, an entry that does not
    // match the offered key is written into it first.
    QTemporaryDir config;
    if (changedKey)
        QVERIFY(m_pos.writeKnownHosts(config.path(), true));
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // Later the command log must be empty, so commands of earlier tests are dropped here.
    m_pos.clearRecords();
    LogReader log;
    log.mark();

    MessageBoxRecorder boxes;
    // The question comes up inside the click of startConnect(), so the reply must be ready before
    // it.
    boxes.setReply(QMessageBox::StandardButton(answer));
    QuorvanWindow window;
    startConnect(window);
    // False and Yes give true, false and No give false, true and Yes give false: a changed key is
    // refused whatever the reply would be.
    const bool accepted = !changedKey && answer == QMessageBox::Yes;
    if (accepted)
        QTRY_VERIFY_WITH_TIMEOUT(window.isKktConnected(), 20000);
    // Restored ahead of the checks below, because a failed check returns at once and would leave
    // later tests with a directory that is deleted on return.
    qputenv("XDG_CONFIG_HOME", configDir().toUtf8());

    const QString fingerprint = m_pos.hostKeyFingerprint();
    if (changedKey) {
        QCOMPARE(boxes.boxes().size(), 0);
    } else {
        QCOMPARE(boxes.boxes().size(), 1);
        const MessageBoxRecorder::Box box = boxes.boxes().first();
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY2(box.text.contains(fingerprint), qPrintable(box.text));
        QVERIFY(log.sinceMark().contains(
            QStringLiteral("POS host key %1 %2 by the operator")
                .arg(fingerprint,
                     accepted ? QStringLiteral("accepted") : QStringLiteral("refused"))));
    }
    const QFileInfo knownHosts(config.filePath(QStringLiteral("quorvan/known_hosts")));
    if (accepted) {
        QFile file(knownHosts.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The comparison covers the whole file, so accepting must write this one entry and nothing
        // else.
        QCOMPARE(QString::fromLatin1(file.readAll()).trimmed(), m_pos.knownHostsEntry());
        return;
    }

    // Refused: the attempt ends without logging in, the reason under the generic line.
    const QStringList lines
        = plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit"));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], m_pos.host() + " - подключение к кассе установить не удалось (ошибка)");
    QVERIFY2(lines[1].contains(fingerprint), qPrintable(lines[1]));
    if (changedKey)
        QVERIFY2(lines[1].contains(QStringLiteral("has changed")), qPrintable(lines[1]));
    else
        QCOMPARE(lines[1], QStringLiteral("Ключ кассы не принят: ") + fingerprint);
    // The POS ran no command, so the attempt ended before a session could be used.
    QVERIFY(m_pos.commandLog().isEmpty());
    // Refusing a new key must not create the file. With a changed key it exists because the test
    // wrote it.
    QCOMPARE(knownHosts.exists(), changedKey);
    QVERIFY(!window.sshTunnel().isTunnelActive());
    QVERIFY(!window.isKktConnected());
}

// Connects one window to the same POS under two ports. The first key question is answered Yes and
// the second No, so a connection over the relay would mean that the acceptance had been carried
// over.
void TestWindowPos::acceptedKeyIsForThatPosOnly()
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // A second address of the same POS (a relay on another port): the key it offers is the
    // one accepted for the first, but no one has accepted it for this address.
    QTcpServer relay;
    // No port is given, so the system picks a free one, which serverPort() reports later.
    QVERIFY(relay.listen(QHostAddress::LocalHost));
    // Each accepted connection gets an outgoing socket to the real POS, and bytes are copied both
    // ways. The outgoing socket is a child of the incoming one, which belongs to the server, so
    // all of them go when the relay does.
    connect(&relay, &QTcpServer::newConnection, &relay, [this, &relay] {
        QTcpSocket *inner = relay.nextPendingConnection();
        auto *outer = new QTcpSocket(inner);
        connect(inner, &QTcpSocket::readyRead, outer, [=] { outer->write(inner->readAll()); });
        connect(outer, &QTcpSocket::readyRead, inner, [=] { inner->write(outer->readAll()); });
        // Closing either side closes the other. disconnectFromHost() first sends what is still
        // waiting to be written, so the last bytes are not cut off.
        connect(inner, &QTcpSocket::disconnected, outer, &QTcpSocket::disconnectFromHost);
        connect(outer, &QTcpSocket::disconnected, inner, &QTcpSocket::disconnectFromHost);
        // Called after the signals are connected, so that no data or disconnect is missed.
        outer->connectToHost(m_pos.host(), quint16(m_pos.portText().toUInt()));
    });

    MessageBoxRecorder boxes;
    QuorvanWindow window;
    formWidget<QLineEdit>(window, "posUser_LineEdit")->setText(m_pos.user());
    formWidget<QLineEdit>(window, "posPassword_LineEdit")->setText(m_pos.password());
    auto *connectButton = formWidget<QPushButton>(window, "ConnectPushButton");
    // Keeps using the same window, whose user and password are already filled in. A failed QVERIFY
    // here leaves the lambda, not the test.
    const auto connectTo = [&](quint16 port) {
        QString error;
        QVERIFY(window.selectConnection(QStringLiteral("pos:%1:%2").arg(m_pos.host()).arg(port),
                                        error));
        QTest::mouseClick(connectButton, Qt::LeftButton);
    };
    // Accepted for the POS's own address.
    boxes.setReply(QMessageBox::Yes);
    connectTo(quint16(m_pos.portText().toUInt()));
    QTRY_VERIFY_WITH_TIMEOUT(window.isKktConnected(), 20000);
    // Disconnects, so that the next click on this button starts a new attempt instead of ending
    // this one.
    QTest::mouseClick(connectButton, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    // Asked about again, and refused, for the relay's.
    boxes.setReply(QMessageBox::No);
    // The relay works in this same thread, so it can pass the key on only while the attempt inside
    // the click keeps events running.
    connectTo(relay.serverPort());
    qputenv("XDG_CONFIG_HOME", configDir().toUtf8());
    QCOMPARE(boxes.boxes().size(), 2);
    // The question has to name the port, which is what tells the two addresses apart here.
    QVERIFY2(boxes.boxes().last().text.contains(QString::number(relay.serverPort())),
             qPrintable(boxes.boxes().last().text));
    QVERIFY(!window.isKktConnected());
    QVERIFY(!window.sshTunnel().isTunnelActive());
}

void TestWindowPos::failureReasonShown_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("reason");

    // An empty user, password or port stands for the fixture's valid value, so each row spoils a
    // single input.
    QTest::newRow("wrong password") << ""
                                    << "not the password"
                                    << ""
                                    << "Permission denied";
    // "free" is replaced in the test by a port number on which nothing listens.
    QTest::newRow("nothing listening") << ""
                                       << ""
                                       << "free"
                                       << "Connection refused";
    QTest::newRow("port above 65535")
        << ""
        << ""
        << "70000"
        << "Недопустимый TCP порт кассы: \"70000\" (допустимо 1-65535)";
    QTest::newRow("user with a blank") << "a b"
                                       << ""
                                       << ""
                                       << "Недопустимый пользователь кассы: \"a b\"";
}

// Fills the fields directly instead of calling selectConnection(), which refuses a bad port by
// itself. That way the checks made by the connect button are the ones under test.
void TestWindowPos::failureReasonShown()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, port);
    QFETCH(QString, reason);
    // The probe gets a port from the system and closes at the end of this block, which leaves the
    // number with no listener.
    if (port == QLatin1String("free")) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = QString::number(probe.serverPort());
    }
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    // setChecked() does not emit clicked(), so the mode change is also made by a direct call.
    formWidget<QRadioButton>(window, "kktConnectionModePPP_RadioButton")->setChecked(true);
    window.connectTypeChange();
    formWidget<QLineEdit>(window, "posIPAddress_LineEdit")->setText(m_pos.host());
    // setText() is not held back by a validator, so "70000" reaches the field although it could
    // not be typed.
    formWidget<QLineEdit>(window, "posTCPport_LineEdit")
        ->setText(port.isEmpty() ? m_pos.portText() : port);
    formWidget<QLineEdit>(window, "posUser_LineEdit")
        ->setText(user.isEmpty() ? m_pos.user() : user);
    formWidget<QLineEdit>(window, "posPassword_LineEdit")
        ->setText(password.isEmpty() ? m_pos.password() : password);
    QTest::mouseClick(formWidget<QPushButton>(window, "ConnectPushButton"), Qt::LeftButton);

    const QStringList lines
        = plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit"));
    // The generic failure line comes first and the reason second, with no message box.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], m_pos.host() + " - подключение к кассе установить не удалось (ошибка)");
    QVERIFY2(lines[1].contains(reason), qPrintable(lines[1]));
    QCOMPARE(boxes.boxes().size(), 0);
    QVERIFY(!window.sshTunnel().isTunnelActive());
}

QTEST_MAIN(TestWindowPos)
#include "tst_windowpos.moc"
