#include "fleetprofile.h"
#include "fuzzinput.h"

// The golden profile of fleet --profile and settings-restore --only-drifted: what it accepts
// never compares the factory or registration number, expects only fields the kind's record
// has, and compares any record of its kinds without a throw.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FleetProfile profile;
    QString error;
    if (!profile.parse(fuzzBytes(data, size), &error)) {
        FUZZ_ASSERT(!error.isEmpty());
        return 0;
    }
    FleetLabels labels;
    for (const QString &label : profile.labelsNeeded()) {
        FUZZ_ASSERT(!label.isEmpty());
        labels << qMakePair(label, QStringLiteral("ofd.example"));
    }
    for (int kind : profile.kinds()) {
        FUZZ_ASSERT(kind != 3 && kind != 5);
        const settingsbackup::KindRecord known = settingsbackup::defaultRecord(kind);
        const settingsbackup::KindRecord expected = profile.expected(kind, labels);
        FUZZ_ASSERT(expected.kind == kind && expected.recordName == known.recordName);
        QStringList names;
        for (const bodyfields::Field &field : known.fields)
            names << field.first;
        for (const bodyfields::Field &field : expected.fields)
            FUZZ_ASSERT(names.contains(field.first));
        // Against the record's defaults: a drift only for an expected field.
        for (const SettingsDrift &drift : profile.compare(known, labels)) {
            FUZZ_ASSERT(drift.kind == kind);
            bool expectedField = false;
            for (const bodyfields::Field &field : expected.fields)
                expectedField = expectedField || field.first == drift.field;
            FUZZ_ASSERT(expectedField);
        }
    }
    return 0;
}
