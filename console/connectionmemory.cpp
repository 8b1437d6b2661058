// The connection page's choices, kept per user between runs (never the password). The COM
// port and its flow control are kept in rarud-pos.ini by the COM transport, not here.
#include "quorvanwindow.h"
#include "ui_quorvanwindow.h"

#include "ownerfiles.h"
#include "rememberedconnection.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString connectionSettingsPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Qt may find no configuration directory; the usual one under the home directory is used then.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/quorvan/connection.ini");
}

} // namespace

void QuorvanWindow::restoreConnectionSettings()
{
    const QString path = connectionSettingsPath();
    // Nothing has been saved on a first run, so the page keeps the state it was built with.
    if (!QFileInfo::exists(path))
        return;
    m_log.info(QStringLiteral("Restoring the connection settings from \"%1\"").arg(path));
    // A stored value the page cannot use leaves the field as it is, and says so.
    const QMap<QString, QLineEdit *> fields {
        {QStringLiteral("kkt/address"), m_ui->kktIPAddressLineEdit},
        {QStringLiteral("kkt/port"), m_ui->kktTCPport_LineEdit},
        {QStringLiteral("pos/address"), m_ui->posIPAddress_LineEdit},
        {QStringLiteral("pos/port"), m_ui->posTCPport_LineEdit},
        {QStringLiteral("pos/user"), m_ui->posUser_LineEdit}};
    // QLineEdit cuts text longer than its maxLength, so each field's limit is given to the reader
    // together with the path.
    QMap<QString, int> maxLengths;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        maxLengths.insert(it.key(), it.value()->maxLength());
    const RememberedConnection remembered = RememberedConnection::read(path, maxLengths);

    // A mode that matches none of the three leaves the checked button alone.
    if (remembered.mode == QLatin1String("rs232"))
        m_ui->kktConnectionModeRS232_RadioButton->setChecked(true);
    else if (remembered.mode == QLatin1String("tcp"))
        m_ui->kktConnectionModeTCPIP_RadioButton->setChecked(true);
    else if (remembered.mode == QLatin1String("pos"))
        m_ui->kktConnectionModePPP_RadioButton->setChecked(true);

    // The keys read back must be among those in fields, since value() returns a null pointer for
    // any other.
    for (auto it = remembered.values.cbegin(); it != remembered.values.cend(); ++it)
        fields.value(it.key())->setText(it.value());
    for (const QString &problem : remembered.problems)
        m_log.warning(problem);
    connectTypeChange();
}

void QuorvanWindow::saveConnectionSettings()
{
    const QString path = connectionSettingsPath();
    const QString dir = QFileInfo(path).absolutePath();
    // Created owner-only before QSettings writes it; QSettings keeps the mode when it rewrites.
    QFile file(path);
    // Append keeps what an existing file holds; WriteOnly alone would empty it on opening. The
    // directory has to exist before the file can be created in it.
    if (!makeOwnerOnlyPath(dir) || !openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append)) {
        m_log.warning(
            QStringLiteral("Connection settings not kept: cannot create \"%1\"").arg(path));
        return;
    }
    // Opening was enough to create the file, so it is closed before QSettings works on the same
    // path.
    file.close();

    QSettings settings(path, QSettings::IniFormat);
    // RS232 is the fallback, stored whenever neither of the other two buttons is checked.
    QString mode = QStringLiteral("rs232");
    if (m_ui->kktConnectionModeTCPIP_RadioButton->isChecked())
        mode = QStringLiteral("tcp");
    else if (m_ui->kktConnectionModePPP_RadioButton->isChecked())
        mode = QStringLiteral("pos");
    settings.setValue(QStringLiteral("mode"), mode);
    // The fields of both network modes are stored whichever mode is chosen, so switching modes
    // later still finds the earlier entries.
    settings.setValue(QStringLiteral("kkt/address"), m_ui->kktIPAddressLineEdit->text());
    settings.setValue(QStringLiteral("kkt/port"), m_ui->kktTCPport_LineEdit->text());
    settings.setValue(QStringLiteral("pos/address"), m_ui->posIPAddress_LineEdit->text());
    settings.setValue(QStringLiteral("pos/port"), m_ui->posTCPport_LineEdit->text());
    settings.setValue(QStringLiteral("pos/user"), m_ui->posUser_LineEdit->text());
    // QSettings may put off writing, so sync() forces it now; otherwise status() could not yet
    // show a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        m_log.warning(
            QStringLiteral("Connection settings not kept: cannot write \"%1\"").arg(path));
}
