#include "csettings.h"

#include "xmlelements.h"

namespace ofdfnarm {

namespace {

using RecordFactory = QSharedPointer<SaxSerializerBase> (*)();

template <class Record> QSharedPointer<SaxSerializerBase> makeRecord()
{
    return QSharedPointer<SaxSerializerBase>(new Record);
}

// Each record type lands at the index of its own kind.
template <class... Records>
constexpr std::array<RecordFactory, kSettingsKindCount> factoriesByKind()
{
    static_assert(sizeof...(Records) == kSettingsKindCount);
    std::array<RecordFactory, kSettingsKindCount> factories {};
    ((factories[Records::kKind] = &makeRecord<Records>), ...);
    return factories;
}

constexpr std::array<RecordFactory, kSettingsKindCount> kRecordFactories
    = factoriesByKind<CProxySettings, CNetworkSettings, CPrinterSettings, CKKTSettings,
                      CRS232Settings, CKKTRegNum, CCDSettings, CPrintDesignSettings,
                      CLogLevelSettings, CCOMPortSettings, CPrinterHeaderSettings,
                      CItemFreeStringSettings, CItemCutModeSettings>();

constexpr bool coversEveryKind(const std::array<RecordFactory, kSettingsKindCount> &factories)
{
    for (RecordFactory factory : factories) {
        if (!factory)
            return false;
    }
    return true;
}
static_assert(coversEveryKind(kRecordFactories), "two record types share a kind");

bool isKnownKind(int kind)
{
    return kind >= 0 && kind < kSettingsKindCount;
}

} // namespace

CSettings::CSettings(int kind)
    : SaxSerializerBase(QStringLiteral("Settings"))
    , m_Cs(kind)
{
    for (int i = 0; i < kSettingsKindCount; ++i)
        m_records[i] = kRecordFactories[i]();
}

QSharedPointer<SaxSerializerBase> CSettings::record(int kind) const
{
    return isKnownKind(kind) ? m_records[kind] : QSharedPointer<SaxSerializerBase>();
}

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
    if (!reader.isStartElement() || reader.name() != slot->rootName())
        return;
    slot = kRecordFactories[m_Cs]();
    slot->read(reader);
}

} // namespace ofdfnarm
