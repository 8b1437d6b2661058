#pragma once

#include "fnreplacement.h"
#include "kktlink.h"

#include <QDialog>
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
    // Runs the steps from the first one not done until one needs the engineer.
    void runSteps();

protected:
    void reject() override;

private:
    void showSteps();
    void appendLine(const QString &line);
    bool openProcedure();

    std::unique_ptr<Ui::FnReplaceDialog> m_ui;
    KktLink m_link;
    QString m_dataDirectory;
    std::unique_ptr<FnReplacement> m_procedure;
    bool m_running = false;
    // "Закрыть" during a run ends its wait for the OFD at the next reading.
    bool m_cancelled = false;
    FnReplacement::Stop m_lastStop = FnReplacement::Stop::Finished;
};
