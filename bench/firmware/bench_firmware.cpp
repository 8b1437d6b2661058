// Firmware upload through the real window against kktsim, beside raw clients doing the same
// exchanges in the same run:
//  - a 1 MiB file over loopback TCP (from the click to the last part's answer, without the wait
//    for the register's restart) beside a raw socket sending the same part requests;
//  - over a socat pty pair: the COM transport's time per 100 status exchanges beside a raw
//    descriptor, and the window's time per firmware part beside that part's bytes on the wire
//    at 115200 baud.
//
//     build/bench/firmware/bench_firmware [size_kib]

#include "ccomtransport.h"
#include "commandcodes.h"
#include "firmwareparts.h"
#include "kktsimprocess.h"
#include "logger.h"
#include "ptypair.h"
#include "quorvanwindow.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>

#include <cstdio>

namespace {

const QByteArray kEndTag = "</ArmResponse>";
const QString kTransferDone = QStringLiteral("Запись ПО в ККТ ... передача завершена");
const int kStatusExchanges = 100;
const double kBaud = 115200.0;

QByteArray image(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + (i >> 9)) & 0xff);
    return bytes;
}

QByteArray envelope(quint32 command, const QByteArray &body)
{
    ofdfnarm::ZebArmRequest request;
    request.setCommandCode(command);
    request.setBody(body);
    return request.toByteArray();
}

// Waits in the event loop until done() or the timeout; false on timeout.
template <class Done> bool waitFor(Done done, int timeoutMs)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return done();
}

struct UploadRun
{
    qint64 ms = -1;
    int parts = 0;
};

// The window uploads the file over the connection it was given; the time runs from the click
// to the line that follows the last part's answer.
UploadRun windowUpload(const QString &connection, const QString &file, int timeoutMs)
{
    UploadRun run;
    QuorvanWindow window;
    QString error;
    if (!window.selectConnection(connection, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return run;
    }
    window.findChild<QPushButton *>(QStringLiteral("ConnectPushButton"))->click();
    if (!waitFor([&window] { return window.isKktConnected(); }, 10000)) {
        std::fprintf(stderr, "the window did not connect over %s\n", qPrintable(connection));
        return run;
    }
    auto *result = window.findChild<QPlainTextEdit *>(QStringLiteral("FWResultLE"));
    QElapsedTimer elapsed;
    QObject::connect(result, &QPlainTextEdit::textChanged, [&] {
        if (run.ms < 0 && result->document()->lastBlock().text() == kTransferDone)
            run.ms = elapsed.elapsed();
    });
    window.findChild<QLineEdit *>(QStringLiteral("FWFileLE"))->setText(file);
    elapsed.start();
    window.findChild<QPushButton *>(QStringLiteral("FWRunUPB"))->click();
    if (!waitFor([&window] { return !window.isFirmwareUploadRunning(); }, timeoutMs)
        || run.ms < 0) {
        std::fprintf(stderr, "the upload over %s did not complete:\n%s\n", qPrintable(connection),
                     qPrintable(result->toPlainText().right(400)));
        run.ms = -1;
        return run;
    }
    QFile source(file);
    run.parts = int(source.size() / ofdfnarm::kFirmwarePartSize) + 1;
    return run;
}

// The same part requests over one raw socket, each answer read to its end tag.
qint64 rawUpload(const KktSimProcess &sim, const QByteArray &bytes)
{
    const ofdfnarm::FirmwareUpload upload(ofdfnarm::splitFirmwareParts(bytes),
                                          QStringLiteral("fw.bin"));
    QTcpSocket socket;
    socket.connectToHost(sim.host(), sim.port());
    if (!socket.waitForConnected(2000))
        return -1;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int n = 0; n < upload.partCount(); ++n) {
        socket.write(envelope(ofdfnarm::EXTCMD_POS_FIRMWARE_UPLOAD,
                              upload.request(n, upload.fileName()).toByteArray()));
        QByteArray answer;
        while (!answer.contains(kEndTag)) {
            if (!socket.waitForReadyRead(5000))
                return -1;
            answer += socket.readAll();
        }
        if (!answer.contains("<Result>0</Result>")) {
            std::fprintf(stderr, "raw upload: part %d refused\n", n);
            return -1;
        }
    }
    return elapsed.elapsed();
}

qint64 serialTransportStatus(const QString &dataDir, const QString &device)
{
    ofdfnarm::CComTransport transport;
    transport.SaveParamDefaults();
    QSettings ini(dataDir + QStringLiteral("/rarud-pos.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("devices/com1"), device);
    ini.sync();
    transport.setResponseRootName(QStringLiteral("ArmResponse"));
    if (!transport.init(1, 0) || !transport.rs232ConnectionStart()) {
        std::fprintf(stderr, "%s\n", qPrintable(transport.statusText()));
        return -1;
    }
    int answers = 0;
    QObject::connect(&transport, &ofdfnarm::CComTransport::readyProc, [&answers] { ++answers; });
    const QByteArray request = envelope(ofdfnarm::EXTCMD_POS_GETSTATUS, QByteArray());
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kStatusExchanges; ++i) {
        if (!transport.sendData(request) || !waitFor([&] { return answers > i; }, 5000))
            return -1;
    }
    const qint64 ms = elapsed.elapsed();
    transport.rs232ConnectionStop();
    return ms;
}

qint64 serialRawStatus(const QString &device)
{
    LinePeer line;
    if (!line.open(device))
        return -1;
    const QByteArray request = envelope(ofdfnarm::EXTCMD_POS_GETSTATUS, QByteArray());
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kStatusExchanges; ++i) {
        if (!line.write(request) || !line.readUntil(kEndTag, 5000).contains(kEndTag))
            return -1;
    }
    return elapsed.elapsed();
}

// Bytes of one full part's request and answer on the line.
qint64 partWireBytes()
{
    const ofdfnarm::FirmwareUpload upload(
        ofdfnarm::splitFirmwareParts(image(2 * ofdfnarm::kFirmwarePartSize)),
        QStringLiteral("fw.bin"));
    ofdfnarm::CUploader answer = upload.request(1, upload.fileName());
    answer.m_dataPart.clear();
    ofdfnarm::ZebArmResponse response;
    response.setCommandCode(ofdfnarm::EXTCMD_POS_FIRMWARE_UPLOAD_RESPONSE);
    response.setBody(answer.toByteArray());
    return envelope(ofdfnarm::EXTCMD_POS_FIRMWARE_UPLOAD,
                    upload.request(1, upload.fileName()).toByteArray())
               .size()
        + response.toByteArray().size();
}

void report(const char *what, qint64 ms, int count, const char *unit)
{
    std::printf("%-34s %8lld ms %6d %-10s %9.3f ms each\n", what, static_cast<long long>(ms), count,
                unit, count > 0 ? double(ms) / count : 0.0);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The answer timeout and the wait after the last part at 1 % (300 ms).
    qputenv("QUORVAN_TEST_TIMING_SCALE", "0.01");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(quorvan);
    const int sizeKib = argc > 1 ? QByteArray(argv[1]).toInt() : 1024;
    if (sizeKib <= 0) {
        std::fprintf(stderr, "usage: bench_firmware [size_kib]\n");
        return 1;
    }

    QTemporaryDir dir;
    qputenv("QUORVAN_DATA_DIR", QFile::encodeName(dir.path()));
    Logger::instance().setFilePatternAndTimeFormat(Logger::defaultFilePattern(dir.path()),
                                                   QStringLiteral("hh:mm:ss.zzz"));
    QuorvanWindow::setMessageBoxFunction([](QWidget *, QMessageBox::Icon, const QString &,
                                            const QString &, QMessageBox::StandardButtons buttons) {
        return (buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });

    const QByteArray bytes = image(sizeKib * 1024);
    const QString file = dir.filePath(QStringLiteral("fw.bin"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return 1;
    }

    int status = 0;
    {
        KktSimProcess sim({QStringLiteral("--quiet")});
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorText()));
            return 1;
        }
        const UploadRun window = windowUpload(
            QStringLiteral("tcp:%1:%2").arg(sim.host()).arg(sim.port()), file, 600000);
        const qint64 raw = rawUpload(sim, bytes);
        std::printf("Upload of %d KiB over loopback TCP\n", sizeKib);
        report("  window (click to last answer)", window.ms, window.parts, "parts");
        report("  raw socket, same requests", raw, window.parts, "parts");
        if (window.ms > 0 && raw > 0)
            std::printf("  window time / raw time: %.2f (goal <= 1.5)\n\n",
                        double(window.ms) / double(raw));
        else
            status = 1;
    }
    {
        PtyPair line;
        QString error;
        if (!line.start(dir.path(), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        KktSimProcess sim(
            {QStringLiteral("--quiet"), QStringLiteral("--serial"), line.secondEnd()});
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorText()));
            return 1;
        }
        const qint64 transport = serialTransportStatus(dir.path(), line.firstEnd());
        const qint64 raw = serialRawStatus(line.firstEnd());
        std::printf("Over a pty pair\n");
        report("  COM transport, status", transport, kStatusExchanges, "exchanges");
        report("  raw descriptor, status", raw, kStatusExchanges, "exchanges");
        if (transport > 0 && raw > 0)
            std::printf("  transport time / raw time: %.2f (goal <= 2)\n",
                        double(transport) / double(raw));
        else
            status = 1;

        // 64 KiB is enough for a steady figure per part.
        const QString small = dir.filePath(QStringLiteral("fw-64k.bin"));
        QFile out(small);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes.left(64 * 1024)) <= 0)
            return 1;
        out.close();
        const UploadRun window = windowUpload(QStringLiteral("com:1"), small, 600000);
        const qint64 wire = partWireBytes();
        report("  window upload over the pty", window.ms, window.parts, "parts");
        std::printf("  one part on the wire: %lld bytes, %.1f ms at 115200 baud (8N1)\n",
                    static_cast<long long>(wire), wire * 10.0 * 1000.0 / kBaud);
        if (window.ms > 0 && window.parts > 0)
            std::printf("  window time per part / wire time per part: %.3f\n",
                        (double(window.ms) / window.parts) / (wire * 10.0 * 1000.0 / kBaud));
        else
            status = 1;
    }
    return status;
}
