#include "fnreplacedialog.h"
#include "ui_fnreplacedialog.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableWidgetItem>
#include <QTimer>

#include <utility>

namespace {

const QString kTitle = QStringLiteral("ККТ - Замена ФН");

FnReplaceDialog::QuestionFunction &questionFunction()
{
    static FnReplaceDialog::QuestionFunction function;
    return function;
}

bool ask(QWidget *parent, const QString &text)
{
    if (questionFunction())
        return questionFunction()(parent, kTitle, text);
    // On the heap: the window may delete the dialog, and with it the box, while it is shown.
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, kTitle, text,
                                                QMessageBox::Yes | QMessageBox::No, parent);
    box->setDefaultButton(QMessageBox::No);
    const int answer = box->exec();
    if (!box)
        return false;
    delete box;
    return answer == QMessageBox::Yes;
}

} // namespace

void FnReplaceDialog::setQuestionFunction(QuestionFunction function)
{
    questionFunction() = std::move(function);
}

FnReplaceDialog::FnReplaceDialog(const KktEndpoint &endpoint, int timeoutMs,
                                 const QString &dataDirectory, QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::FnReplaceDialog)
    , m_link(std::make_shared<KktLink>(endpoint, timeoutMs))
    , m_dataDirectory(dataDirectory)
    , m_cancelled(std::make_shared<bool>(false))
{
    m_ui->setupUi(this);
    m_ui->FnReplaceKktValueL->setText(endpoint.displayName());
    QTableWidget *table = m_ui->FnReplaceStepsTW;
    table->setRowCount(FnReplacement::kStepCount);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    table->setColumnWidth(0, 230);
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    for (int row = 0; row < FnReplacement::kStepCount; ++row) {
        const auto id = FnReplacement::StepId(row);
        table->setItem(row, 0, new QTableWidgetItem(FnReplacement::stepTitle(id)));
        table->setItem(
            row, 1,
            new QTableWidgetItem(FnReplacement::stateTitle(FnReplacement::StepState::Pending)));
        table->setItem(row, 2, new QTableWidgetItem);
    }
    connect(m_ui->FnReplaceRunB, &QPushButton::clicked, this, &FnReplaceDialog::runSteps);
    connect(m_ui->FnReplaceCloseB, &QPushButton::clicked, this, &FnReplaceDialog::reject);
    if (parent)
        parent->window()->installEventFilter(this);
}

FnReplaceDialog::~FnReplaceDialog()
{
    // A run under way goes on without the dialog until the end of its current step.
    *m_cancelled = true;
}

void FnReplaceDialog::reject()
{
    // A run waits in nested loops: the dialog goes once it has stopped.
    if (m_running) {
        if (!*m_cancelled)
            appendLine(QStringLiteral("Замена ФН остановится после текущего шага"));
        *m_cancelled = true;
        return;
    }
    // The line is free for the window again before it hears that the dialog is done.
    m_link->close();
    QDialog::reject();
}

bool FnReplaceDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (m_running && event->type() == QEvent::Close && parentWidget()
        && watched == parentWidget()->window()) {
        // Closed once the run has stopped and saved its state.
        event->ignore();
        if (!*m_cancelled)
            appendLine(QStringLiteral("Замена ФН остановится после текущего шага"));
        *m_cancelled = true;
        m_closeAfterRun = parentWidget()->window();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void FnReplaceDialog::appendLine(const QString &line)
{
    m_ui->FnReplaceResultTE->appendPlainText(line);
    QScrollBar *bar = m_ui->FnReplaceResultTE->verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool FnReplaceDialog::openProcedure()
{
    // The dialog may be deleted while the register is asked.
    const QPointer<FnReplaceDialog> self(this);
    const std::shared_ptr<KktLink> link = m_link;
    QString error;
    if (!link->isOpen() && !link->open(&error)) {
        if (self)
            appendLine(QStringLiteral("Подключение к ККТ не выполнено: %1").arg(error));
        return false;
    }
    if (!self)
        return false;
    if (m_procedure)
        return true;
    FnReplacement::Options options;
    options.dataDirectory = m_dataDirectory;
    options.cashier = m_ui->FnReplaceCashierLE->text().trimmed();
    const auto procedure = std::make_shared<FnReplacement>(link.get(), options);
    if (!procedure->open(&error)) {
        if (self)
            appendLine(error);
        return false;
    }
    if (!self)
        return false;
    if (!procedure->notice().isEmpty())
        appendLine(procedure->notice());
    const std::shared_ptr<bool> cancelled = m_cancelled;
    // Nothing is asked, and so nothing sent, once the run is to stop.
    procedure->setConfirm([self, cancelled](const QString &question) {
        return self && !*cancelled && ask(self, question) && self && !*cancelled;
    });
    procedure->setCancelled([cancelled] { return *cancelled; });
    procedure->setProgress([self](const QString &line) {
        if (!self)
            return;
        self->appendLine(line);
        self->showSteps();
    });
    m_procedure = procedure;
    m_ui->FnReplaceKktValueL->setText(
        QStringLiteral("%1, заводской номер %2")
            .arg(link->endpoint().displayName(), m_procedure->kktFactoryNumber()));
    return true;
}

void FnReplaceDialog::refresh()
{
    if (m_running)
        return;
    const QPointer<FnReplaceDialog> self(this);
    m_running = true;
    m_ui->FnReplaceRunB->setEnabled(false);
    const bool opened = openProcedure();
    if (!self)
        return;
    m_ui->FnReplaceRunB->setEnabled(true);
    m_running = false;
    // "Закрыть" pressed while the register was read.
    if (*m_cancelled && !m_closeAfterRun) {
        reject();
        return;
    }
    if (!opened)
        return;
    showSteps();
    if (m_procedure->inProgress())
        appendLine(QStringLiteral("Замена ФН ККТ %1 начата ранее: нажмите «Продолжить»")
                       .arg(m_procedure->kktFactoryNumber()));
    if (m_closeAfterRun)
        std::exchange(m_closeAfterRun, nullptr)->close();
}

void FnReplaceDialog::showSteps()
{
    if (!m_procedure)
        return;
    QTableWidget *table = m_ui->FnReplaceStepsTW;
    QString action;
    for (const FnReplacement::Step &step : m_procedure->steps()) {
        const int row = int(step.id);
        table->item(row, 1)->setText(FnReplacement::stateTitle(step.state));
        table->item(row, 2)->setText(step.result.join(QLatin1Char('\n')));
        if (action.isEmpty() && !step.action.isEmpty()
            && step.state != FnReplacement::StepState::Done)
            action = step.action;
    }
    table->resizeRowsToContents();
    // The step the procedure stands at is in view.
    const int current = m_procedure->currentStep();
    if (current < table->rowCount())
        table->scrollToItem(table->item(current, 0), QAbstractItemView::PositionAtCenter);
    const bool started = m_procedure->inProgress();
    m_ui->FnReplaceRunB->setText(started ? QStringLiteral("Продолжить") : QStringLiteral("Начать"));
    m_ui->FnReplaceActionL->setText(
        action.isEmpty() ? QString() : QStringLiteral("Что сделать: %1").arg(action));
}

void FnReplaceDialog::runSteps()
{
    if (m_running)
        return;
    m_running = true;
    *m_cancelled = false;
    m_ui->FnReplaceRunB->setEnabled(false);
    m_ui->FnReplaceCashierLE->setEnabled(false);
    // Run from the event loop, with nothing of the button's click below it: the window may
    // delete the dialog while the run waits.
    QTimer::singleShot(0, this, &FnReplaceDialog::runQueued);
}

void FnReplaceDialog::runQueued()
{
    const QPointer<FnReplaceDialog> self(this);
    // The run keeps its link and its procedure while it lasts, the dialog or not.
    const std::shared_ptr<KktLink> link = m_link;
    // The register is switched off for the swap: every run starts on a fresh connection.
    link->close();
    if (openProcedure()) {
        const std::shared_ptr<FnReplacement> procedure = m_procedure;
        QString error;
        bool go = true;
        if (procedure->finished()) {
            go = ask(this,
                     QStringLiteral("Замена ФН этой ККТ уже завершена. Начать новую замену ФН?"));
            if (!self)
                return;
            if (go && !procedure->startNew(&error))
                appendLine(error);
        }
        if (go && !procedure->finished()) {
            appendLine(QStringLiteral("Замена ФН..."));
            procedure->setCashier(m_ui->FnReplaceCashierLE->text().trimmed());
            const FnReplacement::Stop stop = procedure->run();
            // Gone with the window: the state is saved, the next dialog resumes it.
            if (!self)
                return;
            m_lastStop = stop;
            showSteps();
            appendLine(procedure->stopText());
            if (m_lastStop == FnReplacement::Stop::Finished
                || m_lastStop == FnReplacement::Stop::Differences) {
                appendLine(QString());
                appendLine(procedure->summaryText().trimmed());
                appendLine(QStringLiteral("Сводка сохранена: %1").arg(procedure->summaryPath()));
            }
        }
    }
    if (!self)
        return;
    m_ui->FnReplaceRunB->setEnabled(true);
    m_ui->FnReplaceCashierLE->setEnabled(true);
    m_running = false;
    if (m_closeAfterRun)
        std::exchange(m_closeAfterRun, nullptr)->close();
}
