// quorvan-cli fleet over several kktsim instances in different states.
#include "clirun.h"
#include "kktsimprocess.h"

#include <QFile>
#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString isoTime(const QDateTime &value)
{
    return value.toString(Qt::ISODateWithMs);
}

QString endpoint(const KktSimProcess &sim)
{
    return QStringLiteral("tcp:%1:%2").arg(sim.host()).arg(sim.port());
}

// The table line of a connection.
QString rowOf(const CliRun &run, const QString &connection)
{
    for (const QString &line : run.out) {
        if (line.startsWith(connection + QLatin1Char(' ')))
            return line;
    }
    return QString();
}

} // namespace

class TestCliFleet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void alarmsSortedByUrgency();
    void sameRowsAsJsonAndCsv();
    void healthyFleet();
    void silentRegisterIsBoundedByTheTimeout();
    void badFleetFile_data();
    void badFleetFile();

private:
    QString writeFleet(const QString &name, const QStringList &lines);
    KktSimProcess *startSim(const QString &name, const std::function<void(QJsonObject &)> &edit,
                            const QStringList &extra = QStringList());

    QTemporaryDir m_dir;
    QList<KktSimProcess *> m_sims;
    KktSimProcess *m_nearExpiry = nullptr;
    KktSimProcess *m_oldUnsent = nullptr;
    KktSimProcess *m_longShift = nullptr;
    KktSimProcess *m_healthy = nullptr;
    QString m_dead;
};

KktSimProcess *TestCliFleet::startSim(const QString &name,
                                      const std::function<void(QJsonObject &)> &edit,
                                      const QStringList &extra)
{
    const QString state = m_dir.filePath(name + ".json");
    QString error;
    if (!makeSimState(state, edit, &error)) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    auto *sim = new KktSimProcess(QStringList {"--quiet", "--state", state} + extra);
    m_sims << sim;
    if (!sim->start()) {
        qWarning("%s", qPrintable(sim->errorText()));
        return nullptr;
    }
    return sim;
}

void TestCliFleet::initTestCase()
{
    const QDateTime now = QDateTime::currentDateTime();
    const auto confirmAll = [](QJsonObject &state) {
        QJsonArray documents = state["documents"].toArray();
        for (int n = 0; n < documents.size(); ++n) {
            QJsonObject document = documents[n].toObject();
            document["confirmed"] = true;
            documents[n] = document;
        }
        state["documents"] = documents;
    };
    m_healthy = startSim("healthy", confirmAll);
    m_nearExpiry = startSim("expiry", [&](QJsonObject &state) {
        confirmAll(state);
        state["fnExpiration"] = isoTime(now.addDays(10));
    });
    // The registration document, never confirmed, 40 days old.
    m_oldUnsent = startSim("unsent",
                           [&](QJsonObject &state) {
                               QJsonArray documents = state["documents"].toArray();
                               QJsonObject registration = documents[0].toObject();
                               registration["dateTime"] = isoTime(now.addDays(-40));
                               documents[0] = registration;
                               state["documents"] = documents;
                           },
                           {"--ofd-delay", "100000000"});
    m_longShift = startSim("shift", [&](QJsonObject &state) {
        confirmAll(state);
        QJsonArray documents = state["documents"].toArray();
        documents.append(QJsonObject {{"number", 2},
                                      {"type", "shiftOpen"},
                                      {"dateTime", isoTime(now.addSecs(-50 * 3600))},
                                      {"fiscalSign", 12345},
                                      {"shiftNumber", 1},
                                      {"amount", "0"},
                                      {"confirmed", true}});
        state["documents"] = documents;
        state["shiftOpen"] = true;
        state["shiftNumber"] = 1;
        state["shiftFiscalDocs"] = 1;
    });
    QVERIFY(m_healthy && m_nearExpiry && m_oldUnsent && m_longShift);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    m_dead = QStringLiteral("tcp:127.0.0.1:%1").arg(server.serverPort());
}

void TestCliFleet::cleanupTestCase()
{
    qDeleteAll(m_sims);
}

QString TestCliFleet::writeFleet(const QString &name, const QStringList &lines)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write((lines.join('\n') + '\n').toUtf8());
    return path;
}

void TestCliFleet::alarmsSortedByUrgency()
{
    const QString fleet = writeFleet("all.txt",
                                     {"# every state", endpoint(*m_healthy),
                                      endpoint(*m_nearExpiry) + "  # FN near its end", "",
                                      endpoint(*m_oldUnsent), endpoint(*m_longShift), m_dead});
    const CliRun run = runCli({"fleet", fleet, "--timeout", "10"});
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    QCOMPARE(run.out.size(), 6);
    QVERIFY(run.out[0].startsWith("CONNECTION"));
    // Unreachable first, then the most alarms, the healthy register last.
    QVERIFY2(run.out[1].startsWith(m_dead + " ") && run.out[1].endsWith("unreachable"),
             qPrintable(run.describe()));
    QVERIFY2(run.out[2].startsWith(endpoint(*m_oldUnsent) + " "), qPrintable(run.describe()));
    QVERIFY2(run.out[5].startsWith(endpoint(*m_healthy) + " "), qPrintable(run.describe()));
    QCOMPARE(run.err.size(), 1);
    QVERIFY(run.err.first().contains(m_dead));

    const QString expiry = rowOf(run, endpoint(*m_nearExpiry));
    QVERIFY2(expiry.endsWith("FN expires in 10 days") || expiry.endsWith("FN expires in 9 days"),
             qPrintable(expiry));
    QVERIFY2(rowOf(run, endpoint(*m_oldUnsent))
                 .endsWith("OFD answer overdue, unsent OFD document 40d old"),
             qPrintable(run.describe()));
    const QString shift = rowOf(run, endpoint(*m_longShift));
    QVERIFY2(shift.contains(" open 2d ") && shift.endsWith("shift open 2d"), qPrintable(shift));
    // Numbers of the KKT and the FN, the expiry date and the last document.
    const QString healthy = rowOf(run, endpoint(*m_healthy));
    QVERIFY2(healthy.contains(" yes ") && healthy.contains(" 0010312345678901 ")
                 && healthy.contains(" 9999078900012345 ") && healthy.contains(" closed ")
                 && healthy.endsWith(" 1"),
             qPrintable(healthy));
}

void TestCliFleet::sameRowsAsJsonAndCsv()
{
    const QString fleet = writeFleet(
        "alarms.txt", {endpoint(*m_healthy), endpoint(*m_longShift), endpoint(*m_nearExpiry)});
    const CliRun json = runCli({"fleet", fleet, "--json"});
    QCOMPARE(json.exitCode, 1);
    const QJsonArray rows = json.json().value("registers").toArray();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[2].toObject().value("connection").toString(), endpoint(*m_healthy));
    QCOMPARE(rows[2].toObject().value("alarms").toArray().size(), 0);
    const QJsonObject shift
        = rows[0].toObject().value("shiftOpen").toBool() ? rows[0].toObject() : rows[1].toObject();
    QCOMPARE(shift.value("connection").toString(), endpoint(*m_longShift));
    QVERIFY(shift.value("shiftOpenHours").toInt() >= 49);
    QCOMPARE(shift.value("lastFdNumber").toInt(), 2);

    const CliRun csv = runCli({"fleet", fleet, "--csv"});
    QCOMPARE(csv.exitCode, 1);
    QCOMPARE(csv.out.size(), 4);
    QCOMPARE(csv.out[0],
             QString("connection,reachable,kkt,fn,fn_expires,days_left,shift,unsent,"
                     "oldest,last_fd,alarms"));
    QVERIFY(csv.out[3].startsWith(endpoint(*m_healthy) + ",yes,0010312345678901,"));
}

void TestCliFleet::healthyFleet()
{
    const CliRun run = runCli({"fleet", writeFleet("healthy.txt", {endpoint(*m_healthy)})});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(run.err.isEmpty());
}

void TestCliFleet::silentRegisterIsBoundedByTheTimeout()
{
    KktSimProcess silent({"--quiet", "--registered", "--fault", "silent:*"});
    QVERIFY2(silent.start(), qPrintable(silent.errorText()));
    const QString fleet = writeFleet("silent.txt", {endpoint(silent), endpoint(*m_healthy)});
    const CliRun run = runCli({"fleet", fleet, "--timeout", "2", "--jobs", "1"}, 30000);
    QVERIFY2(run.exitCode == 2, qPrintable(run.describe()));
    const QString row = rowOf(run, endpoint(silent));
    QVERIFY2(row.contains(" no ") && row.endsWith(" unreachable"), qPrintable(run.describe()));
    QVERIFY2(rowOf(run, endpoint(*m_healthy)).contains(" yes "), qPrintable(run.describe()));
    QCOMPARE(run.err, QStringList {"quorvan-cli: " + endpoint(silent) + ": no answer within 2 s"});
}

void TestCliFleet::badFleetFile_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown scheme") << QStringList {"tcp:127.0.0.1", "com:3"} << "line 2: ";
    QTest::newRow("bad port") << QStringList {"# x", "pos:10.0.0.1:99999"} << "line 2: bad port";
    QTest::newRow("host that is neither an address nor a name")
        << QStringList {"tcp:127.0.0.1", "tcp:192.168.%0."} << "line 2: bad host";
    QTest::newRow("only comments") << QStringList {"# nothing", ""} << "no connection listed";
}

void TestCliFleet::badFleetFile()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, error);
    const CliRun run = runCli({"fleet", writeFleet("bad.txt", lines)});
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(run.err.size(), 1);
    QVERIFY2(run.err.first().contains(error), qPrintable(run.describe()));
}

QTEST_GUILESS_MAIN(TestCliFleet)
#include "tst_clifleet.moc"
