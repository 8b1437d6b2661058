// Firmware parts: cutting an image, the part requests of an upload, the checks of a download.
#include "firmwareparts.h"

#include <QBuffer>
#include <QtTest>

using namespace ofdfnarm;

// Table columns keep their values in a QVariant, which needs these types declared. The macro has
// to stand outside any namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(CUploader)

namespace {

// Makes a repeatable image: 11, 48, 85 and so on. As 37 is odd, each run of 256 bytes holds every
// byte value once, including zero and the values above 127 that a signed char would make negative.
QByteArray image(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 37 + 11) & 0xff);
    return bytes;
}

// Parts of the given sizes cut from one image, in order.
QList<QByteArray> partsOfSizes(const QList<int> &partSizes)
{
    // The image is made in one piece and then cut, so joining the parts gives back exactly that
    // image whatever the sizes are.
    int total = 0;
    for (int size : partSizes)
        total += size;
    const QByteArray bytes = image(total);
    QList<QByteArray> parts;
    int at = 0;
    for (int size : partSizes) {
        parts.append(bytes.mid(at, size));
        at += size;
    }
    return parts;
}

QList<int> sizes(const QList<QByteArray> &parts)
{
    QList<int> result;
    for (const QByteArray &part : parts)
        result.append(part.size());
    return result;
}

// The answer a register gives for one part of an image: its bytes, checksum and counter.
CUploader answerPart(const QList<QByteArray> &parts, int number)
{
    CUploader part;
    part.m_partNumber = number;
    // An index past the end gives an empty part. The bytes are stored as hexadecimal text with the
    // matching checksum, so tests that change the text afterwards must decide whether to renew the
    // checksum.
    part.setPartBytes(parts.value(number));
    part.m_partsCounter = parts.size();
    part.m_fileName = QStringLiteral("fw.bin");
    return part;
}

} // namespace

class FirmwarePartsTest : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
    void hexTextAndChecksum();
    void uploadRequests();
    void uploadAfterAnswer_data();
    void uploadAfterAnswer();
    void downloadWholeImage();
    void downloadBadPart_data();
    void downloadBadPart();
    void downloadLayouts_data();
    void downloadLayouts();
};

void FirmwarePartsTest::split_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("partSizes");

    // An empty file still yields a part, so an upload has something to send. The other rows end
    // with an extra empty part, which closes the image.
    QTest::newRow("empty file: one empty part") << 0 << QList<int> {0};
    QTest::newRow("one byte") << 1 << QList<int> {1, 0};
    QTest::newRow("one byte short of a part") << 1023 << QList<int> {1023, 0};
    // A full last part does not close the image by itself; the empty part follows here too.
    QTest::newRow("exactly one part") << 1024 << QList<int> {1024, 0};
    QTest::newRow("exactly two parts") << 2048 << QList<int> {1024, 1024, 0};
    // 2500 = 1024 + 1024 + 452, and the closing part makes four. Most tests below use this layout.
    QTest::newRow("2500 bytes") << 2500 << QList<int> {1024, 1024, 452, 0};
}

void FirmwarePartsTest::split()
{
    QFETCH(int, size);
    QFETCH(QList<int>, partSizes);

    const QByteArray bytes = image(size);
    const QList<QByteArray> parts = splitFirmwareParts(bytes);
    QCOMPARE(sizes(parts), partSizes);
    QCOMPARE(parts.join(), bytes);

    QByteArray copy = bytes;
    // Reading from a device must cut in the same places as splitting bytes in memory.
    QBuffer device(&copy);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QCOMPARE(readFirmwareParts(device), parts);
}

void FirmwarePartsTest::hexTextAndChecksum()
{
    // The length is given because the data starts with a zero byte, which would end a C string at
    // once.
    QCOMPARE(firmwareHexText(QByteArray::fromRawData("\x00\xff\xab", 3)), QByteArray("00ffab"));
    // CRC-16/X-25: the standard check value of "123456789".
    QCOMPARE(firmwareChecksum("123456789"), quint16(0x906E));
    QCOMPARE(firmwareChecksum("00ff"), quint16(0x0137));
    // This CRC starts at 0xFFFF and inverts the result, so with no input it gives 0. The empty
    // closing part of an upload therefore has checksum 0.
    QCOMPARE(firmwareChecksum(QByteArray()), quint16(0));
    // Over the text, not the bytes it spells.
    QVERIFY(firmwareChecksum("00ff") != firmwareChecksum(QByteArray::fromHex("00ff")));
}

void FirmwarePartsTest::uploadRequests()
{
    const FirmwareUpload upload(splitFirmwareParts(image(2500)), QStringLiteral("fw.bin"));
    QCOMPARE(upload.partCount(), 4);

    // Two digits per byte: 1024 bytes give 2048, the 452 of the third part give 904, and the
    // closing part gives none.
    const QList<int> hexLengths {2048, 2048, 904, 0};
    for (int n = 0; n < upload.partCount(); ++n) {
        // The first request uses the name given to the upload; later ones use the name passed in,
        // which stands for the one from the register's answer.
        const CUploader part
            = n == 0 ? upload.firstRequest() : upload.request(n, QStringLiteral("from-answer.bin"));
        QCOMPARE(part.m_partNumber, n);
        QCOMPARE(part.m_partsCounter, 4);
        QCOMPARE(part.m_dataPart.size(), hexLengths[n]);
        QCOMPARE(part.m_dataPart, part.m_dataPart.toLower());
        // The checksum has to be taken over the hexadecimal text that is sent, not over the
        // decoded bytes.
        QCOMPARE(part.m_checksum, firmwareChecksum(part.m_dataPart));
        QCOMPARE(part.partBytes(), upload.parts()[n]);
        QCOMPARE(part.m_fileName,
                 n == 0 ? QStringLiteral("fw.bin") : QStringLiteral("from-answer.bin"));
    }
}

void FirmwarePartsTest::uploadAfterAnswer_data()
{
    QTest::addColumn<int>("answered");
    QTest::addColumn<int>("next"); // -1: complete, -2: bad part number

    QTest::newRow("part 0 taken: part 1 next") << 0 << 1;
    QTest::newRow("part 2 taken: part 3 next") << 2 << 3;
    // With four parts, number 3 is the last one, so there is nothing left to send.
    QTest::newRow("last part taken: complete") << 3 << -1;
    // Simply adding 1 to the answered number would give 0 and start the upload again, so -1 has to
    // be refused as a bad number.
    QTest::newRow("part -1 would resend part 0") << -1 << -2;
    QTest::newRow("below -1") << -5 << -2;
    QTest::newRow("past the end") << 4 << -2;
    QTest::newRow("far past the end") << 1000 << -2;
}

void FirmwarePartsTest::uploadAfterAnswer()
{
    QFETCH(int, answered);
    QFETCH(int, next);

    const FirmwareUpload upload(splitFirmwareParts(image(2500)), QStringLiteral("fw.bin"));
    CUploader answer;
    answer.m_partNumber = answered;
    answer.m_partsCounter = 4;
    // A value that no row expects, so a missing write to nextPart cannot pass as a correct one.
    int nextPart = -100;
    const FirmwareUpload::Next step = upload.afterAnswer(answer, &nextPart);
    if (next >= 0) {
        QCOMPARE(step, FirmwareUpload::Next::SendPart);
        QCOMPARE(nextPart, next);
    } else if (next == -1) {
        QCOMPARE(step, FirmwareUpload::Next::Complete);
    } else {
        QCOMPARE(step, FirmwareUpload::Next::BadPartNumber);
        QVERIFY(upload.badPartNumberText(answer).contains(QString::number(answered)));
    }
}

void FirmwarePartsTest::downloadWholeImage()
{
    const QByteArray bytes = image(2500);
    const QList<QByteArray> parts = splitFirmwareParts(bytes);
    FirmwareDownload download;
    download.start();
    CUploader request = FirmwareDownload::firstRequest();
    // A download request names the last part already held, and the answer brings the one after it.
    // Before the first part that number is -1, which leads to part 0.
    QCOMPARE(request.m_partNumber, -1);

    for (int n = 0; n < parts.size(); ++n) {
        const CUploader answer = answerPart(parts, request.m_partNumber + 1);
        QString error;
        const FirmwareDownload::Step step = download.accept(answer, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (n + 1 < parts.size()) {
            QCOMPARE(step, FirmwareDownload::Step::NextPart);
            QVERIFY(download.isRunning());
            // The next request repeats the number, checksum, counter and file name of the part
            // just taken, but sends no data back.
            request = FirmwareDownload::nextRequest(answer);
            QCOMPARE(request.m_partNumber, n);
            QVERIFY(request.m_dataPart.isEmpty());
            QCOMPARE(request.m_checksum, answer.m_checksum);
            QCOMPARE(request.m_partsCounter, answer.m_partsCounter);
            QCOMPARE(request.m_fileName, answer.m_fileName);
        } else {
            // The last part ends the download by itself; no further request is needed.
            QCOMPARE(step, FirmwareDownload::Step::Complete);
            QVERIFY(!download.isRunning());
        }
    }
    QCOMPARE(download.image(), bytes);
}

void FirmwarePartsTest::downloadBadPart_data()
{
    QTest::addColumn<int>("goodParts"); // parts taken before the bad answer
    QTest::addColumn<CUploader>("bad");
    QTest::addColumn<QString>("reason");

    const QList<QByteArray> parts = splitFirmwareParts(image(2500));
    CUploader wrongChecksum = answerPart(parts, 1);
    // Flipping one bit gives a different checksum whatever the right one was.
    wrongChecksum.m_checksum ^= 1;
    QTest::newRow("wrong checksum") << 1 << wrongChecksum << "контрольная сумма части 1";

    CUploader corrupted = answerPart(parts, 1);
    // The new character is still a hexadecimal digit and the length is unchanged, so only the
    // checksum can reveal the change.
    corrupted.m_dataPart[10] = corrupted.m_dataPart[10] == '0' ? '1' : '0';
    QTest::newRow("data changed, checksum kept") << 1 << corrupted << "контрольная сумма части 1";

    CUploader notHex = answerPart(parts, 1);
    notHex.m_dataPart[3] = 'g';
    // The checksum is renewed to match the altered text. Otherwise the row could fail on the
    // checksum and say nothing about the check for hexadecimal digits.
    notHex.m_checksum = firmwareChecksum(notHex.m_dataPart);
    QTest::newRow("not hexadecimal") << 1 << notHex << "шестнадцатеричным";

    CUploader oddLength = answerPart(parts, 1);
    // Leaves 2047 digits, so the last byte has only half its text.
    oddLength.m_dataPart.chop(1);
    oddLength.m_checksum = firmwareChecksum(oddLength.m_dataPart);
    QTest::newRow("odd number of digits") << 1 << oddLength << "шестнадцатеричным";

    QTest::newRow("part skipped") << 1 << answerPart(parts, 2) << "часть 2 вместо части 1";
    QTest::newRow("part repeated") << 1 << answerPart(parts, 0) << "часть 0 вместо части 1";

    CUploader counterChanged = answerPart(parts, 1);
    // The first answer fixed the number of parts at 4, and a later answer may not change it.
    counterChanged.m_partsCounter = 9;
    QTest::newRow("parts counter changed") << 1 << counterChanged << "с 4 на 9";

    QTest::newRow("first answer not part 0")
        << 0 << answerPart(parts, 1) << "часть 1 вместо части 0";
    // A short part is allowed only just before the closing part or as the closing part itself.
    // Part 1 of 4 is neither, so 10 bytes are refused even though the checksum is right.
    const QList<QByteArray> shortMiddle = partsOfSizes({1024, 10, 1024, 0});
    QTest::newRow("middle part of 10 bytes, its checksum right")
        << 1 << answerPart(shortMiddle, 1) << "часть 1 длиной 10 байт вместо 1024";
    const QList<QByteArray> emptyMiddle = partsOfSizes({1024, 0, 1024, 0});
    QTest::newRow("empty middle part")
        << 1 << answerPart(emptyMiddle, 1) << "часть 1 длиной 0 байт вместо 1024";
    const QList<QByteArray> longPart = partsOfSizes({1024, 1025, 0, 0});
    QTest::newRow("part longer than 1024")
        << 1 << answerPart(longPart, 1) << "часть 1 длиной 1025 байт вместо 1024";
    // The 452 bytes of part 2 already ended the image, so the closing part must be empty; its 7
    // bytes would be joined after a short part.
    QTest::newRow("closing part with data after a short part")
        << 3 << answerPart(partsOfSizes({1024, 1024, 452, 7}), 3)
        << "часть 3 несёт данные после неполной части";

    CUploader pastCounter = answerPart(parts, 0);
    // Part numbers start at 0 and must stay below the counter, so a counter of 0 leaves no valid
    // number, not even 0.
    pastCounter.m_partsCounter = 0;
    QTest::newRow("first answer past its own counter")
        << 0 << pastCounter << "номер части 0 не меньше числа частей 0";
}

void FirmwarePartsTest::downloadBadPart()
{
    QFETCH(int, goodParts);
    QFETCH(CUploader, bad);
    QFETCH(QString, reason);

    // The good parts before the bad one are the same in every row's image.
    const QList<QByteArray> parts = splitFirmwareParts(image(2500));
    FirmwareDownload download;
    download.start();
    QString error;
    // Brings the download to the state the bad answer needs. With goodParts 0 the loop is skipped
    // and the bad part is the very first answer.
    for (int n = 0; n < goodParts; ++n)
        QCOMPARE(download.accept(answerPart(parts, n), &error), FirmwareDownload::Step::NextPart);
    QCOMPARE(download.accept(bad, &error), FirmwareDownload::Step::BadPart);
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!download.isRunning());
    // A stopped download takes nothing more, not even the right part.
    QCOMPARE(download.accept(answerPart(parts, goodParts), &error),
             FirmwareDownload::Step::BadPart);
    // A stopped download keeps the parts accepted before the error, and nothing of the bad part is
    // added to them.
    QCOMPARE(download.image(), parts.mid(0, goodParts).join());
}

// What a register may serve: whole parts, then the image's end in the part before the closing
// one or in the closing one itself.
void FirmwarePartsTest::downloadLayouts_data()
{
    QTest::addColumn<QList<int>>("partSizes");
    QTest::newRow("closing part empty") << QList<int> {1024, 1024, 452, 0};
    // The closing part may hold the last bytes itself, here 100 after two whole parts, because no
    // short part came before it.
    QTest::newRow("closing part carries the end") << QList<int> {1024, 1024, 100};
    QTest::newRow("closing part whole") << QList<int> {1024, 1024};
    // With a counter of 1, part 0 is both the first and the closing part, so a single answer
    // completes the download with an empty image.
    QTest::newRow("only the closing part, empty") << QList<int> {0};
    QTest::newRow("only the closing part, with data") << QList<int> {300};
    QTest::newRow("one short part and the closing part") << QList<int> {10, 0};
}

void FirmwarePartsTest::downloadLayouts()
{
    QFETCH(QList<int>, partSizes);
    const QList<QByteArray> parts = partsOfSizes(partSizes);
    FirmwareDownload download;
    download.start();
    for (int n = 0; n < parts.size(); ++n) {
        QString error;
        // Completion depends on the part number reaching the counter, not on a short or empty
        // part: in the row {10, 0} the 10 bytes still ask for a next part.
        QCOMPARE(download.accept(answerPart(parts, n), &error),
                 n + 1 < parts.size() ? FirmwareDownload::Step::NextPart
                                      : FirmwareDownload::Step::Complete);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    QCOMPARE(download.image(), parts.join());
}

QTEST_GUILESS_MAIN(FirmwarePartsTest)
#include "tst_firmwareparts.moc"
