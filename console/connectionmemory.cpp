// The connection page's choices, kept per user between runs (never the password). The COM
// port and its flow control are kept in rarud-pos.ini by the COM transport, not here.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "ownerfiles.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString connectionSettingsPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quorvan/connection.ini");
}

} // namespace

void QuorvanWindow::restoreConnectionSettings()
{
    const QString path = connectionSettingsPath();
    if (!QFileInfo::exists(path))
        return;
    QSettings settings(path, QSettings::IniFormat);
    m_log.info(QStringLiteral("Restoring the connection settings from \"%1\"").arg(path));

    const QString mode = settings.value(QStringLiteral("mode")).toString();
    if (mode == QLatin1String("rs232"))
        m_ui->kktConnectionModeRS232_RadioButton->setChecked(true);
    else if (mode == QLatin1String("tcp"))
        m_ui->kktConnectionModeTCPIP_RadioButton->setChecked(true);
    else if (mode == QLatin1String("pos"))
        m_ui->kktConnectionModePPP_RadioButton->setChecked(true);

    // A stored value the page cannot use leaves the field as it is, and says so.
    enum Kind { Address, Port, Text };
    const auto restoreText
        = [this, &settings, &path](const QString &key, QLineEdit *edit, Kind kind) {
              const QVariant value = settings.value(key);
              if (!value.isValid())
                  return;
              const QString text = value.toString();
              bool usable = text.size() <= edit->maxLength();
              if (kind == Port)
                  usable = isValidTcpPort(text);
              else if (kind == Address)
                  usable = usable && (text.isEmpty() || isValidHost(text));
              if (usable) {
                  edit->setText(text);
                  return;
              }
              m_log.warning(QStringLiteral("\"%1\": %2 \"%3\" is not %4, not used")
                                .arg(path, key, text,
                                     kind == Port ? QStringLiteral("a port 1 to 65535")
                                         : kind == Address
                                         ? QStringLiteral("an IPv4 address or a host name")
                                         : QStringLiteral("usable")));
          };
    restoreText(QStringLiteral("kkt/address"), m_ui->kktIPAddressLineEdit, Address);
    restoreText(QStringLiteral("kkt/port"), m_ui->kktTCPport_LineEdit, Port);
    restoreText(QStringLiteral("pos/address"), m_ui->posIPAddress_LineEdit, Address);
    restoreText(QStringLiteral("pos/port"), m_ui->posTCPport_LineEdit, Port);
    restoreText(QStringLiteral("pos/user"), m_ui->posUser_LineEdit, Text);
    connectTypeChange();
}

void QuorvanWindow::saveConnectionSettings()
{
    const QString path = connectionSettingsPath();
    const QString dir = QFileInfo(path).absolutePath();
    // Created owner-only before QSettings writes it; QSettings keeps the mode when it rewrites.
    QFile file(path);
    if (!makeOwnerOnlyPath(dir) || !openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append)) {
        m_log.warning(
            QStringLiteral("Connection settings not kept: cannot create \"%1\"").arg(path));
        return;
    }
    file.close();

    QSettings settings(path, QSettings::IniFormat);
    QString mode = QStringLiteral("rs232");
    if (m_ui->kktConnectionModeTCPIP_RadioButton->isChecked())
        mode = QStringLiteral("tcp");
    else if (m_ui->kktConnectionModePPP_RadioButton->isChecked())
        mode = QStringLiteral("pos");
    settings.setValue(QStringLiteral("mode"), mode);
    settings.setValue(QStringLiteral("kkt/address"), m_ui->kktIPAddressLineEdit->text());
    settings.setValue(QStringLiteral("kkt/port"), m_ui->kktTCPport_LineEdit->text());
    settings.setValue(QStringLiteral("pos/address"), m_ui->posIPAddress_LineEdit->text());
    settings.setValue(QStringLiteral("pos/port"), m_ui->posTCPport_LineEdit->text());
    settings.setValue(QStringLiteral("pos/user"), m_ui->posUser_LineEdit->text());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        m_log.warning(
            QStringLiteral("Connection settings not kept: cannot write \"%1\"").arg(path));
}
