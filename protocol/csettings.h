#pragma once

#include "ccdsettings.h"
#include "ccomportsettings.h"
#include "citemcutmodesettings.h"
#include "citemfreestringsettings.h"
#include "ckktregnum.h"
#include "ckktsettings.h"
#include "cloglevelsettings.h"
#include "cnetworksettings.h"
#include "cprintdesignsettings.h"
#include "cprinterheadersettings.h"
#include "cprintersettings.h"
#include "cproxysettings.h"
#include "crs232settings.h"
#include "currentsettings.h"
#include "saxserializerbase.h"

#include <QSharedPointer>

#include <array>

namespace ofdfnarm {

// One settings kind and its record; read and written with the settings commands.
class CSettings : public SaxSerializerBase
{
public:
    explicit CSettings(int kind = CS_PROXY);

    // The record slot of a kind; a default record until an answer replaces it.
    template <class Record> QSharedPointer<Record> record() const
    {
        return m_records[Record::kKind].template staticCast<Record>();
    }
    // Null for a kind outside 0 to 12.
    QSharedPointer<SaxSerializerBase> record(int kind) const;

    void writeBody(QXmlStreamWriter &writer) const override;
    void readBody(QXmlStreamReader &reader) override;

    int m_Cs = CS_PROXY;

private:
    std::array<QSharedPointer<SaxSerializerBase>, kSettingsKindCount> m_records;
};

} // namespace ofdfnarm
