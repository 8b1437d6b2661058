#include "fnreplacedialog.h"
#include "ui_fnreplacedialog.h"

#include <QHeaderView>
#include <QMessageBox>
#include <QScrollBar>
#include <QTableWidgetItem>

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
    return QMessageBox::question(parent, kTitle, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
        == QMessageBox::Yes;
}

QString stateText(FnReplacement::StepState state)
{
    switch (state) {
    case FnReplacement::StepState::Pending:
        return QStringLiteral("не выполнен");
    case FnReplacement::StepState::Done:
        return QStringLiteral("выполнен");
    case FnReplacement::StepState::Skipped:
        return QStringLiteral("пропущен");
    case FnReplacement::StepState::Blocked:
        return QStringLiteral("не пройден");
    case FnReplacement::StepState::Waiting:
        return QStringLiteral("ожидание");
    case FnReplacement::StepState::Failed:
        return QStringLiteral("ошибка");
    }
    return QString();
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
    , m_link(endpoint, timeoutMs)
    , m_dataDirectory(dataDirectory)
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
        table->setItem(row, 1, new QTableWidgetItem(stateText(FnReplacement::StepState::Pending)));
        table->setItem(row, 2, new QTableWidgetItem);
    }
    connect(m_ui->FnReplaceRunB, &QPushButton::clicked, this, &FnReplaceDialog::runSteps);
    connect(m_ui->FnReplaceCloseB, &QPushButton::clicked, this, &FnReplaceDialog::reject);
}

FnReplaceDialog::~FnReplaceDialog() = default;

void FnReplaceDialog::reject()
{
    // A run waits in nested loops: the dialog goes once it has stopped; a wait for the OFD
    // ends at its next reading.
    if (m_running) {
        if (!m_cancelled)
            appendLine(QStringLiteral("Ожидание прервано: замена ФН остановится после текущего "
                                      "запроса"));
        m_cancelled = true;
        return;
    }
    // The line is free for the window again before it hears that the dialog is done.
    m_link.close();
    QDialog::reject();
}

void FnReplaceDialog::appendLine(const QString &line)
{
    m_ui->FnReplaceResultTE->appendPlainText(line);
    QScrollBar *bar = m_ui->FnReplaceResultTE->verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool FnReplaceDialog::openProcedure()
{
    QString error;
    if (!m_link.isOpen() && !m_link.open(&error)) {
        appendLine(QStringLiteral("Подключение к ККТ не выполнено: %1").arg(error));
        return false;
    }
    if (m_procedure)
        return true;
    FnReplacement::Options options;
    options.dataDirectory = m_dataDirectory;
    options.cashier = m_ui->FnReplaceCashierLE->text().trimmed();
    std::unique_ptr<FnReplacement> procedure(new FnReplacement(&m_link, options));
    if (!procedure->open(&error)) {
        appendLine(error);
        return false;
    }
    procedure->setConfirm([this](const QString &question) { return ask(this, question); });
    procedure->setCancelled([this] { return m_cancelled; });
    procedure->setProgress([this](const QString &line) {
        appendLine(line);
        showSteps();
    });
    m_procedure = std::move(procedure);
    m_ui->FnReplaceKktValueL->setText(
        QStringLiteral("%1, заводской номер %2")
            .arg(m_link.endpoint().displayName(), m_procedure->kktFactoryNumber()));
    return true;
}

void FnReplaceDialog::refresh()
{
    if (m_running || !openProcedure())
        return;
    showSteps();
    if (m_procedure->inProgress())
        appendLine(QStringLiteral("Замена ФН ККТ %1 начата ранее: нажмите «Продолжить»")
                       .arg(m_procedure->kktFactoryNumber()));
}

void FnReplaceDialog::showSteps()
{
    if (!m_procedure)
        return;
    QTableWidget *table = m_ui->FnReplaceStepsTW;
    QString action;
    for (const FnReplacement::Step &step : m_procedure->steps()) {
        const int row = int(step.id);
        table->item(row, 1)->setText(stateText(step.state));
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
    m_cancelled = false;
    m_ui->FnReplaceRunB->setEnabled(false);
    m_ui->FnReplaceCashierLE->setEnabled(false);
    // The register is switched off for the swap: every run starts on a fresh connection.
    m_link.close();
    if (openProcedure()) {
        QString error;
        if (m_procedure->finished()) {
            if (ask(this,
                    QStringLiteral("Замена ФН этой ККТ уже завершена. Начать новую замену ФН?"))
                && !m_procedure->startNew(&error))
                appendLine(error);
        }
        if (!m_procedure->finished()) {
            appendLine(QStringLiteral("Замена ФН..."));
            m_procedure->setCashier(m_ui->FnReplaceCashierLE->text().trimmed());
            m_lastStop = m_procedure->run();
            showSteps();
            appendLine(m_procedure->stopText());
            if (m_lastStop == FnReplacement::Stop::Finished
                || m_lastStop == FnReplacement::Stop::Differences) {
                appendLine(QString());
                appendLine(m_procedure->summaryText().trimmed());
                appendLine(QStringLiteral("Сводка сохранена: %1").arg(m_procedure->summaryPath()));
            }
        }
    }
    m_ui->FnReplaceRunB->setEnabled(true);
    m_ui->FnReplaceCashierLE->setEnabled(true);
    m_running = false;
}
