// Connecting through the fake POS: SSH login, port forward to kktsim, ping checks before requests.
#include "kktsimprocess.h"
#include "posfixture.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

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

private:
    void startConnect(QuorvanWindow &window);

    QTemporaryDir m_dir;
    PosFixture m_pos;
    KktSimProcess *m_sim = nullptr;
};

void TestWindowPos::initTestCase()
{
    Q_INIT_RESOURCE(quorvan);
    LogReader::configure(m_dir.path());
    // Trust on first use needs a known-hosts file of this run.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    if (!m_pos.load())
        QSKIP(qPrintable(m_pos.skipReason()));
    // The POS reports 127.0.0.2 as the KKT's PPP address; the forward ends there.
    m_sim = new KktSimProcess({"--quiet"}, QStringLiteral("127.0.0.2:6667"));
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorText()));
}

void TestWindowPos::init()
{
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
    QTRY_VERIFY_WITH_TIMEOUT(window.isKktConnected(), 20000);
    QVERIFY(window.sshTunnel().isTunnelActive());

    const QString host = m_pos.host();
    const QStringList lines
        = plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit"));
    QCOMPARE(lines.mid(0, 8),
             QStringList({host + " - подключение к кассе устанавливается (этап 1) ...",
                          host + " - подключение к кассе устанавливается (этап 2) ...",
                          host + " - подключение к кассе устанавливается (этап 3) ...",
                          "POS=>KKT - запрос статуса ...", "POS=>KKT - запрос статуса отправлен",
                          "KKT=>POS - статус получен", "POS=>KKT - заводской номер ККТ запрос ...",
                          "KKT=>POS - заводской номер ККТ получен"}));
    QVERIFY(lines.contains(QStringLiteral("  ККТ модель:          КТ-2Ф")));
    QCOMPARE(boxes.boxes().size(), 0);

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

    m_pos.setPing(1);
    auto *status = formWidget<QPlainTextEdit>(window, "kktGetStatusProtocol_PlainTextEdit");
    QTest::mouseClick(formWidget<QPushButton>(window, "kktRequestGetStatusPushButton"),
                      Qt::LeftButton);
    QCOMPARE(plainLines(status),
             QStringList({"POS=>KKT - запрос статуса ...",
                          "POS=>KKT - ошибка отправки запроса статуса: Ошибка "
                          "подключения c кассы на ККТ"}));
    // Nothing was sent, so no timeout follows.
    QTest::qWait(window.answerTimeout() + 300);
    QCOMPARE(boxes.boxes().size(), 0);
}

void TestWindowPos::pppLinkDown()
{
    m_pos.setPppPeer(QString());
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    startConnect(window);
    QCOMPARE(plainLines(formWidget<QPlainTextEdit>(window, "ConnectResultPlainTextEdit")),
             QStringList {m_pos.host() + " - подключение к кассе установить не удалось (ошибка)"});
    QVERIFY(!window.isKktConnected());
    QVERIFY(!window.sshTunnel().isTunnelActive());
}

QTEST_MAIN(TestWindowPos)
#include "tst_windowpos.moc"
