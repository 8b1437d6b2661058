#include "windowtestsupport.h"

#include "logger.h"

#include <QFile>
#include <QPlainTextEdit>

MessageBoxRecorder::MessageBoxRecorder()
{
    QuorvanWindow::setMessageBoxFunction([this](QWidget *, QMessageBox::Icon icon,
                                                const QString &title, const QString &text,
                                                QMessageBox::StandardButtons) {
        m_boxes.append({icon, title, text});
        return m_reply;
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
    m_offset = QFile(Logger::instance().currentFilePath()).size();
}

QString LogReader::sinceMark() const
{
    QFile file(Logger::instance().currentFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    file.seek(m_offset);
    return QString::fromUtf8(file.readAll());
}

QStringList plainLines(const QPlainTextEdit *edit)
{
    return edit->toPlainText().split(QLatin1Char('\n'));
}
