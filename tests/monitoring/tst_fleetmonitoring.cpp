// The whole monitoring chain on loopback: quorvan-cli writes the textfile, the Debian
// node_exporter's textfile collector serves it, and a Prometheus server scrapes it with the
// package's alert rules. One register in each state an alert watches: every alert fires for
// the registers in its state and for no other.
#include "clirun.h"
#include "kktsimprocess.h"
#include "refusedport.h"

#include <QDeadlineTimer>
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

#include <functional>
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

class TestFleetMonitoring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void alertFiresForItsRegisters_data();
    void alertFiresForItsRegisters();
    void chainReadsEveryRegister();

private:
    using Alerts = QMap<QString, QStringList>;

    // The body of a GET, empty if none came before the deadline (at most 10 s from now).
    QByteArray get(quint16 port, const QString &path,
                   QDeadlineTimer deadline = QDeadlineTimer::Forever);
    QJsonObject getJson(const QString &path, QDeadlineTimer deadline = QDeadlineTimer::Forever);
    // The firing alerts by name, each with the names (or instances) it fires for, sorted.
    Alerts firingAlerts(QDeadlineTimer deadline = QDeadlineTimer::Forever);
    // The firing alerts once done holds of them, or as they were when the time ran out: each
    // request counts against the time, so that a server that stops answering fails the test.
    Alerts firingAlertsOnce(const std::function<bool(const Alerts &)> &done);
    bool addRegister(const QString &name, const std::function<void(QJsonObject &)> &edit,
                     const QStringList &simArguments = {}, const QString &lineExtra = {});
    bool startDaemon(QProcess *process, const QString &program, const QString &marker,
                     const std::function<QStringList(quint16 port, int attempt)> &arguments,
                     const std::function<bool(quint16 port)> &ours, quint16 *port);

    QTemporaryDir m_dir;
    RefusedPort m_unreachablePort;
    QNetworkAccessManager m_network;
    std::vector<std::unique_ptr<KktSimProcess>> m_sims;
    QProcess m_exporter;
    // Serves a fleet check that last ran 20 minutes ago.
    QProcess m_staleExporter;
    quint16 m_staleExporterPort = 0;
    QStringList m_fleetLines;
    QProcess m_prometheus;
    quint16 m_prometheusPort = 0;
    QString m_fleet;
};

// A port found free may be taken by another program (another test's kktsim) before the
// daemon binds it: the server answering is this daemon once ours says so of it; a daemon that
// could not bind ends, and is started again on another port.
bool TestFleetMonitoring::startDaemon(
    QProcess *process, const QString &program, const QString &marker,
    const std::function<QStringList(quint16 port, int attempt)> &arguments,
    const std::function<bool(quint16 port)> &ours, quint16 *port)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        qWarning("%s is missing: scripts/test installs it", qPrintable(program));
        return false;
    }
    process->setProcessChannelMode(QProcess::MergedChannels);
    for (int attempt = 0; attempt < 5; ++attempt) {
        *port = freePort();
        process->start(path, arguments(*port, attempt));
        if (!process->waitForStarted(30000))
            return false;
        const QDeadlineTimer deadline(60000);
        while (process->state() == QProcess::Running && !deadline.hasExpired()) {
            if (ours(*port))
                return true;
            process->waitForFinished(200);
        }
        if (process->state() == QProcess::Running) {
            qWarning("%s on port %d is not %s", qPrintable(program), *port, qPrintable(marker));
            return false;
        }
        process->waitForFinished();
        qWarning("%s on port %d ended: %s", qPrintable(program), *port,
                 process->readAll().constData());
    }
    return false;
}

QByteArray TestFleetMonitoring::get(quint16 port, const QString &path, QDeadlineTimer deadline)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    QNetworkReply *reply = m_network.get(request);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const qint64 wait
        = deadline.isForever() ? 10000 : qBound<qint64>(0, deadline.remainingTime(), 10000);
    QTimer::singleShot(int(wait), &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray body = reply->isFinished() ? reply->readAll() : QByteArray();
    reply->abort();
    reply->deleteLater();
    return body;
}

QJsonObject TestFleetMonitoring::getJson(const QString &path, QDeadlineTimer deadline)
{
    return QJsonDocument::fromJson(get(m_prometheusPort, path, deadline)).object();
}

bool TestFleetMonitoring::addRegister(const QString &name,
                                      const std::function<void(QJsonObject &)> &edit,
                                      const QStringList &simArguments, const QString &lineExtra)
{
    const QString state = m_dir.filePath(name + ".json");
    QString error;
    if (!makeSimState(state, edit, &error)) {
        qWarning("%s: %s", qPrintable(name), qPrintable(error));
        return false;
    }
    // The OFD never confirms: what is unsent stays unsent.
    m_sims.emplace_back(new KktSimProcess(
        QStringList {"--quiet", "--state", state, "--ofd-delay", "999999999"} + simArguments));
    if (!m_sims.back()->start()) {
        qWarning("%s: %s", qPrintable(name), qPrintable(m_sims.back()->errorText()));
        return false;
    }
    m_fleetLines << QStringLiteral("tcp:%1:%2 name=%3 shop=%3%4")
                        .arg(m_sims.back()->host())
                        .arg(m_sims.back()->port())
                        .arg(name, lineExtra);
    return true;
}

void TestFleetMonitoring::initTestCase()
{
    m_network.setProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_dir.isValid());
    const QDateTime now = QDateTime::currentDateTime();
    const auto text = [](const QDateTime &time) { return time.toString(Qt::ISODateWithMs); };
    const auto fnEnds = [&](int days) {
        return [&, days](QJsonObject &json) { json["fnExpiration"] = text(now.addDays(days)); };
    };
    // The registration document only, made at the given time.
    const auto firstDocument = [&](QJsonObject &json, const QDateTime &time, bool confirmed) {
        QJsonArray documents = json["documents"].toArray();
        QJsonObject document = documents.at(0).toObject();
        document["dateTime"] = text(time);
        document["confirmed"] = confirmed;
        document["ofdSign"] = confirmed ? QStringLiteral("AB") : QString();
        document["confirmedAt"] = confirmed ? text(time.addSecs(5)) : QString();
        documents[0] = document;
        json["documents"] = documents;
    };

    QVERIFY(addRegister("calm", fnEnds(400)));
    QVERIFY(addRegister("fn-10-days", fnEnds(10)));
    QVERIFY(addRegister("fn-2-days", fnEnds(2)));
    QVERIFY(addRegister("status-refused", fnEnds(400), {"--fault", "error:2:20"}));
    QVERIFY(addRegister("ofd-4-days", [&](QJsonObject &json) {
        fnEnds(400)(json);
        firstDocument(json, now.addDays(-4), false);
    }));
    // Past the register's own 30 days the FN raises its OFD-overdue flag too.
    QVERIFY(addRegister("ofd-40-days", [&](QJsonObject &json) {
        fnEnds(400)(json);
        firstDocument(json, now.addDays(-40), false);
    }));
    QVERIFY(addRegister("shift-2-days", [&](QJsonObject &json) {
        fnEnds(400)(json);
        firstDocument(json, now.addDays(-2), true);
        json["shiftOpen"] = true;
        json["shiftNumber"] = 1;
    }));
    QVERIFY(addRegister("shift-1-hour", [&](QJsonObject &json) {
        fnEnds(400)(json);
        firstDocument(json, now.addSecs(-3600), true);
        json["shiftOpen"] = true;
        json["shiftNumber"] = 1;
    }));
    QVERIFY(addRegister("clock-1-hour-ahead", [&](QJsonObject &json) {
        fnEnds(400)(json);
        json["clockOffsetMs"] = QStringLiteral("3600000");
    }));
    QVERIFY(addRegister("clock-10-minutes-behind", [&](QJsonObject &json) {
        fnEnds(400)(json);
        json["clockOffsetMs"] = QStringLiteral("-600000");
    }));
    QVERIFY(addRegister("clock-2-minutes-behind", [&](QJsonObject &json) {
        fnEnds(400)(json);
        json["clockOffsetMs"] = QStringLiteral("-120000");
    }));
    // The FN stops 30 days after its oldest unsent document: in 3 days here.
    QVERIFY(addRegister("ofd-27-days", [&](QJsonObject &json) {
        fnEnds(400)(json);
        firstDocument(json, now.addDays(-27), false);
    }));
    // Registers that cannot sell: an FN never registered, and one closed by its FN close.
    QVERIFY(addRegister("not-registered", [&](QJsonObject &json) {
        fnEnds(400)(json);
        json["lifePhase"] = 1;
    }));
    QVERIFY(addRegister("fn-closed", fnEnds(400)));
    const CliRun close = runCli(
        {"--tcp", QStringLiteral("%1:%2").arg(m_sims.back()->host()).arg(m_sims.back()->port()),
         "fn-close", "--yes"});
    QVERIFY2(close.exitCode == 0, qPrintable(close.describe()));
    // A register in the far east whose clock says 10:00 of a known day.
    QVERIFY(addRegister(
        "vladivostok",
        [&](QJsonObject &json) {
            fnEnds(400)(json);
            firstDocument(json, QDateTime::fromString("2026-12-20T10:00:00", Qt::ISODate), true);
            // Its clock runs on its own zone's time (UTC+10 all year), not the poller's.
            json["clockOffsetMs"] = QString::number((36000 - now.offsetFromUtc()) * qint64(1000));
        },
        {}, " tz=Asia/Vladivostok"));
    // Nothing listens on its port, nor can while the test runs.
    QVERIFY(m_unreachablePort.reserve());
    m_fleetLines << QStringLiteral("tcp:127.0.0.1:%1 name=unreachable shop=unreachable")
                        .arg(m_unreachablePort.port());

    m_fleet = m_dir.filePath("fleet.conf");
    QVERIFY(writeText(m_fleet, m_fleetLines.join('\n') + '\n'));

    const QString textfiles = m_dir.filePath("textfile");
    QVERIFY(QDir().mkpath(textfiles));
    const QString prom = textfiles + "/quorvan-fleet.prom";
    // Registers needing attention and one that does not answer.
    const CliRun run = runCli({"fleet", m_fleet, "--quiet", "--clock", "--prometheus", prom});
    QVERIFY2(run.exitCode != 0 && QFile::exists(prom), qPrintable(run.describe()));

    // Another poller's check that last ran 20 minutes ago: the run time of the file just
    // written, moved back. Only that family, so that no register is served twice.
    QFile written(prom);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QStringList stale;
    double freshRunTime = 0;
    double staleRunTime = 0;
    const QRegularExpression runTime(
        QStringLiteral("^quorvan_fleet_run_timestamp_seconds (\\S+)$"));
    for (const QString &line : QString::fromUtf8(written.readAll()).split('\n')) {
        if (line.contains("quorvan_fleet_run_timestamp_seconds") && line.startsWith('#'))
            stale << line;
        const QRegularExpressionMatch match = runTime.match(line);
        if (match.hasMatch()) {
            const double at = match.captured(1).toDouble();
            QVERIFY2(qAbs(at - now.toSecsSinceEpoch()) < 600, qPrintable(line));
            const QString staleAt = QString::number(at - 1200, 'f', 0);
            freshRunTime = at;
            staleRunTime = staleAt.toDouble();
            stale << "quorvan_fleet_run_timestamp_seconds " + staleAt;
        }
    }
    QCOMPARE(stale.size(), 3);
    const QString staleTextfiles = m_dir.filePath("stale");
    QVERIFY(QDir().mkpath(staleTextfiles));
    QVERIFY(writeText(staleTextfiles + "/quorvan-fleet.prom", stale.join('\n') + '\n'));

    // Each exporter is known by the run time only its own file has.
    const auto exporter = [&](const QString &directory) {
        return [directory](quint16 port, int) {
            return QStringList {QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port),
                                "--collector.disable-defaults", "--collector.textfile",
                                "--collector.textfile.directory=" + directory};
        };
    };
    const auto serves = [&](double time) {
        return [this, time, &runTime](quint16 port) {
            for (const QString &line : QString::fromUtf8(get(port, "/metrics")).split('\n')) {
                const QRegularExpressionMatch match = runTime.match(line);
                if (match.hasMatch() && match.captured(1).toDouble() == time)
                    return true;
            }
            return false;
        };
    };
    QVERIFY(freshRunTime > 0);
    quint16 exporterPort = 0;
    QVERIFY(startDaemon(&m_exporter, "prometheus-node-exporter", "the exporter of this run",
                        exporter(textfiles), serves(freshRunTime), &exporterPort));
    QVERIFY(startDaemon(&m_staleExporter, "prometheus-node-exporter",
                        "the exporter of the stale check", exporter(staleTextfiles),
                        serves(staleRunTime), &m_staleExporterPort));

    // The package's rules, with every for: shortened so that the alert fires within seconds.
    QFile rules(QStringLiteral(QUORVAN_SOURCE_DIR "/packaging/prometheus/quorvan-fleet.rules.yml"));
    QVERIFY(rules.open(QIODevice::ReadOnly));
    QString rulesText = QString::fromUtf8(rules.readAll());
    QVERIFY(rulesText.contains("alert: QuorvanFnExpiresIn30Days"));
    rulesText.replace(QRegularExpression(QStringLiteral("for: \\S+")), QStringLiteral("for: 0s"));
    QVERIFY(writeText(m_dir.filePath("rules.yml"), rulesText));
    QVERIFY(writeText(m_dir.filePath("prometheus.yml"),
                      QStringLiteral("global:\n"
                                     "  scrape_interval: 1s\n"
                                     "  evaluation_interval: 1s\n"
                                     "rule_files:\n"
                                     "  - %1\n"
                                     "scrape_configs:\n"
                                     "  - job_name: node\n"
                                     "    static_configs:\n"
                                     "      - targets: ['127.0.0.1:%2', '127.0.0.1:%3']\n")
                          .arg(m_dir.filePath("rules.yml"))
                          .arg(exporterPort)
                          .arg(m_staleExporterPort)));
    // The server is known by the configuration it names.
    const QString config = m_dir.filePath("prometheus.yml");
    QVERIFY(startDaemon(
        &m_prometheus, "prometheus", "the server of this configuration",
        [&](quint16 port, int attempt) {
            return QStringList {"--config.file=" + config,
                                "--storage.tsdb.path="
                                    + m_dir.filePath(QStringLiteral("data-%1").arg(attempt)),
                                QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(port)};
        },
        [&](quint16 port) {
            const QJsonDocument flags = QJsonDocument::fromJson(get(port, "/api/v1/status/flags"));
            return flags["data"]["config.file"].toString() == config;
        },
        &m_prometheusPort));
}

void TestFleetMonitoring::cleanupTestCase()
{
    for (QProcess *process : {&m_prometheus, &m_exporter, &m_staleExporter}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(30000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

TestFleetMonitoring::Alerts TestFleetMonitoring::firingAlerts(QDeadlineTimer deadline)
{
    Alerts firing;
    const QJsonArray alerts = at(getJson("/api/v1/alerts", deadline), {"data", "alerts"}).toArray();
    for (const QJsonValue &alert : alerts) {
        if (at(alert, {"state"}).toString() != "firing")
            continue;
        const QJsonObject labels = at(alert, {"labels"}).toObject();
        QString subject = labels.value("name").toString();
        if (subject.isEmpty())
            subject = labels.value("instance").toString();
        if (labels.contains("flag"))
            subject += '/' + labels.value("flag").toString();
        firing[labels.value("alertname").toString()] << subject;
    }
    for (QStringList &subjects : firing)
        subjects.sort();
    return firing;
}

TestFleetMonitoring::Alerts
TestFleetMonitoring::firingAlertsOnce(const std::function<bool(const Alerts &)> &done)
{
    const QDeadlineTimer deadline(90000);
    Alerts firing = firingAlerts(deadline);
    while (!done(firing) && !deadline.hasExpired()) {
        QTest::qWait(200);
        firing = firingAlerts(deadline);
    }
    return firing;
}

void TestFleetMonitoring::alertFiresForItsRegisters_data()
{
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QStringList>("subjects");
    QTest::addColumn<QString>("severity");
    // the summary of the first subject
    QTest::addColumn<QString>("summary");

    QTest::newRow("unreachable") << "QuorvanRegisterUnreachable" << QStringList {"unreachable"}
                                 << "critical"
                                 << "Register unreachable has not answered for 15 minutes";
    QTest::newRow("status unreadable")
        << "QuorvanStatusUnreadable" << QStringList {"status-refused"} << "warning"
        << "Register status-refused answers, but its status cannot be read";
    QTest::newRow("FN within 30 days")
        << "QuorvanFnExpiresIn30Days" << QStringList {"fn-10-days", "fn-2-days"} << "warning"
        << "The FN of register fn-10-days expires within 30 days";
    QTest::newRow("FN within 3 days")
        << "QuorvanFnExpiresIn3Days" << QStringList {"fn-2-days"} << "critical"
        << "The FN of register fn-2-days expires within 3 days";
    QTest::newRow("OFD document unsent")
        << "QuorvanOfdDocumentUnsent" << QStringList {"ofd-27-days", "ofd-4-days", "ofd-40-days"}
        << "critical"
        << "Register ofd-4-days has a document unsent to the OFD for more than 3 days";
    QTest::newRow("FN blocks for unsent documents within 5 days")
        << "QuorvanOfdBlockIn5Days" << QStringList {"ofd-27-days", "ofd-40-days"} << "critical"
        << "The FN of register ofd-27-days blocks within 5 days for documents unsent to the OFD";
    QTest::newRow("cannot sell")
        << "QuorvanRegisterCannotSell" << QStringList {"fn-closed", "not-registered"} << "critical"
        << "Register fn-closed cannot sell: its FN is in life phase 7, not fiscal mode";
    QTest::newRow("shift open too long")
        << "QuorvanShiftOpenTooLong" << QStringList {"shift-2-days"} << "warning"
        << "The shift of register shift-2-days has been open for more than 24 hours";
    QTest::newRow("FN warning") << "QuorvanFnWarning" << QStringList {"ofd-40-days/ofd_overdue"}
                                << "warning"
                                << "The FN of register ofd-40-days reports ofd_overdue";
    QTest::newRow("clock offset")
        << "QuorvanClockOffset" << QStringList {"clock-1-hour-ahead", "clock-10-minutes-behind"}
        << "warning"
        << "The clock of register clock-1-hour-ahead is more than 5 minutes off";
    QTest::newRow("fleet check stale")
        << "QuorvanFleetCheckStale"
        << QStringList {QStringLiteral("127.0.0.1:%1").arg(m_staleExporterPort)} << "warning"
        << QStringLiteral("The fleet check of 127.0.0.1:%1 has not run for 15 minutes")
               .arg(m_staleExporterPort);
}

void TestFleetMonitoring::alertFiresForItsRegisters()
{
    QFETCH(QString, alert);
    QFETCH(QStringList, subjects);
    QFETCH(QString, severity);
    QFETCH(QString, summary);

    // The series never change, so once the alert fires for its registers it stays so; one
    // firing for a register in another state too never gets there.
    QCOMPARE(firingAlertsOnce([&](const Alerts &firing) {
                 return firing.value(alert) == subjects;
             }).value(alert),
             subjects);
    bool seen = false;
    const QJsonArray alerts = at(getJson("/api/v1/alerts"), {"data", "alerts"}).toArray();
    for (const QJsonValue &firing : alerts) {
        if (at(firing, {"labels", "alertname"}).toString() != alert)
            continue;
        QCOMPARE(at(firing, {"labels", "severity"}).toString(), severity);
        const QString name = at(firing, {"labels", "name"}).toString();
        // The fleet file's own labels reach the alert.
        if (!name.isEmpty())
            QCOMPARE(at(firing, {"labels", "shop"}).toString(), name);
        if (at(firing, {"annotations", "summary"}).toString() == summary)
            seen = true;
    }
    QVERIFY2(seen, qPrintable(summary));
}

void TestFleetMonitoring::chainReadsEveryRegister()
{
    // Every alert of the package is in the table above.
    const QStringList all {
        "QuorvanClockOffset",       "QuorvanFleetCheckStale",    "QuorvanFnExpiresIn30Days",
        "QuorvanFnExpiresIn3Days",  "QuorvanFnWarning",          "QuorvanOfdBlockIn5Days",
        "QuorvanOfdDocumentUnsent", "QuorvanRegisterCannotSell", "QuorvanRegisterUnreachable",
        "QuorvanShiftOpenTooLong",  "QuorvanStatusUnreadable"};
    QCOMPARE(QStringList(firingAlertsOnce([&](const Alerts &firing) {
                             return firing.keys() == all;
                         }).keys()),
             all);
    // Both collectors read their files without complaint; every register answering is in it.
    const QJsonArray error
        = at(getJson("/api/v1/query?query=node_textfile_scrape_error"), {"data", "result"})
              .toArray();
    QCOMPARE(error.size(), 2);
    for (const QJsonValue &series : error)
        QCOMPARE(at(series, {"value", 1}).toString(), QString("0"));
    const QJsonArray reachable
        = at(getJson("/api/v1/query?query=quorvan_kkt_reachable%3D%3D1"), {"data", "result"})
              .toArray();
    QCOMPARE(reachable.size(), 15);
    // 10:00 at UTC+10, computed without a zone database.
    const QJsonArray lastDocument
        = at(getJson("/api/v1/query?query=quorvan_last_document_timestamp_seconds%7Bname%3D%22"
                     "vladivostok%22%7D"),
             {"data", "result"})
              .toArray();
    QCOMPARE(lastDocument.size(), 1);
    QCOMPARE(at(lastDocument.first(), {"value", 1}).toString().toLongLong(),
             QDate(2026, 12, 20).startOfDay(Qt::UTC).toSecsSinceEpoch());
}

QTEST_GUILESS_MAIN(TestFleetMonitoring)
#include "tst_fleetmonitoring.moc"
