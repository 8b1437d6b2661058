/*
 * Renders the results of a fleet check as Prometheus text, and replaces a file with given bytes in
 * one step. fleetMetrics goes through the rows once and spreads their values over Family objects,
 * which gather the series by metric and print them as blocks at the end; a missing time or a life
 * phase that was not read gets no series instead of a made-up number. writeFileAtomically builds a
 * temporary file beside the target and renames it, so a reader of the path finds the old content
 * or the new, never a part. The two share no state.
 */
#include "fleetmetrics.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString escapedValue(const QString &value)
{
    QString text = value;
    // Backslashes go first: done later, this would double the ones added for quotes and newlines.
    // The value a"b becomes a\"b.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

QString labelText(const FleetLabels &labels)
{
    if (labels.isEmpty())
        return QString();
    QStringList pairs;
    // Both texts go in through one arg() call, so a %1 inside a value stays as it is.
    for (const auto &label : labels)
        pairs << QStringLiteral("%1=\"%2\"").arg(label.first, escapedValue(label.second));
    return QLatin1Char('{') + pairs.join(QLatin1Char(',')) + QLatin1Char('}');
}

// The labels shared by all series of one register. name comes first and is not repeated by the
// line's labels, as parseEntry never stores name= among them.
FleetLabels registerLabels(const FleetRow &row)
{
    FleetLabels labels {{QStringLiteral("name"), row.name}};
    labels << row.labels;
    return labels;
}

QString seconds(const QDateTime &time)
{
    // Counted from the epoch in UTC, so the time zone the QDateTime carries does not shift the
    // number.
    return QString::number(time.toSecsSinceEpoch());
}

// One metric family: its HELP and TYPE once, then its series.
class Family
{
public:
    Family(const QString &name, const QString &help)
        : m_name(name)
        , m_help(help)
    {
    }

    void add(const FleetLabels &labels, const QString &value)
    {
        // Without labels there are no braces either: quorvan_fleet_registers 3.
        m_series << m_name + labelText(labels) + QLatin1Char(' ') + value;
    }

    QString text() const
    {
        // A metric without series leaves no HELP and TYPE lines behind.
        if (m_series.isEmpty())
            return QString();
        return QStringLiteral("# HELP %1 %2\n# TYPE %1 gauge\n").arg(m_name, m_help)
            + m_series.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }

private:
    QString m_name;
    QString m_help;
    QStringList m_series;
};

} // namespace

QByteArray fleetMetrics(const QList<FleetRow> &rowsByUrgency, const QDateTime &runStart,
                        double runSeconds, bool clock)
{
    QList<FleetRow> rows = rowsByUrgency;
    // Back to the order of the fleet file: the urgency order can change from run to run and would
    // shuffle the series.
    std::sort(rows.begin(), rows.end(),
              [](const FleetRow &a, const FleetRow &b) { return a.line < b.line; });

    Family runTime(QStringLiteral("quorvan_fleet_run_timestamp_seconds"),
                   QStringLiteral("Time the fleet check started."));
    runTime.add({}, seconds(runStart));
    Family runDuration(QStringLiteral("quorvan_fleet_run_duration_seconds"),
                       QStringLiteral("Wall time of the whole fleet check."));
    runDuration.add({}, QString::number(runSeconds, 'f', 3));
    Family registers(QStringLiteral("quorvan_fleet_registers"),
                     QStringLiteral("Registers in the fleet file, each counted once."));
    registers.add({}, QString::number(rows.size()));

    Family reachable(QStringLiteral("quorvan_kkt_reachable"),
                     QStringLiteral("Whether the register answered (1) or not (0)."));
    Family pollDuration(QStringLiteral("quorvan_kkt_poll_duration_seconds"),
                        QStringLiteral("Time the register's poll took, answered or not."));
    Family info(QStringLiteral("quorvan_kkt_info"),
                QStringLiteral("Connection, factory numbers and firmware versions of the "
                               "register and its FN; always 1."));
    Family statusRead(QStringLiteral("quorvan_kkt_status_read"),
                      QStringLiteral("Whether the register's status answer was read (1), or "
                                     "refused or unreadable (0)."));
    Family clockOffset(QStringLiteral("quorvan_kkt_clock_offset_seconds"),
                       QStringLiteral("The register's clock minus the poller's, before any "
                                      "--sync-clock."));
    Family fnExpiry(QStringLiteral("quorvan_fn_expiry_timestamp_seconds"),
                    QStringLiteral("End of the FN's validity."));
    Family lifePhase(QStringLiteral("quorvan_fn_life_phase"),
                     QStringLiteral("Life phase of the FN: 0 set-up, 1 ready for fiscalisation, "
                                    "3 fiscal mode, 7 post-fiscal mode, 15 reading the archive."));
    Family warning(QStringLiteral("quorvan_fn_warning"),
                   QStringLiteral("FN warning flags, 1 when set: need_change (the FN must be "
                                  "replaced), resource_ending, memory_full, ofd_overdue (the "
                                  "OFD answer time is exceeded)."));
    Family unsent(QStringLiteral("quorvan_ofd_unsent_documents"),
                  QStringLiteral("Documents not yet sent to the OFD."));
    Family oldestUnsent(QStringLiteral("quorvan_ofd_oldest_unsent_timestamp_seconds"),
                        QStringLiteral("Time of the oldest document not yet sent to the OFD; "
                                       "absent when none waits."));
    Family ofdBlock(QStringLiteral("quorvan_ofd_block_timestamp_seconds"),
                    QStringLiteral("Time the FN stops taking documents, 30 days after the oldest "
                                   "one unsent to the OFD; absent when none waits."));
    Family ofdSettings(QStringLiteral("quorvan_ofd_settings_info"),
                       QStringLiteral("OFD host, port and the OFD's INN the register is "
                                      "registered with, read when documents wait; always 1."));
    Family shiftOpen(QStringLiteral("quorvan_shift_open"),
                     QStringLiteral("Whether a shift is open (1) or closed (0)."));
    Family lastDocTime(QStringLiteral("quorvan_last_document_timestamp_seconds"),
                       QStringLiteral("Time of the last fiscal document."));
    Family lastDocNumber(QStringLiteral("quorvan_last_document_number"),
                         QStringLiteral("Number of the last fiscal document."));

    Family drift(QStringLiteral("quorvan_settings_drift"),
                 QStringLiteral("Fields of a settings kind that differ from the --profile "
                                "(1 for a kind the register refused to read)."));

    // Each continue ends a row at the point where its data ends: an unreachable register gives
    // only its reachability and poll time, and one whose status was not read stops before the FN,
    // OFD and shift values.
    for (const FleetRow &row : rows) {
        const FleetLabels labels = registerLabels(row);
        reachable.add(labels, row.reachable ? QStringLiteral("1") : QStringLiteral("0"));
        pollDuration.add(labels, QString::number(row.pollSeconds, 'f', 3));
        if (!row.reachable)
            continue;
        info.add(labels
                     + FleetLabels {{QStringLiteral("connection"), row.connection},
                                    {QStringLiteral("kkt_factory_number"), row.kktFactoryNumber},
                                    {QStringLiteral("fn_factory_number"), row.fnFactoryNumber},
                                    {QStringLiteral("kkt_firmware"), row.kktFirmware},
                                    {QStringLiteral("fn_firmware"), row.fnFirmware}},
                 QStringLiteral("1"));
        statusRead.add(labels, row.statusRead ? QStringLiteral("1") : QStringLiteral("0"));
        // Goes over the kinds in the profile, not over the drifts found, so a kind without
        // differences is written as 0 and not left out.
        for (int kind : row.profile.read) {
            const auto count
                = std::count_if(row.drifts.begin(), row.drifts.end(),
                                [kind](const SettingsDrift &d) { return d.kind == kind; });
            drift.add(labels
                          + FleetLabels {{QStringLiteral("kind"), settingsbackup::kindName(kind)}},
                      QString::number(count));
        }
        // Stands above the status test, so the clock offset is reported even when the status was
        // not read.
        if (clock && row.clockRead)
            clockOffset.add(labels, QString::number(row.clockOffsetSeconds));
        if (!row.statusRead)
            continue;
        // An invalid time has no meaningful number of seconds, so its series is left out; the same
        // goes for the times below.
        if (row.fnExpiration.isValid())
            fnExpiry.add(labels, seconds(row.fnExpiration));
        // Only a phase the register said: no FN part is no phase 0.
        if (row.fnRead)
            lifePhase.add(labels, QString::number(row.lifePhase));
        // One metric with four series per register, told apart by flag. Unset flags are written as
        // 0, which lets a query see a flag clear again.
        const QList<QPair<QString, bool>> flags
            = {{QStringLiteral("need_change"), row.fnNeedChange},
               {QStringLiteral("resource_ending"), row.fnResourceEnding},
               {QStringLiteral("memory_full"), row.fnOverflow},
               {QStringLiteral("ofd_overdue"), row.ofdOverdue}};
        for (const auto &flag : flags)
            warning.add(labels + FleetLabels {{QStringLiteral("flag"), flag.first}},
                        flag.second ? QStringLiteral("1") : QStringLiteral("0"));
        unsent.add(labels, QString::number(row.unsentCount));
        if (row.oldestUnsentTime.isValid())
            oldestUnsent.add(labels, seconds(row.oldestUnsentTime));
        if (row.ofdBlockTime.isValid())
            ofdBlock.add(labels, seconds(row.ofdBlockTime));
        if (row.ofdSettingsRead)
            ofdSettings.add(
                labels
                    + FleetLabels {{QStringLiteral("ofd_host"), row.ofdHost},
                                   {QStringLiteral("ofd_port"), QString::number(row.ofdPort)},
                                   {QStringLiteral("ofd_inn"), row.ofdInn}},
                QStringLiteral("1"));
        shiftOpen.add(labels, row.shiftOpen ? QStringLiteral("1") : QStringLiteral("0"));
        if (row.lastDocTime.isValid())
            lastDocTime.add(labels, seconds(row.lastDocTime));
        lastDocNumber.add(labels, QString::number(row.lastFdNumber));
    }

    QString text;
    // Fixes the order of the metrics in the output. The text format wants all lines of one metric
    // together, which the loop over registers does not give by itself. A new Family has to be
    // listed here or its series are lost.
    for (const Family *family :
         {&runTime, &runDuration, &registers, &reachable, &pollDuration, &info, &statusRead,
          &clockOffset, &fnExpiry, &lifePhase, &warning, &unsent, &oldestUnsent, &ofdBlock,
          &ofdSettings, &shiftOpen, &lastDocTime, &lastDocNumber, &drift})
        text += family->text();
    return text.toUtf8();
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes, int mode, QString *errorText)
{
    // The temporary file goes into the target's own directory because rename() works only within
    // one file system.
    const QFileInfo target(path);
    // A leading dot and no .prom ending: the collector never reads the unfinished file.
    QByteArray temporary = QFile::encodeName(target.absolutePath() + QStringLiteral("/.")
                                             + target.fileName() + QStringLiteral(".XXXXXX"));
    const auto fail = [&](const QString &what) {
        *errorText = QStringLiteral("cannot write %1: %2: %3")
                         .arg(path, what, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    // mkstemp() writes the real name over the X's in temporary, which is why later calls can use
    // it, and creates the file with mode 0600.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return fail(QStringLiteral("creating a temporary file"));
    const auto discard = [&](const QString &what) {
        // close() and unlink() may change errno, and fail() needs that of the call that went
        // wrong.
        const int saved = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        errno = saved;
        return fail(what);
    };
    qint64 written = 0;
    // write() may take only part of the data; written keeps the place, and a call interrupted by a
    // signal before it wrote anything is repeated.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return discard(QStringLiteral("writing"));
        }
        written += n;
    }
    // Set on the descriptor and before the rename, so the file has its final mode when it appears
    // under path. Unlike a mode given to open(), this one is not reduced by the umask.
    if (::fchmod(fd, mode_t(mode)) != 0)
        return discard(QStringLiteral("setting its mode"));
    // The data must be on disk before the rename, or a crash could leave the new name on an empty
    // or partial file.
    if (::fsync(fd) != 0)
        return discard(QStringLiteral("flushing"));
    if (::close(fd) != 0) {
        ::unlink(temporary.constData());
        return fail(QStringLiteral("closing"));
    }
    // Replaces an existing file of that name in one step. Until this succeeds, the old file is
    // untouched.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int saved = errno;
        ::unlink(temporary.constData());
        errno = saved;
        return fail(QStringLiteral("renaming"));
    }
    return true;
}
