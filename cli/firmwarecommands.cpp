// firmware-upload and firmware-download.
#include "commands.h"

#include "firmware.h"
#include "terminal.h"
#include "wholefile.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

const QString kProgram = QStringLiteral("quorvan-cli");
// After the last part the KKT restarts with the new firmware.
constexpr int kFirmwareRestartMs = 30000;
// Far above any register's firmware; a larger file is not one, and is not read into memory.
constexpr qint64 kMaxFirmwareBytes = 32 * 1024 * 1024;

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int runFirmwareUpload(const CommandContext &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("firmware-upload takes one FILE"));
    QFile file(context.arguments.first());
    QByteArray image;
    QString error;
    if (!readBoundedFile(file.fileName(), kMaxFirmwareBytes, QStringLiteral("not a firmware image"),
                         &image, &error))
        return usage(error);
    // An empty file would leave the register without firmware.
    if (image.isEmpty())
        return usage(QStringLiteral("%1 is empty: no firmware to load").arg(file.fileName()));
    int code = ExitDone;
    if (!confirmed(context,
                   QStringLiteral("Загрузить %1 (%2 байт) в ККТ %3?")
                       .arg(QFileInfo(file).fileName())
                       .arg(image.size())
                       .arg(context.link->endpoint().displayName()),
                   &code))
        return code;
    if (!linkOpened(context, &code))
        return code;
    // Through a POS its cash program holds the KKT's line while the firmware goes in.
    const bool pos = context.link->endpoint().kind == KktEndpoint::Pos;
    if (pos && !context.link->controlPosService(false))
        return failure(ExitNoAnswer, QStringLiteral("the POS cash program did not stop"));
    FirmwareTransfer transfer(*context.link);
    KktReply reply;
    const bool loaded = transfer.upload(image, QFileInfo(file).fileName(), &reply);
    if (pos) {
        // The KKT restarts with the new firmware before the cash program may reach it.
        if (loaded)
            waitMs(kFirmwareRestartMs);
        if (!context.link->controlPosService(true))
            terminal::err(
                QStringLiteral("%1: the POS cash program did not start again").arg(kProgram));
    }
    if (!loaded) {
        if (!transfer.errorText().isEmpty())
            return failure(ExitNoAnswer, transfer.errorText());
        return replyFailure(context, reply, false);
    }
    if (context.json)
        printJson(
            {{"file", file.fileName()}, {"bytes", image.size()}, {"parts", transfer.partCount()}});
    else
        terminal::out(QStringLiteral("%1: %2 bytes in %3 parts loaded")
                          .arg(file.fileName())
                          .arg(image.size())
                          .arg(transfer.partCount()));
    return ExitDone;
}

int runFirmwareDownload(const CommandContext &context)
{
    if (context.arguments.size() != 1)
        return usage(QStringLiteral("firmware-download takes one FILE"));
    // The file is made in its folder before the transfer: a folder that takes no file is
    // known at once, and the image replaces an old file only when it is whole on the disk.
    const QString path = context.arguments.first();
    WholeFile output(path);
    int code = ExitDone;
    if (!outputOpened(&output, path, QFileDevice::Permissions(), &code))
        return code;
    if (!linkOpened(context, &code))
        return code;
    FirmwareTransfer transfer(*context.link);
    KktReply reply;
    QByteArray image;
    if (!transfer.download(&image, &reply)) {
        if (!transfer.errorText().isEmpty())
            return failure(ExitNoAnswer, transfer.errorText());
        return replyFailure(context, reply, false);
    }
    if (!output.write(image) || !output.commit())
        return failure(ExitCannotWrite, cannotWriteText(path, output.errorString()));
    if (context.json)
        printJson({{"file", context.arguments.first()},
                   {"bytes", image.size()},
                   {"parts", transfer.partCount()},
                   {"kktFileName", transfer.remoteFileName()}});
    else
        terminal::out(QStringLiteral("%1: %2 bytes in %3 parts read")
                          .arg(context.arguments.first())
                          .arg(image.size())
                          .arg(transfer.partCount()));
    return ExitDone;
}
