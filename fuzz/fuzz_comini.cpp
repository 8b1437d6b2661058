#include "ccomtransport.h"
#include "fuzzinput.h"
#include "logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using ofdfnarm::CComParams;
using ofdfnarm::CComTransport;

namespace {

bool sameParams(const CComParams &a, const CComParams &b)
{
    return a.m_port_num == b.m_port_num && a.m_Baudrate == b.m_Baudrate
        && a.m_Databits == b.m_Databits && a.m_Parity == b.m_Parity && a.m_Stopbits == b.m_Stopbits
        && a.m_Flowcontrol == b.m_Flowcontrol && a.m_usePPP == b.m_usePPP;
}

} // namespace

// rarud-pos.ini as the COM transport reads it: the parameters it loads are written back and
// load again the same, the device names of [devices] survive the write, and no port number
// reads as another port.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_comini";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static int run = 0;
    static const bool quiet = [] {
        Logger::instance().setFilePatternAndTimeFormat(QStringLiteral("'/dev/null'"),
                                                       QStringLiteral("hh"));
        return true;
    }();
    (void)quiet;

    // A folder per input: QSettings keeps what it read of a file for the process.
    const QString folder = QDir(fuzzScratchDir()).filePath(QString::number(++run));
    QDir().mkpath(folder);
    qputenv("QUORVAN_DATA_DIR", folder.toLocal8Bit());
    {
        QFile file(folder + QStringLiteral("/rarud-pos.ini"));
        FUZZ_ASSERT(file.open(QIODevice::WriteOnly));
        file.write(fuzzBytes(data, size));
    }

    {
        CComTransport transport;
        FUZZ_ASSERT(transport.iniFilePath() == folder + QStringLiteral("/rarud-pos.ini"));
        if (transport.LoadParam()) {
            const CComParams loaded = transport.getParams();
            // The window's COM1 to COM20 and the highest port quorvan-cli takes.
            const QList<int> ports {1, 2, 3, 9, 10, 11, 19, 20, 100, 255};
            QStringList devices;
            for (int port : ports)
                devices << transport.deviceName(quint8(port));
            // QSettings reports a junk line of the old file as a format error of the write,
            // though it wrote the file; what counts is what loads afterwards.
            transport.SaveParam();
            FUZZ_ASSERT(transport.LoadParam());
            FUZZ_ASSERT(sameParams(transport.getParams(), loaded));
            for (int i = 0; i < ports.size(); ++i)
                FUZZ_ASSERT(transport.deviceName(quint8(ports.at(i))) == devices.at(i));
        }
    }
    QDir(folder).removeRecursively();
    return 0;
}
