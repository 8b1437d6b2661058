/*
 * Treats the input as a JSON settings dump and checks it in two stages. First, an accepted dump
 * must convert to JSON, load again and convert to the same JSON. Then each restorable record is
 * laid over a default record of its kind, and the resulting body is parsed to see that its fields
 * hold the dump's values. Input that is not a JSON object, or that the dump reader rejects, ends
 * the run early.
 */
#include "bodyfields.h"
#include "csettings.h"
#include "fuzzinput.h"
#include "settingsbackup.h"

#include <QJsonDocument>

using namespace ofdfnarm;

namespace {

// Plays the part of the register's present settings: a newly constructed CSettings of this kind is
// serialised and flattened into fields, and the same call fills in recordName.
settingsbackup::KindRecord defaultRecord(int kind)
{
    settingsbackup::KindRecord record;
    record.kind = kind;
    CSettings settings(kind);
    record.fields = bodyfields::flatFields(QString::fromUtf8(settings.record(kind)->toByteArray()),
                                           &record.recordName);
    return record;
}

} // namespace

// The settings dump file of quorvan-cli settings-dump / settings-restore: what it accepts
// writes back to the same file, and a kind it writes back carries the file's values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (!document.isObject())
        return 0;
    settingsbackup::Backup backup;
    QString error;
    if (!settingsbackup::fromJson(document.object(), &backup, &error)) {
        FUZZ_ASSERT(!error.isEmpty());
        return 0;
    }
    const QJsonObject written = settingsbackup::toJson(backup);
    settingsbackup::Backup again;
    FUZZ_ASSERT(settingsbackup::fromJson(written, &again, &error));
    // Compared with the first output, not with the input document, so the reader may normalise a
    // file as long as a second pass changes nothing.
    FUZZ_ASSERT(settingsbackup::toJson(again) == written);

    const QList<int> order = settingsbackup::restoreOrder();
    for (const settingsbackup::KindRecord &wanted : backup.kinds) {
        if (wanted.refused || !order.contains(wanted.kind))
            continue;
        const settingsbackup::KindRecord current = defaultRecord(wanted.kind);
        QByteArray body;
        try {
            // Both refuse a file that does not fit the record, as quorvan-cli reports it.
            (void)settingsbackup::differences(current, wanted);
            body = settingsbackup::writeBody(current, wanted);
        } catch (const std::runtime_error &) {
            // A refusal by either call is a valid outcome, so only this kind is skipped.
            continue;
        }
        CSettings sent;
        sent.fromString(QString::fromUtf8(body));
        FUZZ_ASSERT(sent.m_Cs == wanted.kind);
        QString recordName;
        const QList<bodyfields::Field> fields = bodyfields::flatFields(
            QString::fromUtf8(sent.record(wanted.kind)->toByteArray()), &recordName);
        FUZZ_ASSERT(recordName == current.recordName);
        FUZZ_ASSERT(fields.size() == current.fields.size());
        for (int i = 0; i < fields.size(); ++i) {
            // The default's value is expected unless the file names the field. The loop has no
            // break, so with duplicates the last one counts: A=1 followed by A=2 expects 2.
            QString value = current.fields.at(i).second;
            for (const bodyfields::Field &field : wanted.fields) {
                if (field.first == fields.at(i).first)
                    value = field.second;
            }
            FUZZ_ASSERT(fields.at(i).first == current.fields.at(i).first);
            // The file's value goes out, or the same number written plainly ("05" as 5).
            bool fileNumber = false;
            bool sentNumber = false;
            const qint64 fromFile = value.toLongLong(&fileNumber);
            const qint64 sentValue = fields.at(i).second.toLongLong(&sentNumber);
            // The numeric match needs both texts to convert to qint64; words and numbers beyond
            // that range must match exactly.
            const bool same = fields.at(i).second == value
                || (fileNumber && sentNumber && fromFile == sentValue);
            if (!same)
                std::fprintf(stderr, "kind %d %s: \"%s\" sent as \"%s\"\n", wanted.kind,
                             qPrintable(fields.at(i).first), qPrintable(value),
                             qPrintable(fields.at(i).second));
            FUZZ_ASSERT(same);
        }
    }
    return 0;
}
