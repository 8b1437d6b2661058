// 200 connect/disconnect cycles against kktsim leave no descriptors, processes or memory behind.
#include "kktsimprocess.h"
#include "quorvanwindow.h"
#include "windowtestsupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

int openDescriptors()
{
    // Listing the directory can itself hold a descriptor open, but both readings are taken the
    // same way, so it cancels out when they are compared.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::System)
        .size();
}

// The kernel lists children per thread that started them, so the lists of all tasks are summed. A
// list reading "412 415 " adds 2, the trailing space being skipped; one that cannot be opened adds
// nothing.
int childProcesses()
{
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
        QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(self, task));
        if (children.open(QIODevice::ReadOnly))
            count += QString::fromLatin1(children.readAll()).split(' ', Qt::SkipEmptyParts).size();
    }
    return count;
}

// Cuts the number out of a line such as "VmRSS:   51234 kB", giving 51234, or 0 if the file or the
// line is missing.
qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

} // namespace

class TestWindowCycles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(quorvan);
        LogReader::configure(m_logDir.path());
    }
    void repeatedConnectsLeakNothing();

private:
    QTemporaryDir m_logDir;
};

void TestWindowCycles::repeatedConnectsLeakNothing()
{
    KktSimProcess sim({"--quiet"});
    QVERIFY2(sim.start(), qPrintable(sim.errorText()));
    MessageBoxRecorder boxes;
    QuorvanWindow window;
    auto *button = formWidget<QPushButton>(window, "ConnectPushButton");
    QString error;
    QVERIFY(window.selectConnection(QStringLiteral("tcp:%1:%2").arg(sim.host()).arg(sim.port()),
                                    error));

    const auto cycle = [&] {
        QTest::mouseClick(button, Qt::LeftButton);
        // Waiting runs the event loop, so the connection may complete asynchronously; the
        // disconnect below must be done when the click returns.
        QVERIFY(QTest::qWaitFor([&] { return window.isKktConnected(); }, 5000));
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(!window.isKktConnected());
    };
    // Warm up: the first cycles load what stays loaded.
    for (int i = 0; i < 10; ++i)
        cycle();
    QTest::qWait(100);
    // Taken with the simulator running and the window built, so neither counts as a leak.
    const int descriptors = openDescriptors();
    const int children = childProcesses();
    const qint64 resident = residentKb();

    for (int i = 0; i < 200; ++i) {
        cycle();
        // A failed QVERIFY inside the lambda only returns from the lambda, so the loop has to stop
        // itself.
        if (QTest::currentTestFailed())
            return;
    }
    QTest::qWait(100);
    QCOMPARE(boxes.boxes().size(), 0);
    QCOMPARE(openDescriptors(), descriptors);
    QCOMPARE(childProcesses(), children);
    const qint64 growth = residentKb() - resident;
#ifdef QUORVAN_SANITIZED
    // AddressSanitizer holds freed memory back on purpose; its leak check speaks for leaks.
    return;
#endif
    // Resident memory is noisy, hence a margin instead of equality: 4096 kB over 200 cycles
    // tolerates about 20 kB a cycle.
    QVERIFY2(growth < 4096,
             qPrintable(QStringLiteral("resident memory grew by %1 kB").arg(growth)));
}

QTEST_MAIN(TestWindowCycles)
#include "tst_windowcycles.moc"
