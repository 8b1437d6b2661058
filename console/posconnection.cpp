// The Linux POS: its tunnel, the ping through it and its cash service.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "additemwidget.h"
#include "answerlines.h"
#include "answerlines_status.h"
#include "ceditadditionaltextdialog.h"
#include "cgetstatus.h"
#include "commandcodes.h"
#include "csettings.h"
#include "exchangestatus.h"
#include "fiscalledger.h"
#include "kktmodel.h"
#include "logtext.h"
#include "numbervalidator.h"
#include "passwordmask.h"
#include "processsecrets.h"
#include "protocolerror.h"
#include "quorvanversion.h"
#include "rs232flowcontrol.h"
#include "settingschecks.h"
#include "waitscale.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QScrollBar>

#include <exception>

using namespace ofdfnarm;

// Connects in up to two attempts. The first uses the credentials from the form; if it fails over
// an unknown host key, the operator is asked, and a Yes starts the second attempt with that key
// accepted. m_posFailureReason keeps the text of the last attempt or of the refusal.
bool QuorvanWindow::start_ppp_connection(const QString &posIp, const QString &posPort)
{
    m_sshTunnel.setCredentials(m_ui->posUser_LineEdit->text(), m_ui->posPassword_LineEdit->text());
    bool started = m_sshTunnel.start_ppp_connection(posIp, posPort);
    // Copied at once, since a second attempt or a refusal puts another text in its place.
    m_posFailureReason = m_sshTunnel.statusText();
    const QString key = m_sshTunnel.unknownHostKey();
    // The key matters after a failed start; a failure that names no key has another cause and
    // raises no question.
    if (!started && !key.isEmpty()) {
        // A POS met for the first time: the operator compares the key with the POS's own.
        m_log.info(QStringLiteral("POS %1:%2 host key %3 is not known - asking the operator")
                       .arg(posIp, posPort, key));
        const QMessageBox::StandardButton answer
            = showMessageBox(QMessageBox::Question, tr("Ключ кассы"),
                             tr("Ключ кассы %1:%2 неизвестен.\nОтпечаток ключа: %3\n\n"
                                "Доверять этому ключу и подключиться?")
                                 .arg(posIp, posPort, key),
                             QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            m_log.info(QStringLiteral("POS host key %1 accepted by the operator").arg(key));
            // Has to be in place before the start below, and is cleared afterwards even when that
            // attempt fails too.
            m_sshTunnel.setAcceptedHostKey(key);
            started = m_sshTunnel.start_ppp_connection(posIp, posPort);
            m_posFailureReason = m_sshTunnel.statusText();
            // The client has recorded the key for this POS; any other POS is asked about anew.
            m_sshTunnel.setAcceptedHostKey(QString());
        } else {
            m_log.info(QStringLiteral("POS host key %1 refused by the operator").arg(key));
            m_posFailureReason = tr("Ключ кассы не принят: %1").arg(key);
        }
    }
    // In PPP mode kktSendRequest sets the same peer again before its send.
    if (started)
        m_tcpClient.setPeerLocalDefault();
    return started;
}

void QuorvanWindow::stop_ppp_connection()
{
    m_sshTunnel.stop_ppp_connection();
}

// The credentials are read from the form anew, as they may have been edited since the tunnel
// started. kktSendRequest comes here before a PPP send when its caller wants the link checked.
bool QuorvanWindow::pingKKTthroughPOS(const QString &posIp, const QString &posPort)
{
    m_sshTunnel.setCredentials(m_ui->posUser_LineEdit->text(), m_ui->posPassword_LineEdit->text());
    return m_sshTunnel.pingKKTthroughPOS(posIp, posPort);
}

void QuorvanWindow::startPosServiceLeftStopped(const QString &posIp, const QString &posPort)
{
    if (!m_sshTunnel.isPosServiceLeftStopped(posIp, posPort))
        return;
    QPlainTextEdit *out = m_ui->ConnectResultPlainTextEdit;
    m_log.warning(QStringLiteral("POS %1:%2 cash service left stopped by an interrupted firmware "
                                 "upload - starting it")
                      .arg(posIp, posPort));
    appendLine(out,
               tr("%1 - кассовая программа осталась остановленной после прерванной записи ПО, "
                  "запуск ...")
                   .arg(posIp));
    if (controlPosService(true))
        appendLine(out, tr("%1 - кассовая программа запущена").arg(posIp));
    else
        appendLine(out,
                   tr("%1 - кассовую программу запустить не удалось: %2")
                       .arg(posIp, m_sshTunnel.statusText()));
}

// True starts the service, false asks for a stop. Address and port come from the form, not from
// the caller; after a failure the reason is in the tunnel's statusText.
bool QuorvanWindow::controlPosService(bool start)
{
    m_sshTunnel.setCredentials(m_ui->posUser_LineEdit->text(), m_ui->posPassword_LineEdit->text());
    return m_sshTunnel.controlPosService(m_ui->posIPAddress_LineEdit->text(),
                                         m_ui->posTCPport_LineEdit->text(), start);
}
