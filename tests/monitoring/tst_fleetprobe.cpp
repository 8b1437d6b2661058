// Prometheus's multi-target pattern on loopback: quorvan-cli fleet --listen answers /probe for
// one register at a time, a Prometheus server finds the registers in the file_sd file that
// fleet --file-sd wrote and splits them between two jobs by hashmod; curl for the HTTP errors.
#include "clirun.h"
#include "kktsimprocess.h"
#include "refusedport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// One token serves the listener's token file, Prometheus's credentials_file and curl's headers.
// Its 38 characters fall within the 32 to 4096 that the refusal of a short token names.
const QByteArray kToken = "0123456789abcdef0123456789abcdef-probe";

// The socket closes on return, so the port is free only at that moment and another program may
// bind it first; 0 means no port was found.
quint16 freePort()
{
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// Replaces what the file held. The chmod sets the exact mode whatever the umask, also on a file
// that already existed with another mode.
bool writeText(const QString &path, const QByteArray &bytes, int mode = 0600)
{
    QFile file(path);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
    file.close();
    return written && ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// One request by curl: the HTTP status, the body into *body.
int curl(const QStringList &arguments, QByteArray *body = nullptr)
{
    QProcess process;
    // The --write-out text puts a newline and the status after the body, and --noproxy keeps a
    // proxy set in the environment away from the loopback requests.
    process.start(QStringLiteral("curl"),
                  QStringList {"--silent", "--noproxy", "*", "--max-time", "60", "--write-out",
                               "\n%{http_code}"}
                      + arguments);
    // The wait is longer than curl's own 60 seconds, so curl normally gives up first. On -1 *body
    // is left untouched.
    if (!process.waitForFinished(90000))
        return -1;
    QByteArray output = process.readAllStandardOutput();
    // The last newline is the one --write-out added, whatever the body holds: "a\nb\n" followed by
    // "\n200" gives back "a\nb\n" and 200.
    const int split = output.lastIndexOf('\n');
    if (body)
        *body = output.left(split);
    // curl writes 000 when no HTTP answer came, so a refused connection returns 0.
    return output.mid(split + 1).toInt();
}

} // namespace

// Qt Test runs initTestCase first, which starts all the processes, then the tests in the order
// declared, then cleanupTestCase. The tests only read what initTestCase set up, so none relies on
// another having run.
class TestFleetProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void fileSdListsTheFleet();
    void prometheusScrapesEachRegister();
    void shardsSplitTheFleet();
    void driftAlertFromTheProbes();
    void httpAnswers_data();
    void httpAnswers();
    void listenerRefused_data();
    void listenerRefused();

private:
    // A registered kktsim; its proxy to the OFD at proxyHost when given.
    bool addRegister(const QString &name, const QString &labels, bool confirmed,
                     const QString &proxyHost = QString());
    // Prometheus's answer to an instant query: each series' labels and value.
    QList<QPair<QJsonObject, QString>> query(const QString &promql);
    // Holds a usable address only after initTestCase has read the port from the listener's
    // message; until then the port is 0.
    QString listener() const { return QStringLiteral("127.0.0.1:%1").arg(m_listenPort); }

    // Declared first and so destroyed last: the state files, token and configuration stay in place
    // while the processes below still exist.
    QTemporaryDir m_dir;
    RefusedPort m_deadPort;
    // In the order of the addRegister calls. The first must be the calm register, because the
    // profile is dumped from m_sims[0].
    std::vector<std::unique_ptr<KktSimProcess>> m_sims;
    // One line per register, in the order the file_sd test expects to find them.
    QStringList m_fleetLines;
    QString m_fleet;
    QString m_fileSd;
    QString m_tokenFile;
    QProcess m_listener;
    quint16 m_listenPort = 0;
    QProcess m_prometheus;
    quint16 m_prometheusPort = 0;
};

// Writes the state file, starts the simulator on it, and only then adds the fleet line, because
// the port is known only once the simulator runs. On failure it warns, returns false and adds no
// fleet line.
bool TestFleetProbe::addRegister(const QString &name, const QString &labels, bool confirmed,
                                 const QString &proxyHost)
{
    const QString state = m_dir.filePath(name + ".json");
    QString error;
    const bool made = makeSimState(
        state,
        [confirmed, proxyHost](QJsonObject &json) {
            if (!proxyHost.isEmpty()) {
                // toObject() and toArray() return copies, so each edited object or array has to be
                // put back into its parent, or the change would be lost.
                QJsonObject settings = json["settings"].toObject();
                // The registers' proxies differ only in the host name; that one difference is what
                // the drift test later finds as CS_PROXY.
                settings["0"] = QStringLiteral("<ProxySettings><Type>3</Type><HostName>%1"
                                               "</HostName><Port>7779</Port><User></User>"
                                               "<Password></Password></ProxySettings>")
                                    .arg(proxyHost);
                json["settings"] = settings;
            }
            QJsonArray documents = json["documents"].toArray();
            for (int n = 0; n < documents.size(); ++n) {
                QJsonObject document = documents[n].toObject();
                // Every document gets the same flag. With false the register reports unsent
                // documents, with true it reports 0.
                document["confirmed"] = confirmed;
                documents[n] = document;
            }
            json["documents"] = documents;
        },
        &error);
    if (!made) {
        qWarning("%s: %s", qPrintable(name), qPrintable(error));
        return false;
    }
    // The OFD never confirms: what is unsent stays unsent.
    m_sims.emplace_back(
        new KktSimProcess(QStringList {"--quiet", "--state", state, "--ofd-delay", "999999999"}));
    if (!m_sims.back()->start()) {
        qWarning("%s: %s", qPrintable(name), qPrintable(m_sims.back()->errorText()));
        return false;
    }
    // Gives for example "tcp:HOST:PORT name=calm region=north"; trimmed() drops the blank left at
    // the end when there are no labels.
    m_fleetLines << QStringLiteral("tcp:%1:%2 name=%3 %4")
                        .arg(m_sims.back()->host())
                        .arg(m_sims.back()->port())
                        .arg(name, labels)
                        .trimmed();
    return true;
}

// A failed request and a query that matches nothing both give an empty list, so callers poll until
// the series they need appear.
QList<QPair<QJsonObject, QString>> TestFleetProbe::query(const QString &promql)
{
    QByteArray body;
    // --get moves the encoded data into the URL, so that the braces, quotes and equals signs of a
    // PromQL selector arrive intact.
    const int code = curl({QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(m_prometheusPort),
                           "--get", "--data-urlencode", "query=" + promql},
                          &body);
    QList<QPair<QJsonObject, QString>> series;
    if (code != 200)
        return series;
    const QJsonArray result
        = QJsonDocument::fromJson(body).object()["data"].toObject()["result"].toArray();
    // Prometheus gives an instant value as a pair of a timestamp and a string, such as
    // [1700000000, "1"]; the string is kept, so tests compare text.
    for (const QJsonValue &item : result)
        series << qMakePair(item["metric"].toObject(), item["value"].toArray().at(1).toString());
    return series;
}

void TestFleetProbe::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A missing tool fails the run instead of skipping it. After a failure here Qt Test runs none
    // of the tests but still calls cleanupTestCase.
    if (QStandardPaths::findExecutable("prometheus").isEmpty()
        || QStandardPaths::findExecutable("curl").isEmpty())
        QFAIL("prometheus and curl are missing: scripts/test installs them");
    // Set before the first child process starts, since a child gets its environment at that point.
    // This keeps the run away from the user's own home and data directories.
    qputenv("HOME", QFile::encodeName(m_dir.filePath("home")));
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(m_dir.filePath("data")));

    // The two registers differ in two ways, each used by its own test: the unsent document for the
    // scraped values, the proxy host for the drift alert.
    QVERIFY(addRegister("calm", "region=north", true, "ofd.north.example"));
    QVERIFY(addRegister("unsent", "region=south", false, "ofd.wrong.example"));
    QVERIFY(m_deadPort.reserve());
    // What would take the dead register's port (a kktsim listens as QTcpServer does) cannot.
    QTcpServer squatter;
    QVERIFY(!squatter.listen(QHostAddress::LocalHost, m_deadPort.port()));
    // The third register has a fleet line but no simulator behind it, so its probes find nobody
    // answering.
    m_fleetLines
        << QStringLiteral("tcp:127.0.0.1:%1 name=dead region=south").arg(m_deadPort.port());
    m_fleet = m_dir.filePath("fleet.conf");
    QVERIFY(writeText(m_fleet, m_fleetLines.join('\n').toUtf8() + '\n'));

    m_fileSd = m_dir.filePath("quorvan-targets.json");
    // With --file-sd naming a file, nothing may appear on standard output.
    const CliRun fileSd = runCli({"fleet", m_fleet, "--file-sd", m_fileSd});
    QVERIFY2(fileSd.exitCode == 0 && fileSd.out.isEmpty(), qPrintable(fileSd.describe()));

    // The calm register's settings are the profile every probe compares with.
    const QString profile = m_dir.filePath("profile.json");
    const CliRun dump
        = runCli({"--tcp", QStringLiteral("%1:%2").arg(m_sims[0]->host()).arg(m_sims[0]->port()),
                  "settings-dump", profile});
    QVERIFY2(dump.exitCode == 0, qPrintable(dump.describe()));

    m_tokenFile = m_dir.filePath("token");
    QVERIFY(writeText(m_tokenFile, kToken + '\n'));
    // Port 0: the listener binds a free port itself and says which.
    m_listener.start(cliPath(),
                     {"fleet", m_fleet, "--listen", "127.0.0.1:0", "--token-file", m_tokenFile,
                      "--timeout", "5", "--profile", profile});
    QVERIFY(m_listener.waitForStarted(30000));
    // It says where it serves, and that a token is needed, once it listens.
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    // Ends at the first whole line, when the listener exits, or after 30 seconds. The text is
    // gathered over several turns because a line may arrive in pieces.
    while (!said.contains('\n') && waited.elapsed() < 30000
           && m_listener.state() == QProcess::Running) {
        // This waits on standard output, while the message comes on standard error. Its result is
        // therefore ignored, and standard error is read after each turn of at most a second.
        m_listener.waitForReadyRead(1000);
        said += m_listener.readAllStandardError();
    }
    // The port may not begin with 0, so a message that merely echoed the requested port 0 would
    // not match.
    const QRegularExpressionMatch serving
        = QRegularExpression(QStringLiteral("on http://127\\.0\\.0\\.1:([1-9][0-9]*)/ "
                                            "\\(a bearer token required\\)"))
              .match(QString::fromUtf8(said));
    QVERIFY2(serving.hasMatch(), said.constData());
    m_listenPort = quint16(serving.captured(1).toUInt());

    // The order of the relabel steps matters. The hash and the target parameter are taken while
    // __address__ still holds the register's name; only then does the listener's address replace
    // it. For "calm" the result is /probe?target=calm sent to the listener, with instance "calm".
    // honor_labels keeps the name and region that the probe returns; file_sd attaches the same
    // labels, and without it the scraped ones would be renamed with an exported_ prefix.
    const QString shard = QStringLiteral("  - job_name: quorvan-%1\n"
                                         "    metrics_path: /probe\n"
                                         "    honor_labels: true\n"
                                         "    authorization:\n"
                                         "      credentials_file: %2\n"
                                         "    file_sd_configs:\n"
                                         "      - files: ['%3']\n"
                                         "    relabel_configs:\n"
                                         "      - source_labels: [__address__]\n"
                                         "        modulus: 2\n"
                                         "        target_label: __tmp_hash\n"
                                         "        action: hashmod\n"
                                         "      - source_labels: [__tmp_hash]\n"
                                         "        regex: %1\n"
                                         "        action: keep\n"
                                         "      - source_labels: [__address__]\n"
                                         "        target_label: __param_target\n"
                                         "      - source_labels: [__param_target]\n"
                                         "        target_label: instance\n"
                                         "      - target_label: __address__\n"
                                         "        replacement: %4\n");
    // The package's rules, with every for: shortened so that an alert fires within seconds.
    QFile rules(QStringLiteral(QUORVAN_SOURCE_DIR "/packaging/prometheus/quorvan-fleet.rules.yml"));
    QVERIFY(rules.open(QIODevice::ReadOnly));
    QString rulesText = QString::fromUtf8(rules.readAll());
    // Turns a line such as "for: 10m" into "for: 0s", so an alert fires at the first evaluation
    // that finds its condition true, without a pending time.
    rulesText.replace(QRegularExpression(QStringLiteral("for: \\S+")), QStringLiteral("for: 0s"));
    QVERIFY(writeText(m_dir.filePath("rules.yml"), rulesText.toUtf8(), 0644));
    // The text ends with an open scrape_configs list, so the jobs appended below have to keep
    // their two-space indent.
    QString config = QStringLiteral("global:\n  scrape_interval: 2s\n  scrape_timeout: 2s\n"
                                    "  evaluation_interval: 1s\nrule_files:\n  - %1\n"
                                    "scrape_configs:\n")
                         .arg(m_dir.filePath("rules.yml"));
    for (int n = 0; n < 2; ++n)
        config += shard.arg(n).arg(m_tokenFile, m_fileSd, listener());
    // This job has no relabeling and no metrics_path, so it scrapes the listener's own /metrics,
    // where quorvan_probe_requests_total comes from.
    config += QStringLiteral("  - job_name: quorvan-listener\n"
                             "    authorization:\n"
                             "      credentials_file: %1\n"
                             "    static_configs:\n"
                             "      - targets: ['%2']\n")
                  .arg(m_tokenFile, listener());
    QVERIFY(writeText(m_dir.filePath("prometheus.yml"), config.toUtf8(), 0644));
    // A port found free may be taken by another program before Prometheus binds it: the
    // server answering is ours once it names our configuration; one that could not bind ends,
    // and is started again on another port.
    const QString configFile = m_dir.filePath("prometheus.yml");
    // Merged so that the readAll() in the final check also shows what Prometheus wrote to standard
    // error.
    m_prometheus.setProcessChannelMode(QProcess::MergedChannels);
    bool ours = false;
    // A new attempt is made only after the last process has ended. One that still runs after its
    // 60 seconds without being recognised ends the loop, because a running QProcess cannot be
    // started again.
    for (int attempt = 0; attempt < 5 && !ours && m_prometheus.state() == QProcess::NotRunning;
         ++attempt) {
        m_prometheusPort = freePort();
        // Each attempt has its own storage directory, so nothing left by a process that ended can
        // hinder the next one.
        m_prometheus.start(
            QStandardPaths::findExecutable("prometheus"),
            {"--config.file=" + configFile,
             "--storage.tsdb.path=" + m_dir.filePath(QStringLiteral("tsdb-%1").arg(attempt)),
             QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(m_prometheusPort)});
        QVERIFY(m_prometheus.waitForStarted(30000));
        QElapsedTimer waited;
        waited.start();
        while (!ours && waited.elapsed() < 60000 && m_prometheus.state() == QProcess::Running) {
            QByteArray body;
            ours = curl({QStringLiteral("http://127.0.0.1:%1/api/v1/status/flags")
                             .arg(m_prometheusPort)},
                        &body)
                    == 200
                && QJsonDocument::fromJson(body)["data"]["config.file"].toString() == configFile;
            // Serves as the pause between requests, cut short if Prometheus exits. It also lets
            // QProcess notice that exit, as no event loop runs here, and the loop conditions
            // depend on state().
            if (!ours)
                m_prometheus.waitForFinished(200);
        }
    }
    QVERIFY2(ours, m_prometheus.readAll().constData());
}

// Also runs after a failed initTestCase, when either process may never have started. Prometheus is
// stopped first, so it does not go on scraping a listener that is gone.
void TestFleetProbe::cleanupTestCase()
{
    for (QProcess *process : {&m_prometheus, &m_listener}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        // terminate() only asks the process to end; one that has not done so within 30 seconds is
        // killed.
        if (!process->waitForFinished(30000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

void TestFleetProbe::fileSdListsTheFleet()
{
    QFile file(m_fileSd);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The targets are the registers' names, not their addresses, since the listener looks a
    // register up by name. The comparison depends on the order of the array but not on the order
    // of keys in an object.
    const QJsonDocument expected = QJsonDocument::fromJson(R"([
        {"targets": ["calm"], "labels": {"name": "calm", "region": "north"}},
        {"targets": ["unsent"], "labels": {"name": "unsent", "region": "south"}},
        {"targets": ["dead"], "labels": {"name": "dead", "region": "south"}}
    ])");
    QCOMPARE(QJsonDocument::fromJson(file.readAll()), expected);
}

void TestFleetProbe::prometheusScrapesEachRegister()
{
    // Each register's own series, with its own labels, from the probe of its name.
    QMap<QString, QString> unsent;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The lambda runs again until it returns true, so each turn starts empty and no value
            // from an earlier answer remains.
            unsent.clear();
            for (const auto &series : query("quorvan_ofd_unsent_documents")) {
                const QJsonObject labels = series.first;
                // instance comes from the relabeling and name from the probe's answer; they agree
                // only if the series came from the probe of that very register.
                if (labels["instance"] != labels["name"] || labels["region"].toString().isEmpty())
                    return false;
                unsent[labels["name"].toString()] = series.second;
            }
            // Two and not three: the dead register cannot be asked for its documents and has no
            // such series.
            return unsent.size() == 2;
        }(),
        90000);
    QCOMPARE(unsent, (QMap<QString, QString> {{"calm", "0"}, {"unsent", "1"}}));

    // The register that does not answer: its probe succeeds, and says so.
    QList<QPair<QJsonObject, QString>> dead;
    // The assignment inside the condition keeps the answer that ended the wait, for the checks
    // below.
    QTRY_VERIFY_WITH_TIMEOUT((dead = query("quorvan_kkt_reachable{name=\"dead\"}")).size() == 1,
                             90000);
    QCOMPARE(dead.first().second, QStringLiteral("0"));
    QCOMPARE(dead.first().first["region"].toString(), QStringLiteral("south"));

    // The listener's own series: the probes it answered.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto answered
                = query("quorvan_probe_requests_total{job=\"quorvan-listener\",code=\"200\"}");
            // One round over the three registers already adds 3. The counter goes on growing with
            // later rounds, so only a lower bound can be checked.
            return answered.size() == 1 && answered.first().second.toInt() >= 3;
        }(),
        90000);
}

void TestFleetProbe::shardsSplitTheFleet()
{
    // Every register in exactly one of the two jobs, each probe answered.
    QMap<QString, QStringList> jobsOf;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            jobsOf.clear();
            for (const auto &series : query("up{job=~\"quorvan-[01]\"}")) {
                // up is Prometheus's own record of a scrape, 1 when it succeeded. The dead
                // register needs it too, because the listener answers its probe even though the
                // register is silent.
                if (series.second != QLatin1String("1"))
                    return false;
                // Jobs are collected in a list, so a register kept by both shards would show two
                // entries and fail the check below.
                jobsOf[series.first["instance"].toString()] << series.first["job"].toString();
            }
            return jobsOf.size() == 3;
        }(),
        90000);
    for (auto it = jobsOf.begin(); it != jobsOf.end(); ++it)
        QVERIFY2(it.value().size() == 1, qPrintable(it.key() + ": " + it.value().join(' ')));
    // QMap returns its keys sorted, hence the alphabetical order. How many registers each job got
    // is not checked, since the hash may put all three in one.
    QCOMPARE(QStringList(jobsOf.keys()), (QStringList {"calm", "dead", "unsent"}));
}

void TestFleetProbe::driftAlertFromTheProbes()
{
    // The register whose proxy to the OFD differs from the profile, and no other.
    QStringList firing;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            firing.clear();
            for (const auto &series : query("ALERTS{alertname=\"QuorvanSettingsDrift\","
                                            "alertstate=\"firing\"}"))
                firing << series.first["name"].toString() + ' ' + series.first["kind"].toString()
                        + ' ' + series.first["severity"].toString();
            return !firing.isEmpty();
        }(),
        90000);
    // The whole list is compared, so an alert for another register or a second kind of drift on
    // this one would fail here.
    QCOMPARE(firing, QStringList {"unsent CS_PROXY warning"});
    QList<QPair<QJsonObject, QString>> calm;
    // Waiting for the full 11 series comes first, because the loop below would pass on an empty
    // list.
    QTRY_VERIFY_WITH_TIMEOUT((calm = query("quorvan_settings_drift{name=\"calm\"}")).size() == 11,
                             90000);
    for (const auto &series : calm)
        QCOMPARE(series.second, QStringLiteral("0"));
}

void TestFleetProbe::httpAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("body"); // a line the body holds

    const QStringList bearer {"--header", "Authorization: Bearer " + QString::fromLatin1(kToken)};
    // The expected text has to be a complete line of the answer, with its labels and value, not
    // just a part of one.
    QTest::newRow("a register's series")
        << "/probe?target=calm" << bearer << 200
        << "quorvan_kkt_reachable{name=\"calm\",region=\"north\"} 1";
    QTest::newRow("an unknown target") << "/probe?target=nobody" << bearer << 404
                                       << "no register named \"nobody\" in the fleet file";
    QTest::newRow("no target") << "/probe" << bearer << 400
                               << "the target parameter is missing: /probe?target=NAME";
    QTest::newRow("an empty target") << "/probe?target=" << bearer << 400
                                     << "the target parameter is missing: /probe?target=NAME";
    // A path that merely begins with /probe is not taken for a probe.
    QTest::newRow("another path") << "/probe/calm" << bearer << 404 << "not found";
    QTest::newRow("no token") << "/probe?target=calm" << QStringList() << 401
                              << "a bearer token is required";
    // The right token with one more character, so matching only its beginning is not enough.
    QTest::newRow("another token")
        << "/probe?target=calm"
        << QStringList {"--header", "Authorization: Bearer " + QString::fromLatin1(kToken) + "x"}
        << 401 << "a bearer token is required";
    // --data makes curl send a POST; the token and target are valid, so the method alone is
    // refused.
    QTest::newRow("a POST") << "/probe?target=calm" << bearer + QStringList {"--data", "x"} << 405
                            << "only GET and HEAD are answered";
}

void TestFleetProbe::httpAnswers()
{
    QFETCH(QString, path);
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(QString, body);

    QByteArray answer;
    QCOMPARE(curl(options + QStringList {"http://" + listener() + path}, &answer), code);
    // Splitting into lines makes contains() compare whole lines, where a search in the text would
    // accept a fragment.
    QVERIFY2(QString::fromUtf8(answer).split('\n').contains(body), answer.constData());
}

// Each row breaks one rule and keeps the rest valid, so that the error names the rule meant. The
// mode counts only in rows with a token.
void TestFleetProbe::listenerRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("token"); // a token file's bytes, none when empty
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("error");

    QTest::newRow("another address without a token")
        << "0.0.0.0:0" << QByteArray() << 0600 << "is not the loopback";
    QTest::newRow("a token file others may read")
        << "127.0.0.1:0" << kToken << 0644 << "chmod 600 it";
    // The token file has the right mode, and an address beyond the loopback is given with a token,
    // which leaves only the token's length to refuse.
    QTest::newRow("a short token")
        << "0.0.0.0:0" << QByteArray("secret\n") << 0600 << "32 to 4096 printable ASCII characters";
    QTest::newRow("a host name") << "localhost:9733" << QByteArray() << 0600
                                 << "with an IP address and a port 0 to 65535";
    // 65536 is one above the largest port number.
    QTest::newRow("a port too large")
        << "127.0.0.1:65536" << QByteArray() << 0600 << "with an IP address and a port 0 to 65535";
}

void TestFleetProbe::listenerRefused()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, token);
    QFETCH(int, mode);
    QFETCH(QString, error);

    QStringList arguments {"fleet", m_fleet, "--listen", address};
    // An empty token means the option itself is left out, not that an empty token file is passed.
    if (!token.isEmpty()) {
        const QString path = m_dir.filePath("refused-token");
        // The rows share one path; writeText truncates the file and sets its mode anew, so a row's
        // 0644 does not carry over to the next.
        QVERIFY(writeText(path, token, mode));
        arguments << "--token-file" << path;
    }
    // The fleet file is the one the running listener accepted, so a refusal can only come from the
    // listen options.
    const CliRun run = runCli(arguments);
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.join('\n').contains(error), qPrintable(run.describe()));
}

// Creates a QCoreApplication, enough for processes and timed waits, so the test needs no display.
QTEST_GUILESS_MAIN(TestFleetProbe)
#include "tst_fleetprobe.moc"
