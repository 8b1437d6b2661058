/*
 * Reads and writes one settings record chosen by a kind number. A table built at compile time maps
 * each kind to a factory, and the constructor fills one slot per kind from it. Writing puts the
 * kind before its record; reading takes the kind first, because it decides which slot the next
 * element belongs to.
 */
#include "csettings.h"

#include "xmlelements.h"

namespace ofdfnarm {

namespace {

using RecordFactory = QSharedPointer<SaxSerializerBase> (*)();

// Gives every record type the same function signature, so one table can hold them all.
template <class Record> QSharedPointer<SaxSerializerBase> makeRecord()
{
    return QSharedPointer<SaxSerializerBase>(new Record);
}

// Every kind has exactly one record type. Checked on the kinds themselves: a check of the
// factory pointers is not a constant expression under -fsanitize=null.
template <class... Records> constexpr bool oneRecordPerKind()
{
    const int kinds[] = {Records::kKind...};
    bool taken[kSettingsKindCount] = {};
    for (int kind : kinds) {
        // The range test has to come before taken is indexed.
        if (kind < 0 || kind >= kSettingsKindCount || taken[kind])
            return false;
        taken[kind] = true;
    }
    // Distinct kinds within 0 to 12 cover all of them only if there are 13; 12 distinct records
    // would fail here.
    return sizeof...(Records) == kSettingsKindCount;
}

// Each record type lands at the index of its own kind.
template <class... Records>
constexpr std::array<RecordFactory, kSettingsKindCount> factoriesByKind()
{
    static_assert(oneRecordPerKind<Records...>(), "two record types share a kind");
    // Starts with null pointers; the fold then stores by kind, so the order of the type list does
    // not matter.
    std::array<RecordFactory, kSettingsKindCount> factories {};
    ((factories[Records::kKind] = &makeRecord<Records>), ...);
    return factories;
}

// A new kind needs its record type in this list and a larger kSettingsKindCount, or the assertion
// fails.
constexpr std::array<RecordFactory, kSettingsKindCount> kRecordFactories
    = factoriesByKind<CProxySettings, CNetworkSettings, CPrinterSettings, CKKTSettings,
                      CRS232Settings, CKKTRegNum, CCDSettings, CPrintDesignSettings,
                      CLogLevelSettings, CCOMPortSettings, CPrinterHeaderSettings,
                      CItemFreeStringSettings, CItemCutModeSettings>();

bool isKnownKind(int kind)
{
    return kind >= 0 && kind < kSettingsKindCount;
}

} // namespace

// Any number is accepted as the kind; the slots are filled for all known kinds regardless.
CSettings::CSettings(int kind)
    : SaxSerializerBase(QStringLiteral("Settings"))
    , m_Cs(kind)
{
    for (int i = 0; i < kSettingsKindCount; ++i)
        m_records[i] = kRecordFactories[i]();
}

// Shares ownership of the slot's object. A later read may put a new object in the slot, and a
// pointer taken earlier keeps the old one.
QSharedPointer<SaxSerializerBase> CSettings::record(int kind) const
{
    return isKnownKind(kind) ? m_records[kind] : QSharedPointer<SaxSerializerBase>();
}

// For an unknown kind only the CurrentSettings element is written.
void CSettings::writeBody(QXmlStreamWriter &writer) const
{
    writeElement(writer, QStringLiteral("CurrentSettings"), qint32(m_Cs));
    if (isKnownKind(m_Cs))
        m_records[m_Cs]->write(writer);
}

void CSettings::readBody(QXmlStreamReader &reader)
{
    readElement(reader, QStringLiteral("CurrentSettings"), m_Cs);
    if (!isKnownKind(m_Cs))
        return;
    skipWhitespace(reader);
    QSharedPointer<SaxSerializerBase> &slot = m_records[m_Cs];
    // Another element is left unread and the slot keeps its record, though m_Cs has already
    // changed.
    if (!reader.isStartElement() || reader.name() != slot->rootName())
        return;
    // Starts from defaults, so values of an earlier answer do not survive where the new one omits
    // a field.
    slot = kRecordFactories[m_Cs]();
    slot->read(reader);
}

} // namespace ofdfnarm
