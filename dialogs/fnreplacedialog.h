#pragma once

#include "fnreplacement.h"
#include "kktlink.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class FnReplaceDialog;
}

// "Замена ФН": the FN replacement procedure step by step, with each step's result and what the
// engineer must do; every fiscal request is asked first with a Yes/No question naming its step.
// It talks to the register over a connection of its own.
class FnReplaceDialog : public QDialog
{
    Q_OBJECT

public:
    // The Yes/No question before a fiscal request (tests replace it); true for Yes.
    using QuestionFunction
        = std::function<bool(QWidget *parent, const QString &title, const QString &text)>;
    static void setQuestionFunction(QuestionFunction function);

    FnReplaceDialog(const KktEndpoint &endpoint, int timeoutMs, const QString &dataDirectory,
                    QWidget *parent = nullptr);
    ~FnReplaceDialog() override;

    bool isRunning() const { return m_running; }
    // Why the last run stopped.
    FnReplacement::Stop lastStop() const { return m_lastStop; }

public slots:
    // Reads the register and shows where its replacement stands.
    void refresh();
    // Starts a run of the steps from the first one not done until one needs the engineer.
    void runSteps();

protected:
    void reject() override;
    // The main window closed during a run waits for the run to stop.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runQueued();
    void showSteps();
    void appendLine(const QString &line);
    bool openProcedure();

    std::unique_ptr<Ui::FnReplaceDialog> m_ui;
    // Shared with a run under way, which outlives the dialog when the window deletes it.
    std::shared_ptr<KktLink> m_link;
    QString m_dataDirectory;
    std::shared_ptr<FnReplacement> m_procedure;
    bool m_running = false;
    // "Закрыть", the window's close or the dialog's end during a run: no further question, the
    // wait for the OFD ends at its next reading, the run stops after the current step.
    std::shared_ptr<bool> m_cancelled;
    // The main window's close put off until the run has stopped.
    QPointer<QWidget> m_closeAfterRun;
    FnReplacement::Stop m_lastStop = FnReplacement::Stop::Finished;
};
