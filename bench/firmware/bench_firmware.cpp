// Firmware upload against kktsim, beside raw clients doing the same exchanges in the same run,
// the two taking turns and which goes first alternating; figures are medians over the runs and
// the ratios' min / max:
//  - a 1 MiB file over loopback TCP through the shown window, firmware tab in front (from the
//    click to the last part's answer, without the wait for the register's restart), and through
//    quorvan-cli firmware-upload (the whole process), each beside a raw socket sending the same
//    part requests;
//  - over a socat pty pair: the COM transport's time per status exchange beside a descriptor
//    that blocks in poll(), and the window's time per firmware part beside that part's bytes on
//    the wire at 115200 baud.
//
//     build/bench/firmware/bench_firmware [size_kib [runs]]

#include "benchsupport.h"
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
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <cstdio>
#include <vector>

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

using bench::waitFor;

// A shown window, connected, with its firmware tab in front.
bool openWindow(QuorvanWindow &window, const QString &connection)
{
    QString error;
    if (!window.selectConnection(connection, error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    window.show();
    auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("BaseOPWidget"));
    tabs->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("FirmwareOPTab")));
    window.findChild<QPushButton *>(QStringLiteral("ConnectPushButton"))->click();
    if (!waitFor([&window] { return window.isKktConnected(); }, 10000)) {
        std::fprintf(stderr, "the window did not connect over %s\n", qPrintable(connection));
        return false;
    }
    return true;
}

// The window uploads the file; the time runs from the click to the line that follows the last
// part's answer (the restart wait after it is not counted). -1 when it did not complete.
double windowUpload(QuorvanWindow &window, const QString &file, int timeoutMs)
{
    auto *result = window.findChild<QPlainTextEdit *>(QStringLiteral("FWResultLE"));
    QElapsedTimer elapsed;
    double ms = -1;
    const QMetaObject::Connection watch
        = QObject::connect(result, &QPlainTextEdit::textChanged, [&] {
              if (ms >= 0)
                  return;
              // The line comes with the lines that follow it in one change.
              QTextBlock block = result->document()->lastBlock();
              for (int i = 0; i < 4 && block.isValid(); ++i, block = block.previous()) {
                  if (block.text() == kTransferDone) {
                      ms = elapsed.nsecsElapsed() / 1e6;
                      return;
                  }
              }
          });
    window.findChild<QLineEdit *>(QStringLiteral("FWFileLE"))->setText(file);
    elapsed.start();
    window.findChild<QPushButton *>(QStringLiteral("FWRunUPB"))->click();
    const bool done
        = waitFor([&window] { return !window.isFirmwareUploadRunning(); }, timeoutMs) && ms >= 0;
    QObject::disconnect(watch);
    if (!done) {
        std::fprintf(stderr, "the upload did not complete:\n%s\n",
                     qPrintable(result->toPlainText().right(400)));
        return -1;
    }
    return ms;
}

int partCount(qint64 size)
{
    return int(size / ofdfnarm::kFirmwarePartSize) + 1;
}

// quorvan-cli firmware-upload as a whole process.
double cliUpload(const KktSimProcess &sim, const QString &file)
{
    QProcess cli;
    QElapsedTimer elapsed;
    elapsed.start();
    cli.start(QStringLiteral(QUORVAN_CLI_PATH),
              {QStringLiteral("--tcp"), QStringLiteral("%1:%2").arg(sim.host()).arg(sim.port()),
               QStringLiteral("--yes"), QStringLiteral("firmware-upload"), file});
    if (!cli.waitForFinished(600000) || cli.exitCode() != 0) {
        std::fprintf(stderr, "quorvan-cli firmware-upload failed: %s\n",
                     cli.readAllStandardError().constData());
        return -1;
    }
    return elapsed.nsecsElapsed() / 1e6;
}

// The same part requests over one raw socket, each answer read to its end tag.
double rawUpload(const KktSimProcess &sim, const QByteArray &bytes)
{
    const ofdfnarm::FirmwareUpload upload(ofdfnarm::splitFirmwareParts(bytes),
                                          QStringLiteral("fw.bin"));
    // The requests are built before the clock starts: the raw client only sends and reads.
    std::vector<QByteArray> requests;
    requests.reserve(size_t(upload.partCount()));
    for (int n = 0; n < upload.partCount(); ++n)
        requests.push_back(envelope(ofdfnarm::EXTCMD_POS_FIRMWARE_UPLOAD,
                                    upload.request(n, upload.fileName()).toByteArray()));
    QTcpSocket socket;
    socket.connectToHost(sim.host(), sim.port());
    if (!socket.waitForConnected(2000))
        return -1;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int n = 0; n < int(requests.size()); ++n) {
        socket.write(requests[size_t(n)]);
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
    return elapsed.nsecsElapsed() / 1e6;
}

// Per status exchange, ms.
double serialTransportStatus(const QString &dataDir, const QString &device)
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
    const double ms = elapsed.nsecsElapsed() / 1e6;
    transport.rs232ConnectionStop();
    return ms / kStatusExchanges;
}

// Per status exchange, ms.
double serialRawStatus(const QString &device)
{
    bench::RawLine line;
    if (!line.open(device))
        return -1;
    const QByteArray request = envelope(ofdfnarm::EXTCMD_POS_GETSTATUS, QByteArray());
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kStatusExchanges; ++i) {
        if (!line.write(request) || line.readUntil(kEndTag, 5000).isEmpty())
            return -1;
    }
    return elapsed.nsecsElapsed() / 1e6 / kStatusExchanges;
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

// Runs a and b in turn, runs times, which goes first alternating.
template <class A, class B>
bool alternate(int runs, A a, B b, std::vector<double> &aMs, std::vector<double> &bMs)
{
    for (int run = 0; run < runs; ++run) {
        double x, y;
        if (run % 2 == 0) {
            x = a();
            y = b();
        } else {
            y = b();
            x = a();
        }
        if (x < 0 || y < 0)
            return false;
        aMs.push_back(x);
        bMs.push_back(y);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The answer timeout and the wait after the last part at 1 % (300 ms).
    qputenv("QUORVAN_TEST_TIMING_SCALE", "0.01");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(quorvan);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int sizeKib = argc > 1 ? QByteArray(argv[1]).toInt() : 1024;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    if (sizeKib <= 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_firmware [size_kib [runs]]\n");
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
    const int parts = partCount(bytes.size());

    {
        KktSimProcess sim({QStringLiteral("--quiet")});
        if (!sim.start()) {
            std::fprintf(stderr, "%s\n", qPrintable(sim.errorText()));
            return 1;
        }
        QuorvanWindow window;
        if (!openWindow(window, QStringLiteral("tcp:%1:%2").arg(sim.host()).arg(sim.port())))
            return 1;
        std::printf("Upload of %d KiB (%d parts) over loopback TCP\n", sizeKib, parts);
        std::vector<double> windowMs, rawMs, cliMs, cliRawMs;
        if (!alternate(
                runs, [&] { return windowUpload(window, file, 600000); },
                [&] { return rawUpload(sim, bytes); }, windowMs, rawMs))
            return 1;
        bench::printPair("  window (tab shown)", "window", windowMs, "raw", rawMs);
        if (!alternate(
                runs, [&] { return cliUpload(sim, file); }, [&] { return rawUpload(sim, bytes); },
                cliMs, cliRawMs))
            return 1;
        bench::printPair("  quorvan-cli (whole process)", "cli", cliMs, "raw", cliRawMs);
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
        std::printf("Over a pty pair\n");
        std::vector<double> transportMs, rawMs;
        if (!alternate(
                runs, [&] { return serialTransportStatus(dir.path(), line.firstEnd()); },
                [&] { return serialRawStatus(line.firstEnd()); }, transportMs, rawMs))
            return 1;
        bench::printPair("  status, per exchange", "COM", transportMs, "raw", rawMs);

        // 64 KiB is enough for a steady figure per part.
        const QString small = dir.filePath(QStringLiteral("fw-64k.bin"));
        QFile out(small);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes.left(64 * 1024)) <= 0)
            return 1;
        out.close();
        const int smallParts = partCount(out.size());
        const double wireMs = partWireBytes() * 10.0 * 1000.0 / kBaud;
        QuorvanWindow window;
        if (!openWindow(window, QStringLiteral("com:1")))
            return 1;
        std::vector<double> perPart, wire;
        for (int run = 0; run < runs; ++run) {
            const double ms = windowUpload(window, small, 600000);
            if (ms < 0)
                return 1;
            perPart.push_back(ms / smallParts);
            wire.push_back(wireMs);
        }
        std::printf("  one part on the wire: %lld bytes, %.1f ms at 115200 baud (8N1)\n",
                    static_cast<long long>(partWireBytes()), wireMs);
        bench::printPair("  window per part, 64 KiB", "window", perPart, "wire", wire);
    }
    return 0;
}
