// Print design and item print mode pages.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"
#include "ui_settingsoptab.h"

#include "answerlines_settings.h"
#include "ccashdrawer.h"
#include "ccustomerdisplay.h"
#include "ceditadditionaltextdialog.h"
#include "commandcodes.h"
#include "csettings.h"
#include "passwordmask.h"
#include "protocolerror.h"
#include "rs232flowcontrol.h"
#include "zebarmresponse.h"

#include <exception>
#include <iterator>

using namespace ofdfnarm;

// Frames a handler's body with begin and end log lines. A std::exception leaving the body is
// logged as fatal and goes no further, so the end line is still written and the caller continues
// normally. Anything not derived from std::exception passes through and skips the end line.
// beginName changes the begin line only: PrintModeGet_processResponse begins in the log as
// slot_PrintModeGet_processResponse() but fails and ends under its plain name.
void QuorvanWindow::runLogged(const QString &name, const std::function<void()> &body,
                              const QString &beginName)
{
    m_log.info(QStringLiteral("--- %1() begin").arg(beginName.isEmpty() ? name : beginName));
    try {
        body();
    } catch (const std::exception &error) {
        m_log.fatal(QStringLiteral("%1() failed: %2").arg(name, errorText(error)));
    }
    m_log.info(QStringLiteral("--- %1() end").arg(name));
}

// Print design page: three kinds read and written as one chain. The area is held from the
// chain's start and gathers each step's lines, so a register that answers at once has them
// shown in one change with the last answer's.

void QuorvanWindow::addPrintDesignLines(const QStringList &lines, int kind)
{
    QPlainTextEdit *out = settingsForm()->plainTextEdit_PrintParameters_Protocol;
    // The cut mode answer closes the chain, so it is appended outright and gatherHeldLines is not
    // even called for it. For other kinds a false from gatherHeldLines means the lines were not
    // taken, and they are appended here instead of being lost.
    if (kind == CS_ITEM_CUT_MODE || !gatherHeldLines(out, lines))
        appendLines(out, lines);
}

// Common sender for the three reads and three writes of this page. The write flag picks the
// command and the log labels; everything else is the same in both directions. The caller supplies
// the line that announces the operation and the tag under which it is logged.
void QuorvanWindow::sendPrintDesignRequest(const CSettings &settings, bool write,
                                           const QString &line, const QString &logTag)
{
    QPlainTextEdit *out = settingsForm()->plainTextEdit_PrintParameters_Protocol;
    // Request lines belong to no answer, so they pass -1 as the kind. That keeps them on the
    // gathering path even when the request itself is for the cut mode, the kind that would
    // otherwise be appended outright.
    addPrintDesignLines({line, tr("POS=>ККТ - отправка запроса")}, -1);
    PageRequest request;
    request.resultArea = out;
    request.logTag = logTag;
    request.command = write ? EXTCMD_POS_SET_SETTINGS : EXTCMD_POS_GET_SETTINGS;
    // The %1 stays open in this text; nothing here fills it, so the placeholder must survive
    // translation.
    request.failureText = tr("POS=>ККТ - ошибка отправки запроса: %1");
    request.sendDataLabel = write ? QStringLiteral("Sending data") : QStringLiteral("Send data");
    request.sendResultLabel
        = write ? QStringLiteral("Data sending result") : QStringLiteral("Send data result");
    // The lines about waiting are added only after the send has succeeded, so the area does not
    // announce an answer to a request that never left.
    if (sendSettingsRequest(request, settings))
        addPrintDesignLines(
            {tr("POS=>ККТ - запрос отправлен"), tr("ККТ=>POS - ожидание ответа ...")}, -1);
}

// Common path of the six answer handlers. An error result, an unreadable body and a record of
// another kind each end here before status is called. The status callback does two jobs: it
// updates the widgets from the settings and returns the text for the protocol area. expectedKind
// must accompany each group of lines, since it decides between gathering and appending.
void QuorvanWindow::showPrintDesignAnswer(quint8 result, const QString &resultText,
                                          const QString &body, int expectedKind, bool write,
                                          const std::function<QString(const CSettings &)> &status)
{
    if (result != 0) {
        addPrintDesignLines({tr("ККТ=>POS - ошибка"), resultText}, expectedKind);
        return;
    }
    const QString received = tr("ККТ=>POS - ответ получен успешно");
    CSettings settings;
    try {
        settings.fromString(body);
    } catch (const std::exception &) {
        // The operator is told that an answer came before the exception travels on, because
        // runLogged, which catches it, writes to the log only. The bare throw passes on the same
        // exception object, so the logged text is that of the original error.
        addPrintDesignLines({received}, expectedKind);
        throw;
    }
    // This test has to come before status: the callbacks take the record of the expected kind and
    // use it without a check of their own.
    if (settings.m_Cs != expectedKind) {
        const QString line = tr("ERROR: Некорректное значение receivedKKTSettings.m_Cs=%1. "
                                "(Ожидается %2)")
                                 .arg(settings.m_Cs)
                                 .arg(expectedKind);
        m_log.info(line);
        addPrintDesignLines({received, line}, expectedKind);
        return;
    }
    // Called before any success line is added. If the callback throws, the area gets no line
    // claiming a setting was read or applied, and the failure goes to the log through runLogged.
    const QString text = status(settings);
    addPrintDesignLines(
        {received,
         (write ? tr("Установлена настройка - %1") : tr("Считана настройка - %1")).arg(text)},
        expectedKind);
}

// Starts the reading chain, so this is the one read request that empties the protocol area. The
// other two add to it, as emptying it again would drop the lines already gathered.
void QuorvanWindow::slot_PrintModeGet_sendRequestToKKT()
{
    runLogged(QStringLiteral("slot_PrintModeGet_sendRequestToKKT"), [this] {
        holdAreaEmptied(settingsForm()->plainTextEdit_PrintParameters_Protocol);
        // The readings' labels change with the area, in its frame.
        holdWithArea(settingsForm()->label_PrintMode_fromKKT);
        holdWithArea(settingsForm()->label_ItemFreeString_fromKKT);
        holdWithArea(settingsForm()->label_ItemCutMode_FromKKT);
        // The old reading is replaced before the request goes out. If the send fails or the answer
        // is an error, the label then says there is no data instead of showing a stale mode as
        // current.
        settingsForm()->label_PrintMode_fromKKT->setText(tr("Режим печати чека: нет данных"));
        sendPrintDesignRequest(CSettings(CS_PRINTDESIGN), false,
                               tr("Чтение настройки - Режим печати чека"),
                               QStringLiteral("EXTCMD_POS_GET_SETTINGS(CS_PRINTDESIGN)"));
    });
}

// Continues the chain in the same area, hence no holdAreaEmptied here: the lines of the print mode
// step must stay.
void QuorvanWindow::ItemFreeStringGet_sendRequestToKKT()
{
    runLogged(QStringLiteral("ItemFreeStringGet_sendRequestToKKT"), [this] {
        sendPrintDesignRequest(CSettings(CS_ITEM_FREE_STRING), false,
                               tr("Чтение настройки - Свободная строка товарной позиции"),
                               QStringLiteral("EXTCMD_POS_GET_SETTINGS(CS_ITEM_FREE_STRING)"));
    });
}

// Last read of the chain. Its request lines are still gathered, while its answer is appended by
// addPrintDesignLines, whether that answer is a success or an error.
void QuorvanWindow::ItemCutModeGet_sendRequestToKKT()
{
    runLogged(QStringLiteral("ItemCutModeGet_sendRequestToKKT"), [this] {
        sendPrintDesignRequest(CSettings(CS_ITEM_CUT_MODE), false,
                               tr("Чтение настройки - Обрезка наименования товарной позиции"),
                               QStringLiteral("EXTCMD_POS_GET_SETTINGS(CS_ITEM_CUT_MODE)"));
    });
}

namespace {

// Shows the number in brackets after its name, so mode 2 ends in "(2)" and a value outside the
// known modes can still be read off the label. The read and write answers both use it, which keeps
// their wording identical.
QString printModeStatus(int printMode)
{
    return QObject::tr("Режим печати чека: %1 (%2)").arg(printModeName(printMode)).arg(printMode);
}

QString freeStringStatus(bool use)
{
    return QObject::tr("Используется свободная печать товарных позиций: %1")
        .arg(use ? QObject::tr("да") : QObject::tr("нет"));
}

QString cutModeStatus(int cutMode)
{
    return QObject::tr("Перенос наименований товарных позиций: %1").arg(cutModeName(cutMode));
}

} // namespace

// Besides the label, a read also moves the radio buttons to the register's value, so a following
// write starts from what the register holds. The numbers 0, 1 and 2 must match those chosen in
// slot_PrintModeSet_sendRequestToKKT.
void QuorvanWindow::PrintModeGet_processResponse(quint8 result, const QString &resultText,
                                                 const QString &body)
{
    runLogged(
        QStringLiteral("PrintModeGet_processResponse"),
        [&] {
            showPrintDesignAnswer(
                result, resultText, body, CS_PRINTDESIGN, false, [this](const CSettings &settings) {
                    const int mode = settings.record<CPrintDesignSettings>()->m_printMode;
                    const QString text = printModeStatus(mode);
                    settingsForm()->label_PrintMode_fromKKT->setText(text);
                    // The checked button of the group cannot be unchecked.
                    settingsForm()->radioButton_PrintMode_Default->setChecked(mode == 0);
                    // For mode 2 with the default button checked, the first two calls change
                    // nothing and the third moves the mark. For a mode such as 3 all three calls
                    // pass false, so the earlier choice stays marked while the label shows 3.
                    settingsForm()->radioButton_PrintMode_Compressed->setChecked(mode == 1);
                    settingsForm()->radioButton_PrintMode_Compressed2->setChecked(mode == 2);
                    return text;
                });
        },
        QStringLiteral("slot_PrintModeGet_processResponse"));
}

// Brings both the label and the check box to the value the register reported. The callback runs
// only for a successful answer of the right kind, so an error leaves both as they were.
void QuorvanWindow::ItemFreeStringGet_processResponse(quint8 result, const QString &resultText,
                                                      const QString &body)
{
    runLogged(QStringLiteral("ItemFreeStringGet_processResponse"), [&] {
        showPrintDesignAnswer(
            result, resultText, body, CS_ITEM_FREE_STRING, false,
            [this](const CSettings &settings) {
                const bool use = settings.record<CItemFreeStringSettings>()->m_useItemFreeString;
                const QString text = freeStringStatus(use);
                settingsForm()->label_ItemFreeString_fromKKT->setText(text);
                settingsForm()->ItemFreeStringC->setChecked(use);
                return text;
            });
    });
}

// Same steps as for the print mode, with two buttons. An error or a foreign record leaves the
// buttons and the label untouched.
void QuorvanWindow::ItemCutModeGet_processResponse(quint8 result, const QString &resultText,
                                                   const QString &body)
{
    runLogged(QStringLiteral("ItemCutModeGet_processResponse"), [&] {
        showPrintDesignAnswer(
            result, resultText, body, CS_ITEM_CUT_MODE, false, [this](const CSettings &settings) {
                const int mode = settings.record<CItemCutModeSettings>()->m_cutMode;
                const QString text = cutModeStatus(mode);
                settingsForm()->label_ItemCutMode_FromKKT->setText(text);
                // Here 1 means cut and 0 means split, the reverse of the order in which the
                // buttons are handled. ItemCutModeSet_sendRequestToKKT writes the same numbers, so
                // the two must change together.
                settingsForm()->radioButton_ItemCutMode_Cut->setChecked(mode == 1);
                settingsForm()->radioButton_ItemCutMode_Split->setChecked(mode == 0);
                return text;
            });
    });
}

// Starts the writing chain and is the one write request that asks for confirmation. The question
// comes before runLogged and before the area is emptied, so a refusal keeps the earlier protocol,
// adds the cancel line and sends nothing. No is the default button.
void QuorvanWindow::slot_PrintModeSet_sendRequestToKKT()
{
    QPlainTextEdit *out = settingsForm()->plainTextEdit_PrintParameters_Protocol;
    appendLine(out, tr("Параметры печати чека - установка: запрос подтверждения"));
    const auto answer
        = showMessageBox(QMessageBox::Question, tr("Установка параметров печати чека"),
                         tr("Вы действительно хотите применить\n  данные параметры печати чека?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        appendLine(out, tr("Параметры печати чека - установка: операция отменена"));
        return;
    }
    runLogged(QStringLiteral("slot_PrintModeSet_sendRequestToKKT"), [this, out] {
        holdAreaEmptied(out);
        CSettings settings(CS_PRINTDESIGN);
        // A reference into the record inside settings: assigning mode fills in the very object
        // that is sent below. A plain int here would leave the record unchanged.
        int &mode = settings.record<CPrintDesignSettings>()->m_printMode;
        if (settingsForm()->radioButton_PrintMode_Default->isChecked())
            mode = 0;
        else if (settingsForm()->radioButton_PrintMode_Compressed->isChecked())
            mode = 1;
        else if (settingsForm()->radioButton_PrintMode_Compressed2->isChecked())
            mode = 2;
        else
            raiseError(tr("Не задано значение для установки режима печати чека"));
        // The announced name is derived from mode after the choice is made, so the protocol line
        // and the request carry the same value.
        sendPrintDesignRequest(
            settings, true,
            tr("Установка настройки - Режим печати чека: %1").arg(printModeName(mode)),
            QStringLiteral("EXTCMD_POS_SET_SETTINGS(CS_PRINTDESIGN)"));
    });
}

// Asks nothing itself. An unchecked box is a valid value meaning no, so unlike the radio groups
// there is no case of a missing choice.
void QuorvanWindow::ItemFreeStringSet_sendRequestToKKT()
{
    runLogged(QStringLiteral("ItemFreeStringSet_sendRequestToKKT"), [this] {
        CSettings settings(CS_ITEM_FREE_STRING);
        const bool use = settingsForm()->ItemFreeStringC->isChecked();
        settings.record<CItemFreeStringSettings>()->m_useItemFreeString = use;
        sendPrintDesignRequest(settings, true,
                               tr("Установка настройки - свободная строка товарных позиций: %1")
                                   .arg(use ? tr("да") : tr("нет")),
                               QStringLiteral("EXTCMD_POS_SET_SETTINGS(CS_ITEM_FREE_STRING)"));
    });
}

void QuorvanWindow::ItemCutModeSet_sendRequestToKKT()
{
    runLogged(QStringLiteral("ItemCutModeSet_sendRequestToKKT"), [this] {
        CSettings settings(CS_ITEM_CUT_MODE);
        // As in the print mode request, this refers to the field inside settings, so the choice
        // below goes straight into the request.
        int &mode = settings.record<CItemCutModeSettings>()->m_cutMode;
        if (settingsForm()->radioButton_ItemCutMode_Cut->isChecked())
            mode = 1;
        else if (settingsForm()->radioButton_ItemCutMode_Split->isChecked())
            mode = 0;
        else
            raiseError(tr("Не задано значение для переноса наименований товарных позиций!"));
        // The text begins with a line break, which sets this announcement apart from the lines of
        // the steps before it.
        sendPrintDesignRequest(settings, true,
                               tr("\nНаименования товарных позиций: %1")
                                   .arg(mode == 1 ? tr("Обрезаются") : tr("переносятся")),
                               QStringLiteral("EXTCMD_POS_SET_SETTINGS(CS_ITEM_CUT_MODE)"));
    });
}

// The label takes the mode from the register's answer, not from the buttons, so it shows what the
// register reports as set. The buttons are left alone and keep the operator's choice even if the
// two differ.
void QuorvanWindow::PrintModeSet_processResponse(quint8 result, const QString &resultText,
                                                 const QString &body)
{
    runLogged(
        QStringLiteral("PrintModeSet_processResponse"),
        [&] {
            showPrintDesignAnswer(
                result, resultText, body, CS_PRINTDESIGN, true, [this](const CSettings &settings) {
                    const QString text
                        = printModeStatus(settings.record<CPrintDesignSettings>()->m_printMode);
                    settingsForm()->label_PrintMode_fromKKT->setText(text);
                    return text;
                });
        },
        QStringLiteral("slot_PrintModeSet_processResponse"));
}

// Uses the wording of the read answer, so the label looks the same after a read and after a write.
// The check box is not touched.
void QuorvanWindow::ItemFreeStringSet_processResponse(quint8 result, const QString &resultText,
                                                      const QString &body)
{
    runLogged(QStringLiteral("ItemFreeStringSet_processResponse"), [&] {
        showPrintDesignAnswer(
            result, resultText, body, CS_ITEM_FREE_STRING, true, [this](const CSettings &settings) {
                const QString text = freeStringStatus(
                    settings.record<CItemFreeStringSettings>()->m_useItemFreeString);
                settingsForm()->label_ItemFreeString_fromKKT->setText(text);
                return text;
            });
    });
}

// Closes the writing chain: its kind makes addPrintDesignLines append, as it does for the cut mode
// read. Only the label follows the answer; the buttons stay as chosen.
void QuorvanWindow::ItemCutModeSet_processResponse(quint8 result, const QString &resultText,
                                                   const QString &body)
{
    runLogged(QStringLiteral("ItemCutModeSet_processResponse"), [&] {
        showPrintDesignAnswer(
            result, resultText, body, CS_ITEM_CUT_MODE, true, [this](const CSettings &settings) {
                const QString text
                    = cutModeStatus(settings.record<CItemCutModeSettings>()->m_cutMode);
                settingsForm()->label_ItemCutMode_FromKKT->setText(text);
                return text;
            });
    });
}
