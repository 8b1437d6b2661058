// quorvan-cli's page operations against kktsim: a whole shift from the CLI alone with the
// simulator's state file as the truth, receipt documents refused before anything is sent, each
// further command once, and the Russian confirmation on a terminal.
#include "clirun.h"
#include "kktsimprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The build has to define QUORVAN_SOURCE_DIR as a string literal; the compiler joins it with the
// rest of the path.
QString examplePath(const QString &name)
{
    return QStringLiteral(QUORVAN_SOURCE_DIR "/docs/examples/") + name;
}

// Connection options to put before a command; the simulator must be running, as its host and port
// are read here.
QStringList tcp(const KktSimProcess &sim)
{
    return {QStringLiteral("--tcp"), QStringLiteral("%1:%2").arg(sim.host()).arg(sim.port())};
}

// The requests kktsim has printed so far (--print-requests), by command name.
QStringList requests(KktSimProcess &sim)
{
    // Names are kept in the order printed and with repeats, so callers can compare sizes and count
    // one name.
    QStringList names;
    // From " EXTCMD_POS_GETSTATUS(0x2) request:" it takes EXTCMD_POS_GETSTATUS. A line without a
    // name of capitals, digits and underscores before the number is passed over.
    static const QRegularExpression request(
        QStringLiteral(" ([A-Z_0-9]+)\\(0x[0-9a-f]+\\) request:"));
    for (const QString &line : sim.outputLines()) {
        const QRegularExpressionMatch match = request.match(line);
        if (match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

// kktsim's output comes through a file: a status request marks where it is complete.
void settled(KktSimProcess &sim, const QProcessEnvironment &environment)
{
    // Counts the status requests, sends one more and waits for the count to rise. What was sent
    // earlier has been printed by then. The caller's own count therefore grows by one per call,
    // which is the "+ 1" in the tests below.
    const int marks = requests(sim).count(QStringLiteral("EXTCMD_POS_GETSTATUS"));
    QProcess status;
    status.setProcessEnvironment(environment);
    status.setStandardInputFile(QProcess::nullDevice());
    status.start(cliPath(),
                 {QStringLiteral("--tcp"), QStringLiteral("%1:%2").arg(sim.host()).arg(sim.port()),
                  QStringLiteral("status")});
    status.waitForFinished(60000);
    // Checks again and again until the line appears. On a timeout the macro records the failure
    // and returns from this function alone, so the calling test carries on with its next
    // statement.
    QTRY_VERIFY_WITH_TIMEOUT(requests(sim).count(QStringLiteral("EXTCMD_POS_GETSTATUS")) > marks,
                             30000);
}

// Reads the file afresh at each call. A file that cannot be opened or parsed gives an empty
// object, whose values are undefined, so the comparisons of the tests fail without a crash.
QJsonObject readState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The text of one element of an XML text kept in the state file.
QString elementText(const QString &xml, const QString &name)
{
    // Takes the first element of that name, without attributes or child elements. The text is
    // returned as written in the XML, and a missing element gives an empty string.
    const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
    return element.match(xml).captured(1);
}

// Replaces an existing file, so a test can reuse one name for several documents. The file is
// closed on return, before the caller starts the program that reads it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// A run of the program with a terminal as stdin, stdout and stderr; answer is typed once the
// question has been asked.
struct PtyRun
{
    // Stays -1 if the program could not be started on a terminal, was ended by a signal or ran out
    // of time.
    int exitCode = -1;
    QString output;
};

// Starts the program on a pseudo-terminal with fork and exec, gathers what it prints, types the
// answer when the question shows, and waits up to a minute for the end.
PtyRun runOnTerminal(const QStringList &arguments, const QByteArray &answer,
                     const QProcessEnvironment &environment)
{
    PtyRun run;
    // The byte arrays own the text that the pointer lists below refer to, so these lists must stay
    // unchanged until execve() has been called.
    QList<QByteArray> argv {QFile::encodeName(cliPath())};
    for (const QString &argument : arguments)
        argv << argument.toUtf8();
    QList<QByteArray> env;
    for (const QString &entry : environment.toStringList())
        env << entry.toUtf8();
    // execve() wants arrays of pointers ended by a null pointer. They are built before the fork,
    // so the child has nothing to allocate.
    std::vector<char *> argp, envp;
    for (QByteArray &a : argv)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int master = -1;
    // Returns in both processes: the child gets 0 and the new terminal as its three standard
    // streams, the parent gets the child's id and the master side.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return run;
    if (pid == 0) {
        // execve() comes back only on failure. _exit() then ends the child without running the
        // exit handlers or flushing the buffers it inherited from the test program.
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    QByteArray output;
    bool answered = false;
    // Covers the whole run, not a single read.
    QDeadlineTimer deadline(60000);
    int status = 0;
    for (;;) {
        // select() overwrites the set, and on Linux the timeout too, so both are made anew in each
        // turn.
        fd_set read;
        FD_ZERO(&read);
        FD_SET(master, &read);
        // Fifty milliseconds: output is picked up at once, and the checks for the end and the
        // deadline still run when nothing is printed.
        timeval wait {0, 50000};
        if (select(master + 1, &read, nullptr, nullptr, &wait) > 0) {
            char buffer[4096];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0)
                output.append(buffer, int(got));
        }
        // Searches all output gathered so far, as bytes, so a question split between two reads is
        // found as well. The question stays in the buffer, and the flag keeps the answer from
        // being typed again in the next turn.
        if (!answered && output.contains("[д/Н]")) {
            const QByteArray line = answer + '\n';
            if (::write(master, line.constData(), size_t(line.size())) == line.size())
                answered = true;
        }
        // With WNOHANG the call returns 0 while the program runs, and its id once it has ended.
        if (waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (deadline.hasExpired()) {
            kill(pid, SIGKILL);
            // Waits for the killed child so that no zombie is left. The -1 set next keeps its
            // status from being taken for a normal exit.
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
    }
    // What is left after the end.
    for (;;) {
        char buffer[4096];
        fd_set read;
        FD_ZERO(&read);
        FD_SET(master, &read);
        // A zero timeout takes what is already there and does not wait for more.
        timeval wait {0, 0};
        if (select(master + 1, &read, nullptr, nullptr, &wait) <= 0)
            break;
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;
        output.append(buffer, int(got));
    }
    ::close(master);
    // Decoded in one piece, because a read can end in the middle of a two-byte Cyrillic letter.
    run.output = QString::fromUtf8(output);
    // The exit code is valid only for a program that ended by itself, hence both checks.
    if (status >= 0 && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace

// Most tests start a simulator of their own, run the program against it and then look at three
// things: the program's output, the requests the simulator printed, and the state file it keeps.
// The temporary folder is shared, so state files have different names and documents are rewritten
// before use.
class TestCliOps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void commandHelp_data();
    void commandHelp();
    void wholeShift();
    void exampleDocumentsValid();
    void badDocumentRefused_data();
    void badDocumentRefused();
    void priceWithDiscountSent_data();
    void priceWithDiscountSent();
    void eachCommandOnce();
    void registerAgain();
    void fnClose();
    void russianPrompt_data();
    void russianPrompt();
    void questionsInRussian_data();
    void questionsInRussian();

private:
    // Runs the program with the folders of this test case. The caller supplies the connection
    // options, usually through tcp().
    CliRun cli(const QStringList &arguments) const { return runCli(arguments, 60000, m_env); }

    QTemporaryDir m_dir;
    // Filled by initTestCase() and also used by settled() and runOnTerminal(), so all runs see the
    // same folders.
    QProcessEnvironment m_env;
};

void TestCliOps::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo::exists(cliPath()));
    m_env = QProcessEnvironment::systemEnvironment();
    // Each variable gets a folder named after it in lower case, such as xdg_data_home, so the runs
    // find no settings or data of the user who starts the tests.
    for (const char *name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                             "XDG_RUNTIME_DIR", "QUORVAN_DATA_DIR"}) {
        const QString path = m_dir.filePath(QString::fromLatin1(name).toLower());
        QVERIFY(QDir().mkpath(path));
        m_env.insert(QString::fromLatin1(name), path);
    }
}

void TestCliOps::commandHelp_data()
{
    QTest::addColumn<QString>("command");
    // Starts with a blank if there are arguments, as it is appended directly to the command's
    // name.
    QTest::addColumn<QString>("usage"); // the arguments after the command
    // Whether the help has to list --yes, that is, whether the command asks for a confirmation.
    QTest::addColumn<bool>("asks");

    QTest::newRow("receipt") << "receipt"
                             << " FILE" << true;
    QTest::newRow("correction") << "correction"
                                << " FILE" << true;
    QTest::newRow("registration") << "registration"
                                  << "" << false;
    QTest::newRow("register") << "register"
                              << " FILE" << true;
    QTest::newRow("fn-close") << "fn-close"
                              << "" << true;
    QTest::newRow("ofd-confirmation") << "ofd-confirmation"
                                      << " FD" << false;
    QTest::newRow("document") << "document"
                              << " FD" << false;
    QTest::newRow("registration-report") << "registration-report"
                                         << " N" << false;
    QTest::newRow("repeat-last") << "repeat-last"
                                 << "" << false;
    QTest::newRow("text") << "text"
                          << " FILE" << false;
    QTest::newRow("drawer") << "drawer"
                            << " [status | open]" << true;
    QTest::newRow("display") << "display"
                             << " TEXT" << false;
    QTest::newRow("settings-get") << "settings-get"
                                  << " KIND" << false;
    QTest::newRow("settings-set") << "settings-set"
                                  << " KIND FILE" << true;
}

// Compares a command's own help with the row, then checks that the general help has the command
// and the same example line.
void TestCliOps::commandHelp()
{
    QFETCH(QString, command);
    QFETCH(QString, usage);
    QFETCH(bool, asks);
    const CliRun run = cli({command, "--help"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.value(0), "Usage: quorvan-cli CONNECTION " + command + usage);
    // The example itself is the line after this heading. A missing heading gives -1, which the
    // next check reports.
    const int example = run.out.indexOf("Example:");
    QVERIFY2(example > 0, qPrintable(run.describe()));
    QVERIFY2(run.out.value(example + 1).startsWith("  quorvan-cli --tcp 192.168.0.120 " + command),
             qPrintable(run.describe()));
    // Looking up a regular expression in a string list matches whole lines, so the pattern has to
    // end with ".*". The comparison works both ways: the option must also be missing for a command
    // that does not ask.
    QCOMPARE((run.out.indexOf(QRegularExpression("  --yes .*")) >= 0), asks);
    // The general help lists it with its example too.
    const CliRun general = cli({"--help"});
    QVERIFY(general.out.indexOf(QRegularExpression("  " + command + " .*")) >= 0);
    QVERIFY(general.out.contains(run.out.value(example + 1)));
}

// Runs a shift in order against one simulator. The sums are read from its state file, not from the
// program's own output.
void TestCliOps::wholeShift()
{
    const QString state = m_dir.filePath("shift.json");
    KktSimProcess sim({"--registered", "--state", state, "--print-requests"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // The opening comes first because the documents after it belong to an open shift. The closing
    // is kept out of the list so that the counters can be read before it.
    const QList<QStringList> day = {
        {"shift-open", "--yes", "--cashier", "Иванов"},
        {"receipt", examplePath("receipt.json"), "--yes"},
        {"correction", examplePath("correction.json"), "--yes"},
        {"cash-in", "1500.00", "--yes"},
        {"cash-out", "200.50", "--yes"},
        {"x-report", "--yes"},
    };
    for (const QStringList &command : day) {
        const CliRun run = cli(tcp(sim) + command);
        QVERIFY2(run.exitCode == 0, qPrintable(command.first() + ": " + run.describe()));
    }
    // Before the Z report resets the shift's counters: the day's sums as the register keeps
    // them (by hand: the receipt 46.00 x 2 - 2.00 + 96.00 = 186.00, paid 100.00 cash and
    // 86.00 electronically; the correction 100.28 cash and 50.99 electronically).
    const QString counters = readState(state).value("counters").toString();
    // 100.00 from the receipt and 100.28 from the correction.
    QCOMPARE(elementText(counters, "ShiftSumCashSale"), QString("200.28"));
    // 86.00 from the receipt and 50.99 from the correction.
    QCOMPARE(elementText(counters, "ShiftSumCashlessSale"), QString("136.99"));
    // The two documents together: 186.00 + 151.27.
    QCOMPARE(elementText(counters, "CumulativeTotal"), QString("337.27"));
    QCOMPARE(elementText(counters, "ShiftIncomeSumCash"), QString("1500.00"));
    QCOMPARE(elementText(counters, "ShiftOutcomeSumCash"), QString("200.50"));
    // Cash sales and cash put in, less cash taken out: 200.28 + 1500.00 - 200.50.
    QCOMPARE(elementText(counters, "CashDrawerSumCash"), QString("1499.78"));

    const CliRun close = cli(tcp(sim) + QStringList {"shift-close", "--yes"});
    QVERIFY2(close.exitCode == 0, qPrintable(close.describe()));

    const QJsonObject after = readState(state);
    QCOMPARE(after.value("shiftOpen").toBool(), false);
    QStringList types;
    QStringList amounts;
    for (const QJsonValue &document : after.value("documents").toArray()) {
        types << document.toObject().value("type").toString();
        amounts << document.toObject().value("amount").toString();
    }
    // The registration is there from the start because the simulator was started with
    // --registered.
    QCOMPARE(types,
             QStringList({"registration", "shiftOpen", "receipt", "correction", "shiftClose"}));
    // The state file keeps amounts in ten-thousandths: 186.00 is 1860000 and 151.27 is 1512700.
    // The two entries are the receipt and the correction.
    QCOMPARE(amounts.mid(2, 2), QStringList({"1860000", "1512700"}));
    // One request each, nothing more: the receipt and the correction were sent once.
    settled(sim, m_env);
    const QStringList sent = requests(sim);
    QCOMPARE(sent.count("EXTCMD_POS_RECEIPT"), 1);
    QCOMPARE(sent.count("EXTCMD_POS_CORRECTION"), 1);
}

void TestCliOps::exampleDocumentsValid()
{
    // The shipped examples against the input schema, by the independent validator.
    QProcess python;
    // Needs python3 with the jsonschema package, and fails without them. Each example is checked
    // against its own definition by a small schema that refers to it and brings the shared
    // definitions along.
    python.start("python3",
                 {"-c",
                  "import json, sys, jsonschema\n"
                  "schema = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                  "for path, kind in ((sys.argv[2], 'receipt-input'), (sys.argv[3], "
                  "'correction-input')):\n"
                  "    jsonschema.Draft202012Validator({'$ref': '#/$defs/' + kind, '$defs': "
                  "schema['$defs']}).validate(json.load(open(path, encoding='utf-8')))\n",
                  QStringLiteral(QUORVAN_SOURCE_DIR "/docs/quorvan-cli.schema.json"),
                  examplePath("receipt.json"), examplePath("correction.json")});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
}

void TestCliOps::badDocumentRefused_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("refusal"); // the start of the text after the file's name

    QFile example(examplePath("receipt.json"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    const QByteArray receipt = example.readAll();
    // Replaces all places where the text occurs, in a copy of the shipped receipt. If the text is
    // not there the document stays valid, so the needles in the rows have to match the example
    // exactly.
    const auto edited = [&receipt](const QByteArray &from, const QByteArray &to) {
        QByteArray copy = receipt;
        return copy.replace(from, to);
    };

    QTest::newRow("a float sum") << "receipt" << edited("\"46.00\"", "46.0")
                                 << "$.items[0].price: is a floating-point number";
    // An integer counts kopecks, so 9600 is 96.00; the same value with a decimal point is refused.
    QTest::newRow("a float in integer kopecks")
        << "receipt" << edited("9600", "9600.0") << "$.items[1].price: is a floating-point number";
    QTest::newRow("negative kopecks") << "receipt" << edited("9600", "-9600")
                                      << "$.items[1].price: -9600 kopecks must be from 0.00 to "
                                         "9999999.00";
    // This is 10000000.00. The largest sum accepted, 9999999.00, is 999999900 kopecks.
    QTest::newRow("kopecks past the page's limit")
        << "receipt" << edited("9600", "1000000000")
        << "$.items[1].price: 1000000000 kopecks must be from 0.00 to 9999999.00";
    QTest::newRow("three decimals in a sum")
        << "receipt" << edited("\"46.00\"", "\"46.001\"")
        << "$.items[0].price: \"46.001\" has more than two decimals";
    QTest::newRow("a negative quantity")
        << "receipt" << edited("\"quantity\": \"2\"", "\"quantity\": \"-2\"")
        << "$.items[0].quantity: \"-2\" must be above 0";
    QTest::newRow("four decimals in a quantity")
        << "receipt" << edited("\"1.000\"", "\"1.0005\"")
        << "$.items[1].quantity: \"1.0005\" has more than three decimals";
    // The comma goes with the field, so what is left is still valid JSON and the refusal is about
    // the missing field.
    QTest::newRow("a missing tax")
        << "receipt" << edited("\"tax\": \"vat10/110\",", "") << "$.items[1].tax: is missing";
    QTest::newRow("an unknown tax")
        << "receipt" << edited("\"vat10/110\"", "\"vat20\"") << "$.items[1].tax: must be one of";
    QTest::newRow("an unknown field")
        << "receipt"
        << edited("\"article\": \"10001\"", "\"article\": \"10001\", \"colour\": \"red\"")
        << "$.items[0].colour: is not a known field";
    // Made by editing the text, since a JSON object in memory could not hold the same field twice.
    QTest::newRow("a field twice")
        << "receipt"
        << edited("\"type\": \"income\"", "\"type\": \"income\", \"type\": \"expense\"")
        << "$: the field \"type\" is given twice";
    QTest::newRow("a total that does not add up")
        << "receipt" << edited("\"186.00\"", "\"185.00\"")
        << "$.total: 185.00 is not the items' total 186.00";
    QTest::newRow("a discount and a markup")
        << "receipt"
        << edited("\"discount\": \"2.00\"", "\"discount\": \"2.00\", \"markup\": \"1.00\"")
        << "$.items[0].markup: an item has a discount or a markup, not both";
    // The position is 46.00 x 2 - 2.00 = 90.00, but 40.00 x 2 is 80.00.
    QTest::newRow("a price with discount the discount does not make")
        << "receipt"
        << edited("\"discount\": \"2.00\"",
                  "\"discount\": \"2.00\", \"price_with_discount\": \"40.00\"")
        << "$.items[0].price_with_discount: 40.00 x quantity is 80.00, not the position's 90.00";
    QTest::newRow("a price with discount above the price, no markup")
        << "receipt"
        << edited("\"description\"", "\"price_with_discount\": \"120.00\", \"description\"")
        << "$.items[1].price_with_discount: 120.00 x quantity is 120.00, not the position's 96.00";
    // 96.00 plus the markup of 4.00 is 100.00, while 9600 kopecks are 96.00.
    QTest::newRow("a price with discount the markup does not make")
        << "receipt"
        << edited("\"description\"",
                  "\"markup\": \"4.00\", \"price_with_discount\": 9600, \"description\"")
        << "$.items[1].price_with_discount: 96.00 x quantity is 96.00, not the position's 100.00";
    // The position is 100.00 x 3 - 10.00 = 290.00. 96.67 is the nearest price in kopecks, but
    // times three it gives 290.01, and payments of that same sum do not make it acceptable.
    QTest::newRow("a price with discount a kopeck off over the quantity")
        << "receipt"
        << QByteArray(R"({"document": "receipt", "type": "income", "tax_system": "general",
            "items": [{"article": "1", "name": "Товар", "price": "100.00", "quantity": 3,
                       "tax": "no-vat", "discount": "10.00", "price_with_discount": "96.67"}],
            "payments": {"cash": "290.01"}})")
        << "$.items[0].price_with_discount: 96.67 x quantity is 290.01, not the position's 290.00";
    QTest::newRow("no payment") << "receipt"
                                << edited("\"cash\": \"100.00\",\n    \"electronic\": \"86.00\"",
                                          "\"cash\": \"0\"")
                                << "$.payments: no payment";
    QTest::newRow("no items") << "receipt"
                              << QByteArray(R"({"document": "receipt", "type": "income",
                                 "tax_system": "general", "items": [], "payments": {"cash": 1}})")
                              << "$.items: no items";
    QTest::newRow("another document's kind") << "receipt" << edited("\"receipt\"", "\"correction\"")
                                             << "$.document: must be \"receipt\"";
    // The bytes ff and fe do not occur in UTF-8.
    QTest::newRow("invalid UTF-8")
        << "receipt" << edited("Иванов", "\xff\xfe") << "$: not JSON: parse error";
    // 10 << 20 is 10485760 characters, about ten times the limit. The text is otherwise complete
    // JSON, so its size is the reason for the refusal.
    QTest::newRow("a 10 MB document") << "receipt"
                                      << QByteArray("{\"document\": \"receipt\", \"header\": \"")
            + QByteArray(10 << 20, 'x') + QByteArray("\"}")
                                      << "$: larger than 1 MiB";
    // The largest double is about 1.8e308.
    QTest::newRow("a number beyond a double")
        << "receipt" << edited("9600", "1e999") << "$: not JSON: number overflow";
    QTest::newRow("not JSON") << "receipt" << QByteArray("document: receipt")
                              << "$: not JSON: parse error";
    QTest::newRow("a correction's float cash")
        << "correction"
        << QByteArray(R"({"document": "correction", "type": "income", "tax_system": 1,
            "payments": {"cash": 100.28}})")
        << "$.payments.cash: is a floating-point number";
    // 100.28 and 5099 kopecks, which are 50.99, make 151.27, one kopeck less than the total given.
    QTest::newRow("a correction's total that does not add up")
        << "correction"
        << QByteArray(R"({"document": "correction", "type": "expense", "tax_system": "patent",
            "payments": {"cash": "100.28", "electronic": 5099}, "total": "151.28"})")
        << "$.total: 151.28 is not the payments' total 151.27";
    QTest::newRow("a correction's PaymentType 2")
        << "correction"
        << QByteArray(R"({"document": "correction", "type": 2, "tax_system": "general",
            "payments": {"cash": "1"}})")
        << "$.type: must be income or expense (or 1 and 3)";
    QTest::newRow("a correction's unknown type")
        << "correction"
        << QByteArray(R"({"document": "correction", "type": "return", "tax_system": "general",
            "payments": {"cash": "1"}})")
        << "$.type: must be income or expense (or 1 and 3)";
}

// Gives the same document once as a file and once on stdin, and expects the same refusal both
// times with no request sent.
void TestCliOps::badDocumentRefused()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, document);
    QFETCH(QString, refusal);
    KktSimProcess sim({"--registered", "--print-requests"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // The shift is opened first, so a closed shift cannot be the reason for the refusal.
    QVERIFY(cli(tcp(sim) + QStringList {"shift-open", "--yes"}).exitCode == 0);
    const int before = requests(sim).size();

    const QString path = m_dir.filePath("bad.json");
    QVERIFY(writeFile(path, document));
    const CliRun run = cli(tcp(sim) + QStringList {command, path, "--yes"});
    QCOMPARE(run.exitCode, 64);
    QCOMPARE(run.err.size(), 1);
    // The line names the file first, then the place in the document and what is wrong with it.
    QVERIFY2(run.err.first().startsWith(QStringLiteral("quorvan-cli: %1: %2").arg(path, refusal)),
             qPrintable(run.describe()));
    QVERIFY2(run.err.first().endsWith("; nothing was sent"), qPrintable(run.describe()));
    QVERIFY(run.out.isEmpty());
    // Not a request, not even the status a fiscal command reads first.
    settled(sim, m_env);
    // The one new request is the status that settled() sent to mark the end of the output.
    QCOMPARE(requests(sim).size(), before + 1);

    // The same document from stdin, and --json: the error object names the path too.
    QProcess process;
    process.setProcessEnvironment(m_env);
    process.start(cliPath(), tcp(sim) + QStringList {command, "-", "--yes", "--json"});
    QVERIFY(process.waitForStarted());
    process.write(document);
    // Gives the program its end of file; until then it cannot know that the document is complete.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 64);
    const QJsonObject error = QJsonDocument::fromJson(process.readAllStandardOutput())
                                  .object()
                                  .value("error")
                                  .toObject();
    // With stdin the "-" stands where the file's name was.
    QVERIFY2(error.value("description").toString().startsWith("-: " + refusal),
             qPrintable(error.value("description").toString()));
    settled(sim, m_env);
    // Two by now: one marking status from each call of settled().
    QCOMPARE(requests(sim).size(), before + 2);
}

void TestCliOps::priceWithDiscountSent_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("total");
    // A flat list with two numbers per position: the price, then the quantity.
    QTest::addColumn<QList<double>>("sent"); // price with discount and quantity of each position

    // The goods item dialog's own case: 10.00 x 3 less 1.00 cannot be spread in whole kopecks,
    // so the position goes out as 2 at 9.67 and 1 at 9.66.
    QTest::newRow("computed, split in two")
        << QByteArray(R"("price": "10.00", "quantity": 3, "discount": "1.00",
                         "price_with_discount": "computed")")
        << "29.00" << QList<double> {9.67, 2.0, 9.66, 1.0};
    // 46.00 x 2 - 2.00 = 90.00, which is 45.00 each.
    QTest::newRow("given, agreeing with the discount")
        << QByteArray(R"("price": "46.00", "quantity": "2", "discount": "2.00",
                         "price_with_discount": "45.00")")
        << "90.00" << QList<double> {45.0, 2.0};
    // 9.97 x 0.333 = 3.32001, the kopeck the dialog makes of 3.33 less 0.01.
    QTest::newRow("given, agreeing to the kopeck")
        << QByteArray(R"("price": "10.00", "quantity": "0.333", "discount": 1,
                         "price_with_discount": "9.97")")
        << "3.32" << QList<double> {9.97, 0.333};
    // 10.00 x 3 + 0.30 = 30.30. The 1010 is an integer and so counts kopecks: 10.10, and 10.10 x 3
    // is 30.30.
    QTest::newRow("given, agreeing with the markup")
        << QByteArray(R"("price": "10.00", "quantity": 3, "markup": "0.30",
                         "price_with_discount": 1010)")
        << "30.30" << QList<double> {10.10, 3.0};
}

// Sends a receipt with one item and looks in the --json output at the positions it was turned
// into.
void TestCliOps::priceWithDiscountSent()
{
    QFETCH(QByteArray, item);
    QFETCH(QString, total);
    QFETCH(QList<double>, sent);
    KktSimProcess sim({"--registered", "--print-requests"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    QVERIFY(cli(tcp(sim) + QStringList {"shift-open", "--yes"}).exitCode == 0);
    const QString path = m_dir.filePath("item.json");
    // The row's fields are pasted into a complete receipt. The total is used twice, as the cash
    // payment and as the document's total, so both agree with the item.
    QVERIFY(writeFile(path,
                      R"({"document": "receipt", "type": "income", "tax_system": "general",
        "items": [{"article": "1", "name": "Товар", "tax": "no-vat", )"
                          + item + R"(}], "payments": {"cash": ")" + total.toUtf8()
                          + R"("}, "total": ")" + total.toUtf8() + R"("})"));
    const CliRun run = cli(tcp(sim) + QStringList {"receipt", path, "--yes", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    // One position is an object, more a list.
    const QJsonValue sentItems = run.json().value("Items").toObject().value("ArmReceiptItem");
    const QJsonArray items
        = sentItems.isArray() ? sentItems.toArray() : QJsonArray {sentItems.toObject()};
    // Two numbers in the list stand for one position: four numbers for the split row, two for the
    // others.
    QCOMPARE(items.size(), sent.size() / 2);
    for (int n = 0; n < items.size(); ++n) {
        // QCOMPARE allows doubles a tiny relative difference, so prices such as 9.67 need not be
        // equal to the last bit.
        QCOMPARE(items[n].toObject().value("PriceWithDiscount").toDouble(), sent[2 * n]);
        QCOMPARE(items[n].toObject().value("Quantity").toDouble(), sent[2 * n + 1]);
    }
}

// One simulator serves all steps, and later ones build on earlier ones: the drawer is read as open
// after it was opened, and the settings are changed, refused and restored in turn. Keep the order
// when adding a step.
void TestCliOps::eachCommandOnce()
{
    const QString state = m_dir.filePath("commands.json");
    KktSimProcess sim({"--registered", "--state", state, "--print-requests"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));

    CliRun run = cli(tcp(sim) + QStringList {"registration"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("ИНН: 7700000000"), qPrintable(run.describe()));
    QVERIFY2(run.out.contains("Причина последней регистрации/перерегистрации: первичная "
                              "регистрация"),
             qPrintable(run.describe()));

    // The simulator starts registered, so report 1 and document 1 already exist.
    run = cli(tcp(sim) + QStringList {"registration-report", "1"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("Номер документа: 1"), qPrintable(run.describe()));

    run = cli(tcp(sim) + QStringList {"document", "1"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("* Печать документа по номеру успешна *"),
             qPrintable(run.describe()));
    run = cli(tcp(sim) + QStringList {"repeat-last"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));

    // A document not yet confirmed: the register's refusal, exit 1.
    run = cli(tcp(sim) + QStringList {"ofd-confirmation", "1"});
    QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(run.describe()));
    // The text checked goes with the exit status: the confirmation's data on success, the
    // register's error 51 on a refusal.
    QVERIFY2(run.exitCode == 0 ? run.out.contains("ИНН ОФД: 7704358518")
                               : run.err.first().contains("(51 - FN)"),
             qPrintable(run.describe()));

    const QString text = m_dir.filePath("notice.txt");
    // The indented second line checks that leading blanks and line breaks arrive unchanged.
    QVERIFY(writeFile(text, "Касса 2\n  закрыта на обед\n"));
    run = cli(tcp(sim) + QStringList {"text", text});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(readState(state).value("nonFiscalText").toString(),
             QString("Касса 2\n  закрыта на обед\n"));

    // The argument holds a backslash and an n, as typed in a shell; the program turns them into a
    // line feed, as the state file shows.
    run = cli(tcp(sim) + QStringList {"display", "Добро пожаловать\\nКасса 2"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(readState(state).value("displayText").toString(),
             QString("Добро пожаловать\nКасса 2"));

    // Without a further word the command reads the drawer's status. The text is on the second line
    // of the output.
    run = cli(tcp(sim) + QStringList {"drawer"});
    QCOMPARE(run.out.value(1), QString("* Статус денежного ящика: закрыт *"));
    run = cli(tcp(sim) + QStringList {"drawer", "open", "--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(!readState(state).value("drawerOpenedAt").toString().isEmpty());
    run = cli(tcp(sim) + QStringList {"drawer", "status"});
    QCOMPARE(run.out.value(1), QString("* Статус денежного ящика: открыт *"));

    // A kind by name and by number; the read's --json is what the write takes.
    run = cli(tcp(sim) + QStringList {"settings-get", "network", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QJsonObject network = run.json();
    QCOMPARE(network.value("fields").toObject().value("Dns2").toString(), QString("8.8.8.8"));
    QJsonObject fields = network.value("fields").toObject();
    fields["Dns2"] = "1.1.1.1";
    network["fields"] = fields;
    const QString file = m_dir.filePath("network.json");
    QVERIFY(writeFile(file, QJsonDocument(network).toJson()));
    // The read used the name "network" and the write uses the number 1, and both mean the same
    // kind.
    run = cli(tcp(sim) + QStringList {"settings-set", "1", file, "--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("  Dns2: \"8.8.8.8\" -> \"1.1.1.1\""), qPrintable(run.describe()));
    QCOMPARE(
        elementText(readState(state).value("settings").toObject().value("1").toString(), "Dns2"),
        QString("1.1.1.1"));
    // A value no page writes is refused before anything is sent.
    const int before = requests(sim).count("EXTCMD_POS_SET_SETTINGS");
    // (With a static address: under DHCP the page sends no address of its own.)
    fields["Type"] = "0";
    fields["IP"] = "999.1.1.1";
    network["fields"] = fields;
    QVERIFY(writeFile(file, QJsonDocument(network).toJson()));
    run = cli(tcp(sim) + QStringList {"settings-set", "network", file, "--yes"});
    QVERIFY2(run.exitCode == 64, qPrintable(run.describe()));
    QVERIFY2(run.err.value(0).contains("IP: \"999.1.1.1\" is not an IPv4 address"),
             qPrintable(run.describe()));
    settled(sim, m_env);
    QCOMPARE(requests(sim).count("EXTCMD_POS_SET_SETTINGS"), before);
    // settings-restore takes the kinds by name too.
    const QString dump = m_dir.filePath("dump.json");
    QVERIFY(cli(tcp(sim) + QStringList {"settings-dump", dump}).exitCode == 0);
    run = cli(tcp(sim)
              + QStringList {"settings-set", "network", m_dir.filePath("network-8.json"), "--yes"});
    QCOMPARE(run.exitCode, 64); // no such file: nothing read, nothing sent
    // Fields left out keep the register's values.
    network["fields"] = QJsonObject {{"Dns2", "8.8.4.4"}};
    QVERIFY(writeFile(file, QJsonDocument(network).toJson()));
    QVERIFY(cli(tcp(sim) + QStringList {"settings-set", "network", file, "--yes"}).exitCode == 0);
    run = cli(tcp(sim)
              + QStringList {"settings-restore", dump, "--kind", "network", "--kind", "log-level",
                             "--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("  Dns2: \"8.8.4.4\" -> \"1.1.1.1\""), qPrintable(run.describe()));
    QCOMPARE(
        elementText(readState(state).value("settings").toObject().value("1").toString(), "Dns2"),
        QString("1.1.1.1"));
    // The dump is good, so the refusal is about "kkt", which is not a kind that can be written;
    // settings-set refuses it too.
    run = cli(tcp(sim) + QStringList {"settings-restore", dump, "--kind", "kkt", "--yes"});
    QCOMPARE(run.exitCode, 64);

    run = cli(tcp(sim) + QStringList {"settings-set", "kkt", file, "--yes"});
    QCOMPARE(run.exitCode, 64);
    // One past the last kind. The error lists the kinds that exist, up to item-cut-mode (12).
    run = cli(tcp(sim) + QStringList {"settings-get", "13"});
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.first().contains("item-cut-mode (12)"), qPrintable(run.describe()));
}

// Reads the registration parameters, edits them and sends them back. The refused variants come
// first, while the register still has its single registration.
void TestCliOps::registerAgain()
{
    const QString state = m_dir.filePath("register.json");
    KktSimProcess sim({"--registered", "--state", state, "--print-requests"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    CliRun run = cli(tcp(sim) + QStringList {"registration", "--json"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QJsonObject parameters = run.json();
    parameters["Reason"] = 3;
    parameters["Address"] = "г. Тверь, ул. Новая, д. 2";
    // The blanks at both ends are there to be trimmed; the check is at the end.
    parameters["CheckUrl1"] = "  www.nalog.gov.ru  ";
    const QString file = m_dir.filePath("parameters.json");

    // Reason 4 and no tax system are the page's refusals: nothing is sent.
    const int before = requests(sim).size();
    // Edits go into copies, so the good parameters are still at hand for the real run below.
    QJsonObject refused = parameters;
    refused["Reason"] = 4;
    QVERIFY(writeFile(file, QJsonDocument(refused).toJson()));
    QCOMPARE(cli(tcp(sim) + QStringList {"register", file, "--yes"}).exitCode, 64);
    refused = parameters;
    refused["TaxingScheme"] = 0;
    QVERIFY(writeFile(file, QJsonDocument(refused).toJson()));
    run = cli(tcp(sim) + QStringList {"register", file, "--yes"});
    QCOMPARE(run.exitCode, 64);
    QVERIFY2(run.err.first().contains("$.TaxingScheme: must be from 1 to 63"),
             qPrintable(run.describe()));
    settled(sim, m_env);
    // One marking status covers both refused runs: if either had sent a request, the count would
    // be higher.
    QCOMPARE(requests(sim).size(), before + 1);

    QVERIFY(writeFile(file, QJsonDocument(parameters).toJson()));
    run = cli(tcp(sim) + QStringList {"register", file, "--yes"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("* Регистрация успешна *"), qPrintable(run.describe()));
    const QJsonArray registrations = readState(state).value("registrations").toArray();
    // The registration the simulator started with, and the one just made at index 1.
    QCOMPARE(registrations.size(), 2);
    const QString sent = registrations[1].toObject().value("parameters").toString();
    QCOMPARE(elementText(sent, "Reason"), QString("3"));
    QCOMPARE(elementText(sent, "Address"), QString("г. Тверь, ул. Новая, д. 2"));
    // Trimmed as the page trims it.
    QCOMPARE(elementText(sent, "CheckUrl1"), QString("www.nalog.gov.ru"));
    // Not edited here, so it shows that values read from the register go back unchanged.
    QCOMPARE(elementText(sent, "OFDPort"), QString("7777"));
}

void TestCliOps::fnClose()
{
    const QString state = m_dir.filePath("fnclose.json");
    KktSimProcess sim({"--registered", "--state", state});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // Remembered so that the check below needs no particular number, just a change.
    const int phase = readState(state).value("lifePhase").toInt();
    const CliRun run = cli(tcp(sim) + QStringList {"fn-close", "--yes", "--cashier", "Петров"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(run.out.contains("* Закрытие ФН успешно *"), qPrintable(run.describe()));
    const QJsonObject after = readState(state);
    QVERIFY(after.value("lifePhase").toInt() != phase);
    // The closing has to be the last document on the register.
    QCOMPARE(after.value("documents").toArray().last().toObject().value("type").toString(),
             QString("fnClose"));
}

// The answer is compared without regard to blanks around it or to case, and as a whole, so "да
// нет" is not taken for "да".
void TestCliOps::russianPrompt_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("yes");

    QTest::newRow("д") << QByteArray("д") << true;
    QTest::newRow("Да in capitals") << QByteArray("ДА") << true;
    QTest::newRow("да with blanks") << QByteArray("  да ") << true;
    QTest::newRow("y") << QByteArray("y") << true;
    QTest::newRow("Yes") << QByteArray("Yes") << true;
    QTest::newRow("н") << QByteArray("н") << false;
    QTest::newRow("an empty line is the default no") << QByteArray("") << false;
    QTest::newRow("нет") << QByteArray("нет") << false;
    QTest::newRow("да нет is not a yes") << QByteArray("да нет") << false;
}

// The command is given without --yes on a terminal, so the program asks. The simulator's log then
// shows whether the drawer was opened.
void TestCliOps::russianPrompt()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, yes);
    KktSimProcess sim({"--registered", "--print-requests"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    const PtyRun run = runOnTerminal(tcp(sim) + QStringList {"drawer", "open"}, answer, m_env);
    QVERIFY2(run.output.contains("Открыть денежный ящик ККТ"), qPrintable(run.output));
    QVERIFY2(run.output.contains("[д/Н]"), qPrintable(run.output));
    // A refusal by the user ends like bad usage, with 64.
    QVERIFY2(run.exitCode == (yes ? 0 : 64), qPrintable(run.output));
    settled(sim, m_env);
    // The drawer's command, 36, has no name of its own in kktsim's lines.
    const QStringList lines = sim.outputLines();
    // Looks for the command's number in the raw lines, 36 being 0x24. The comparison with the
    // row's answer also catches a request that was sent after a no.
    QCOMPARE(std::any_of(lines.cbegin(), lines.cend(),
                         [](const QString &line) { return line.contains("(0x24) request:"); }),
             yes);
    if (!yes)
        QVERIFY2(run.output.contains("not confirmed, nothing was sent"), qPrintable(run.output));
}

void TestCliOps::questionsInRussian_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("question"); // KKT: the register's connection

    QTest::newRow("shift-open") << QStringList {"shift-open"} << "Открыть смену на ККТ KKT?";
    QTest::newRow("shift-close") << QStringList {"shift-close"}
                                 << "Закрыть смену на ККТ KKT с Z-отчётом?";
    QTest::newRow("shift-close without the Z report")
        << QStringList {"shift-close", "--no-z-report"} << "Закрыть смену на ККТ KKT без Z-отчёта?";
    QTest::newRow("x-report") << QStringList {"x-report"} << "Напечатать X-отчёт на ККТ KKT?";
    // The question shows the sum as it was understood: the comma is read as the decimal separator
    // and two decimals are filled in.
    QTest::newRow("cash-in") << QStringList {"cash-in", "1500,5"} << "Внести 1500.50 на ККТ KKT?";
    QTest::newRow("cash-out") << QStringList {"cash-out", "200"} << "Изъять 200.00 на ККТ KKT?";
    // The seconds left out in the argument appear as 00 in the question.
    QTest::newRow("time-set") << QStringList {"time-set", "05-01-2027 10:30"}
                              << "Установить на ККТ KKT время 05-01-2027 10:30:00?";
}

void TestCliOps::questionsInRussian()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, question);
    KktSimProcess sim({"--registered", "--print-requests"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    // The placeholder is in Latin letters, while the ККТ before it is Cyrillic and stays. It is
    // replaced with the mark after it, here "?" and below a blank, to cover questions that end
    // with it and those that go on.
    question.replace(QStringLiteral("KKT?"),
                     QStringLiteral("tcp:%1:%2?").arg(sim.host()).arg(sim.port()));
    question.replace(QStringLiteral("KKT "),
                     QStringLiteral("tcp:%1:%2 ").arg(sim.host()).arg(sim.port()));
    const PtyRun run = runOnTerminal(tcp(sim) + arguments, QByteArray("н"), m_env);
    // The question has to be the very first output, so nothing may be printed before it.
    QVERIFY2(run.output.startsWith(question + QStringLiteral(" [д/Н] ")), qPrintable(run.output));
    QVERIFY2(run.exitCode == 64, qPrintable(run.output));
    // Not confirmed: nothing but the status that marks the end of kktsim's output.
    settled(sim, m_env);
    // The answer was no, so the one request in the whole log is the status from settled().
    QCOMPARE(requests(sim), QStringList {"EXTCMD_POS_GETSTATUS"});
}

QTEST_GUILESS_MAIN(TestCliOps)
#include "tst_cliops.moc"
