// The whole monitoring chain on loopback: quorvan-cli writes the textfile, the Debian
// node_exporter's textfile collector serves it, and a Prometheus server scrapes it with the
// package's alert rules. The FN-expiry alert fires for the register whose FN ends in 10 days
// and for no other.
#include "clirun.h"
#include "kktsimprocess.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Listening on port 0 makes the system pick an unused port. The server closes as the function
// returns, so that a daemon can then listen there. Returns 0 if no port could be opened.
quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // The count written is compared with the length in UTF-8 bytes, not characters, so a short
    // write is reported as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(text.toUtf8()) == text.toUtf8().size();
}

// value["a"]["b"]... of a JSON answer; a number picks an array element.
QJsonValue at(QJsonValue value, const QVariantList &path)
{
    // A missing key or index gives an undefined value, and further steps on it stay undefined. An
    // answer from a server that is not ready therefore ends as an empty array or string, not an
    // error.
    for (const QVariant &key : path)
        value = key.type() == QVariant::Int ? value.toArray().at(key.toInt())
                                            : value.toObject().value(key.toString());
    return value;
}

} // namespace

// All the setup is in initTestCase, so the single test only asks Prometheus over HTTP and waits
// for the result.
class TestFleetMonitoring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void fnExpiryAlertFiresForTheRightRegister();

private:
    QJsonObject getJson(const QString &path);
    bool startDaemon(QProcess *process, const QString &program, const QStringList &arguments);

    // Declared before the processes and so destroyed after them: the directory with their
    // configuration and data outlives them.
    QTemporaryDir m_dir;
    QNetworkAccessManager m_network;
    std::vector<std::unique_ptr<KktSimProcess>> m_sims;
    QProcess m_exporter;
    QProcess m_prometheus;
    quint16 m_prometheusPort = 0;
    QString m_fleet;
};

// Looks the program up in PATH and reports failure when it is missing, so the test fails instead
// of being skipped. Success means only that the process was launched, not that it already answers
// requests.
bool TestFleetMonitoring::startDaemon(QProcess *process, const QString &program,
                                      const QStringList &arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        qWarning("%s is missing: scripts/test installs it", qPrintable(program));
        return false;
    }
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(path, arguments);
    return process->waitForStarted(30000);
}

// Makes the asynchronous request synchronous by running a local event loop until the reply
// finishes or 10 seconds have passed. A timeout, a refused connection or an answer that is not a
// JSON object all give an empty object, so callers can simply ask again.
QJsonObject TestFleetMonitoring::getJson(const QString &path)
{
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_prometheusPort).arg(path)));
    QNetworkReply *reply = m_network.get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
    // Ends a request that ran into the timeout; a reply that has already finished is not affected.
    reply->abort();
    reply->deleteLater();
    return QJsonDocument::fromJson(body).object();
}

void TestFleetMonitoring::initTestCase()
{
    // Keeps a proxy configured on the machine from catching the requests to the loopback address.
    m_network.setProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_dir.isValid());
    const QDateTime now = QDateTime::currentDateTime();
    QStringList lines;
    // Only 10 lies inside the alert's 30 days. 45 is outside but fairly near, and 400 is far off,
    // so a wrong threshold or a mixed-up register would show.
    for (int days : {10, 45, 400}) {
        const QString name = QStringLiteral("in-%1-days").arg(days);
        const QString state = m_dir.filePath(name + ".json");
        QString error;
        QVERIFY2(makeSimState(state,
                              [&](QJsonObject &json) {
                                  json["fnExpiration"]
                                      = now.addDays(days).toString(Qt::ISODateWithMs);
                              },
                              &error),
                 qPrintable(error));
        m_sims.emplace_back(new KktSimProcess({"--quiet", "--state", state}));
        QVERIFY2(m_sims.back()->start(), qPrintable(m_sims.back()->errorText()));
        // Gives lines such as "tcp:<host>:<port> name=in-10-days shop=10". The name and shop come
        // back later as labels of the alert.
        lines << QStringLiteral("tcp:%1:%2 name=%3 shop=%4")
                     .arg(m_sims.back()->host())
                     .arg(m_sims.back()->port())
                     .arg(name)
                     .arg(days);
    }
    m_fleet = m_dir.filePath("fleet.conf");
    QVERIFY(writeText(m_fleet, lines.join('\n') + '\n'));

    const QString textfiles = m_dir.filePath("textfile");
    QVERIFY(QDir().mkpath(textfiles));
    // The textfile is written before the exporter starts, so it is there from the first scrape on.
    const CliRun run = runCli({"fleet", m_fleet, "--quiet", "--prometheus",
                               textfiles + "/quorvan-fleet.prom"});
    // The expected exit code for this fleet is 1, not 0, and the textfile must still have been
    // written.
    QVERIFY2(run.exitCode == 1, qPrintable(run.describe()));

    const quint16 exporterPort = freePort();
    QVERIFY(startDaemon(&m_exporter, "prometheus-node-exporter",
                        {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(exporterPort),
                         "--collector.disable-defaults", "--collector.textfile",
                         "--collector.textfile.directory=" + textfiles}));

    // The package's rules, with every for: shortened so that the alert fires within seconds.
    QFile rules(QStringLiteral(QUORVAN_SOURCE_DIR "/packaging/prometheus/quorvan-fleet.rules.yml"));
    QVERIFY(rules.open(QIODevice::ReadOnly));
    QString rulesText = QString::fromUtf8(rules.readAll());
    // Stops at once if the rule has been renamed; otherwise the test would wait its full 90
    // seconds for an alert that cannot come.
    QVERIFY(rulesText.contains("alert: QuorvanFnExpiresIn30Days"));
    rulesText.replace(QRegularExpression(QStringLiteral("for: \\S+")), QStringLiteral("for: 0s"));
    QVERIFY(writeText(m_dir.filePath("rules.yml"), rulesText));
    // Scraping and evaluating every second, in place of the default minute, keeps the wait for the
    // alert short.
    QVERIFY(writeText(m_dir.filePath("prometheus.yml"),
                      QStringLiteral("global:\n"
                                     "  scrape_interval: 1s\n"
                                     "  evaluation_interval: 1s\n"
                                     "rule_files:\n"
                                     "  - %1\n"
                                     "scrape_configs:\n"
                                     "  - job_name: node\n"
                                     "    static_configs:\n"
                                     "      - targets: ['127.0.0.1:%2']\n")
                          .arg(m_dir.filePath("rules.yml"))
                          .arg(exporterPort)));
    m_prometheusPort = freePort();
    QVERIFY(startDaemon(&m_prometheus, "prometheus",
                        {"--config.file=" + m_dir.filePath("prometheus.yml"),
                         "--storage.tsdb.path=" + m_dir.filePath("data"),
                         QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_prometheusPort)}));
}

// Prometheus is stopped before the exporter it scrapes. Each gets 30 seconds to end by itself
// before it is killed, and a process that never started is passed over.
void TestFleetMonitoring::cleanupTestCase()
{
    for (QProcess *process : {&m_prometheus, &m_exporter}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(30000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

void TestFleetMonitoring::fnExpiryAlertFiresForTheRightRegister()
{
    // Firing once Prometheus has scraped node_exporter and evaluated the rules.
    const auto firing = [this] {
        QStringList names;
        const QJsonArray alerts = at(getJson("/api/v1/alerts"), {"data", "alerts"}).toArray();
        for (const QJsonValue &alert : alerts) {
            // The API also lists alerts that are still pending, so the state is checked along with
            // the name.
            if (at(alert, {"labels", "alertname"}).toString() == "QuorvanFnExpiresIn30Days"
                && at(alert, {"state"}).toString() == "firing")
                names << at(alert, {"labels", "name"}).toString();
        }
        return names;
    };
    // Polled, because both daemons may still be starting and a scrape and a rule evaluation have
    // to happen first. Until then the list is empty.
    QTRY_VERIFY_WITH_TIMEOUT(!firing().isEmpty(), 90000);
    // Compares the whole list, so an alert for the registers with 45 or 400 days, or a second one
    // for the same register, would fail here.
    QCOMPARE(firing(), QStringList {"in-10-days"});

    const QJsonArray alerts = at(getJson("/api/v1/alerts"), {"data", "alerts"}).toArray();
    for (const QJsonValue &alert : alerts) {
        if (at(alert, {"labels", "alertname"}).toString() != "QuorvanFnExpiresIn30Days")
            continue;
        QCOMPARE(at(alert, {"labels", "shop"}).toString(), QString("10"));
        QCOMPARE(at(alert, {"labels", "severity"}).toString(), QString("warning"));
        QCOMPARE(at(alert, {"annotations", "summary"}).toString(),
                 QString("The FN of register in-10-days expires within 30 days"));
    }
    // The collector read the file without complaint, and all three registers are in it.
    const QJsonArray error
        = at(getJson("/api/v1/query?query=node_textfile_scrape_error"), {"data", "result"})
              .toArray();
    QCOMPARE(error.size(), 1);
    // Prometheus returns a sample as a pair of time and value with the value as a string, hence
    // index 1 and the comparison with "0".
    QCOMPARE(at(error, {0, "value", 1}).toString(), QString("0"));
    // The encoded query ends in ==1, which keeps only the series whose value is 1. Three results
    // show that the two registers without an alert were read too and are not merely absent.
    const QJsonArray reachable
        = at(getJson("/api/v1/query?query=quorvan_kkt_reachable%3D%3D1"), {"data", "result"})
              .toArray();
    QCOMPARE(reachable.size(), 3);
}

QTEST_GUILESS_MAIN(TestFleetMonitoring)
#include "tst_fleetmonitoring.moc"
