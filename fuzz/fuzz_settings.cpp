#include "csettings.h"
#include "fuzzinput.h"
#include "messagefields.h"

using namespace ofdfnarm;

namespace {

// The fields of the record of the kind the settings carry; empty for another kind.
template <class... Records> QStringList recordFields(const CSettings &settings)
{
    QStringList values;
    ((Records::kKind == settings.m_Cs
          ? void(values = MessageFields(*settings.record<Records>()).values())
          : void()),
     ...);
    return values;
}

QStringList fields(const CSettings &settings)
{
    return recordFields<CProxySettings, CNetworkSettings, CPrinterSettings, CKKTSettings,
                        CRS232Settings, CKKTRegNum, CCDSettings, CPrintDesignSettings,
                        CLogLevelSettings, CCOMPortSettings, CPrinterHeaderSettings,
                        CItemFreeStringSettings, CItemCutModeSettings>(settings);
}

} // namespace

// Settings answers of every kind. One that was read is written and read again as the same
// kind with the same fields (line breaks as the XML reader gives them), written again as the
// same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    CSettings settings;
    const bool read = parses([&] { settings.fromString(text); });
    const QByteArray written = settings.toByteArray();
    if (!read)
        return 0;
    CSettings again;
    FUZZ_ASSERT(parses([&] { again.fromString(wholeText(written)); }));
    FUZZ_ASSERT(again.m_Cs == settings.m_Cs);
    FUZZ_ASSERT(fields(again) == fields(settings));
    FUZZ_ASSERT(again.toByteArray() == xmlLineBreaks(written));
    return 0;
}
