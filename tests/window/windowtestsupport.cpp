#include "windowtestsupport.h"

#include "logger.h"
#include "zebarmresponse.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// A loaded machine may take its time over an answer or a connect.
constexpr int kWaitMs = 30000;

} // namespace

MessageBoxRecorder::MessageBoxRecorder()
{
    // The stored function holds a pointer to this recorder, which is why the destructor has to
    // replace it. A reply set for the box's icon wins over the general one: with No set for
    // Warning, warnings get No and other icons still get Ok.
    QuorvanWindow::setMessageBoxFunction([this](QWidget *, QMessageBox::Icon icon,
                                                const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons) {
        m_boxes.append({icon, title, text, buttons});
        return m_iconReplies.value(icon, m_reply);
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    QuorvanWindow::setMessageBoxFunction({});
}

QStringList MessageBoxRecorder::texts() const
{
    QStringList result;
    for (const Box &box : m_boxes)
        result << box.text;
    return result;
}

void LogReader::configure(const QString &directory)
{
    Logger::instance().setFilePatternAndTimeFormat(
        QStringLiteral("'%1/logs'/yyyy/MM/yyyy-MM-dd'.log'").arg(directory),
        QStringLiteral("yyyy/MM/dd hh:mm:ss.zzz"));
}

void LogReader::mark()
{
    // The mark is a size in bytes. A log file that does not exist yet has size 0, so reading then
    // begins at its start.
    m_offset = QFile(Logger::instance().currentFilePath()).size();
}

QString LogReader::sinceMark() const
{
    QFile file(Logger::instance().currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Seeks before decoding, because the offset counts bytes and Cyrillic letters take two bytes
    // each in UTF-8.
    file.seek(m_offset);
    return QString::fromUtf8(file.readAll());
}

QStringList plainLines(const QPlainTextEdit *edit)
{
    return edit->toPlainText().split(QLatin1Char('\n'));
}

QByteArray answerEnvelope(quint32 code, const QByteArray &body, int result, const KktError &error)
{
    ofdfnarm::ZebArmResponse response;
    response.setCommandCode(code);
    response.m_result = result;
    response.m_errorCode = error.code;
    response.m_errorSource = error.source;
    response.m_errorDescription = error.description;
    response.setBody(body);
    return response.toByteArray();
}

QString WindowFixture::statePath() const
{
    return m_dir.filePath(QStringLiteral("kkt.json"));
}

bool WindowFixture::copyFiscalState()
{
    // QFile::copy refuses to overwrite, so a state file left from an earlier start has to go
    // first. Having nothing to remove is fine.
    QFile::remove(statePath());
    if (!QFile::copy(QFINDTESTDATA("data/fiscal_state.json"), statePath()))
        return false;
    // The copy keeps the permissions of the source; kktsim writes its state back.
    QFile::setPermissions(statePath(), QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

QJsonObject WindowFixture::simState() const
{
    QFile file(statePath());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    // A missing file or invalid JSON gives an empty object, so a test sees absent keys and no
    // separate error.
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool WindowFixture::startConnect(const QStringList &simArguments)
{
    m_sim = new KktSimProcess(simArguments);
    if (!m_sim->start()) {
        qWarning("%s", qPrintable(m_sim->errorText()));
        return false;
    }
    // The register's journal lives in the test's own data folder.
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dataPath()));
    return openWindow(QStringLiteral("tcp:%1:%2").arg(m_sim->host()).arg(m_sim->port()), false);
}

bool WindowFixture::connectWindow(const QStringList &simArguments)
{
    return startConnect(simArguments) && waitConnected();
}

bool WindowFixture::openWindow(const QString &connection, bool wait)
{
    if (!m_boxes)
        m_boxes = new MessageBoxRecorder;
    m_window = new QuorvanWindow;
    QString error;
    if (!m_window->selectConnection(connection, error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    press("ConnectPushButton");
    return !wait || waitConnected();
}

bool WindowFixture::waitConnected()
{
    if (QTest::qWaitFor([this] { return m_window->isKktConnected(); }, kWaitMs))
        return true;
    qWarning(
        "not connected:\n%s",
        qPrintable(
            formWidget<QPlainTextEdit>(*m_window, "ConnectResultPlainTextEdit")->toPlainText()));
    return false;
}

QString WindowFixture::dataPath() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

void WindowFixture::closeWindow(bool keepJournal)
{
    if (!keepJournal) {
        QDir data(dataPath());
        for (const QString &name : data.entryList({QStringLiteral("fiscal-journal-*")}))
            data.remove(name);
    }
    delete m_window;
    delete m_boxes;
    delete m_sim;
    m_window = nullptr;
    m_boxes = nullptr;
    m_sim = nullptr;
}

void WindowFixture::press(const char *button)
{
    QTest::mouseClick(formWidget<QPushButton>(*m_window, button), Qt::LeftButton);
}

void WindowFixture::run(const char *button)
{
    press(button);
    // On failure the macro records it and returns from run() only, so the calling test function
    // carries on with its next statement.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isResponseProcessed() || m_window->isTimedOut(), kWaitMs);
    // What the window posted on the way (the settlement that follows a timeout) goes out now,
    // not at whichever event the test happens to wait for next.
    QCoreApplication::sendPostedEvents();
}

void WindowFixture::waitForAnswer()
{
    // Stricter than run(): a request the window has given up on does not end this wait.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isResponseProcessed(), kWaitMs);
    QCoreApplication::sendPostedEvents();
}

QStringList WindowFixture::lines(const char *area) const
{
    return plainLines(formWidget<QPlainTextEdit>(*m_window, area));
}

int WindowFixture::simLines(const QString &text)
{
    int count = 0;
    // Counts lines, not occurrences: a line holding the text twice adds one.
    for (const QString &line : m_sim->outputLines())
        count += line.contains(text) ? 1 : 0;
    return count;
}
