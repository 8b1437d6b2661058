#include "comanswerreader.h"
#include "fuzzinput.h"

using ofdfnarm::ComAnswerReader;

namespace {

const QString kRoot = QStringLiteral("ArmResponse");
const QByteArray kOpenTag("<ArmResponse>");
const QByteArray kEndTag("</ArmResponse>");
const QByteArray kDeclaration(ComAnswerReader::kDeclaration);

struct Outcome
{
    QByteArray answer; // up to its end tag
    QString problem;
    int consumed = 0; // bytes the read took before it ended
};

// One read of the line, the way the transport reads: pieces appended until the end tag came.
Outcome readOnce(const QList<QByteArray> &pieces)
{
    ComAnswerReader reader(kRoot);
    Outcome outcome;
    for (const QByteArray &piece : pieces) {
        outcome.consumed += piece.size();
        if (reader.append(piece))
            break;
    }
    QByteArray answer = reader.answer(QStringLiteral("/dev/fuzz"), &outcome.problem);
    FUZZ_ASSERT(answer.isEmpty() != outcome.problem.isEmpty());
    // Only blanks and line breaks may follow the end tag, and only when they came with it.
    while (answer.endsWith(' ') || answer.endsWith('\t') || answer.endsWith('\r')
           || answer.endsWith('\n'))
        answer.chop(1);
    FUZZ_ASSERT(answer.isEmpty() || answer.endsWith(kEndTag));
    outcome.answer = answer;
    return outcome;
}

QByteArray without(QByteArray bytes, const QByteArray &part)
{
    while (bytes.contains(part))
        bytes.replace(part, QByteArray());
    return bytes;
}

} // namespace

// The RS-232 answer framing, fed whole, byte by byte and in random pieces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzBytes(data, size);

    // Any line bytes: how they were split does not change the answer, and an answer is one
    // whole envelope found in them: one declaration, the open tag, the first end tag.
    const Outcome whole = readOnce({input});
    for (const QList<QByteArray> &pieces : {bytewisePieces(input), randomPieces(input)}) {
        const Outcome split = readOnce(pieces);
        FUZZ_ASSERT(split.answer == whole.answer);
        FUZZ_ASSERT(split.problem == whole.problem);
    }
    if (!whole.answer.isEmpty()) {
        FUZZ_ASSERT(whole.answer.startsWith(kDeclaration));
        FUZZ_ASSERT(whole.answer.indexOf(kDeclaration, 1) < 0);
        FUZZ_ASSERT(whole.answer.indexOf(kOpenTag) > 0);
        FUZZ_ASSERT(whole.answer.indexOf(kEndTag) == whole.answer.size() - kEndTag.size());
        FUZZ_ASSERT(input.indexOf(kEndTag) + kEndTag.size() == input.indexOf(whole.answer)
                        + whole.answer.size());
    }

    // An answer between noise (which may hold a broken answer) and whatever follows it: the
    // read hands over exactly that answer, and the bytes after it are left for the next read.
    const int cut1 = size ? data[0] % (input.size() + 1) : 0;
    const int cut2 = size > 1 ? cut1 + data[1] % (input.size() - cut1 + 1) : cut1;
    const QByteArray before = without(input.left(cut1), kEndTag);
    // Taking one out may join the other ("</<?xml ...?>ArmResponse>"): until neither is left.
    QByteArray body = input.mid(cut1, cut2 - cut1);
    for (QByteArray previous; previous != body;) {
        previous = body;
        body = without(without(body, kEndTag), kDeclaration);
    }
    const QByteArray after = input.mid(cut2);
    const QByteArray answer = kDeclaration + "\n" + kOpenTag + body + kEndTag;
    const QByteArray line = before + answer + after;
    for (const QList<QByteArray> &pieces : {QList<QByteArray> {line}, bytewisePieces(line),
                                            randomPieces(line)}) {
        const Outcome read = readOnce(pieces);
        FUZZ_ASSERT(read.answer == answer);
        // Nothing of this answer comes again in the read after it.
        if (read.consumed < line.size()) {
            const Outcome next = readOnce({line.mid(read.consumed)});
            FUZZ_ASSERT(next.answer.isEmpty() || after.contains(next.answer));
        }
    }
    return 0;
}
