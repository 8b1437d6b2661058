#pragma once

namespace ofdfnarm {

// Settings kinds carried by CSettings in its CurrentSettings element.
enum CurrentSettings {
    CS_PROXY = 0,
    CS_NETWORK = 1,
    CS_PRINTER = 2,
    CS_KKT = 3,
    CS_RS232 = 4,
    CS_KKT_REG_NUM = 5,
    CS_CD = 6,
    CS_PRINTDESIGN = 7,
    CS_LOGLEVEL = 8,
    CS_COMPORT = 9,
    CS_PRINTER_HEADER = 10,
    CS_ITEM_FREE_STRING = 11,
    CS_ITEM_CUT_MODE = 12,
};

constexpr int kSettingsKindCount = CS_ITEM_CUT_MODE + 1;

} // namespace ofdfnarm
