/*
 * Adds an FN replacement page to the window's service tool box and opens the dialog from its
 * button. Each click reads the connection page anew, turns the chosen mode into an endpoint, and
 * stops with a warning if the address cannot be used. When the window itself holds the COM port,
 * it is disconnected before the dialog is created and connected again once the dialog has
 * finished. The window's widgets are reached by object name, so those names are part of the
 * contract.
 */
#include "fnreplaceentry.h"

#include "fnreplacedialog.h"

#include "programdir.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBox>
#include <QVBoxLayout>

namespace {

constexpr int kAnswerTimeoutMs = 30000;
// The local end of the POS tunnel's port forward.
constexpr int kTunnelPort = 6667;

// Yields null when no descendant has both this object name and this type, so the callers handle a
// missing widget themselves.
template <class T> T *child(QMainWindow *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}

// The register the connection page names, reached over a connection of the dialog's own.
bool endpointOf(QMainWindow *window, KktEndpoint *endpoint, QString *why)
{
    const auto checked = [window](const char *name) {
        const QRadioButton *button = child<QRadioButton>(window, name);
        return button && button->isChecked();
    };
    // The modes are tried in turn and COM is the fallback: it is also taken when neither radio
    // button is found or checked.
    if (checked("kktConnectionModeTCPIP_RadioButton")) {
        const QLineEdit *host = child<QLineEdit>(window, "kktIPAddressLineEdit");
        const QLineEdit *port = child<QLineEdit>(window, "kktTCPport_LineEdit");
        endpoint->kind = KktEndpoint::Tcp;
        endpoint->host = host ? host->text().trimmed() : QString();
        // Text that is not a number becomes 0 here and is then caught by the range check below.
        endpoint->port = port ? port->text().trimmed().toInt() : 0;
    } else if (checked("kktConnectionModePPP_RadioButton")) {
        // Through the window's tunnel, while it is up.
        endpoint->kind = KktEndpoint::Tcp;
        endpoint->host = QStringLiteral("127.0.0.1");
        endpoint->port = kTunnelPort;
    } else {
        const QComboBox *com = child<QComboBox>(window, "COMNumCB");
        endpoint->kind = KktEndpoint::Com;
        // Rows count from 0 and ports from 1, so the first row gives COM port 1.
        endpoint->comNumber = com ? com->currentIndex() + 1 : 1;
    }
    if (endpoint->kind == KktEndpoint::Tcp
        && (endpoint->host.isEmpty() || endpoint->port < 1 || endpoint->port > 65535)) {
        *why = QStringLiteral("Неверный адрес или порт ККТ на странице подключения");
        return false;
    }
    return true;
}

} // namespace

void addFnReplaceEntry(QMainWindow *window)
{
    QToolBox *toolBox = child<QToolBox>(window, "ServiceOPToolBox");
    if (!toolBox)
        return;
    auto *page = new QWidget(toolBox);
    page->setObjectName(QStringLiteral("FnReplacePage"));
    auto *layout = new QVBoxLayout(page);
    auto *text = new QLabel(
        QStringLiteral("Замена ФН одной процедурой: проверки, снимок параметров регистрации и "
                       "настроек, закрытие ФН, ожидание подтверждения ОФД, замена ФН, "
                       "перерегистрация с причиной «Замена ФН», отчёты и сводка для личного "
                       "кабинета ФНС. Прерванная замена продолжается с того шага, на котором "
                       "она остановилась. При подключении по RS-232 окно отключается от ККТ "
                       "на время замены ФН: COM порт открывает диалог."),
        page);
    text->setWordWrap(true);
    auto *button = new QPushButton(QStringLiteral("Замена ФН..."), page);
    button->setObjectName(QStringLiteral("FnReplaceOpenB"));
    layout->addWidget(text);
    layout->addWidget(button);
    layout->addStretch(1);
    toolBox->addItem(page, QStringLiteral("Замена ФН"));

    QObject::connect(button, &QPushButton::clicked, window, [window] {
        KktEndpoint endpoint;
        QString why;
        if (!endpointOf(window, &endpoint, &why)) {
            QMessageBox::warning(window, QStringLiteral("ККТ - Замена ФН"), why);
            return;
        }
        // The window holds the COM port: it lets go of it while the dialog is open.
        QPushButton *connectButton = child<QPushButton>(window, "ConnectPushButton");
        // The button's caption is the sign of a live connection. It is read before the click,
        // because the same button both connects and disconnects.
        const bool serialTaken = endpoint.kind == KktEndpoint::Com && connectButton
            && connectButton->text() == QStringLiteral("Отключить");
        if (serialTaken)
            connectButton->click();
        auto *dialog
            = new FnReplaceDialog(endpoint, kAnswerTimeoutMs, programDataDirectory(), window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (serialTaken) {
            // The caption is checked again so that a window connected in the meantime is not
            // disconnected by this click.
            QObject::connect(dialog, &QDialog::finished, connectButton, [connectButton] {
                if (connectButton->text() == QStringLiteral("Подключить"))
                    connectButton->click();
            });
        }
        // open() returns at once, which is why the dialog lives on the heap and deletes itself on
        // close.
        dialog->open();
        // From the event loop, not below the window's button.
        QTimer::singleShot(0, dialog, &FnReplaceDialog::refresh);
    });
}
