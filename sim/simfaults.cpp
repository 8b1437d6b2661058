/*
 * Parses textual fault specs into a list and reports which fault applies to a command, a firmware
 * part or an answer. add() checks the numbers, so the queries don't check them again.
 * countRequest() has to run once per request before that command's queries, because CODE@N faults
 * are compared with its counter. The queries change nothing; acting on their results is up to the
 * caller. Where several faults of one kind fit, the first one added wins, except that set, drop
 * and garbage faults are all applied.
 */
#include "simfaults.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Reads CODE, CODE@N or a star. "8@2" stores occurrence 2 and code 8; "8" leaves the occurrence at
// the caller's 0, meaning every request. "*@2" fails, because the star is accepted only as the
// whole text. On failure the outputs may be partly written, so the caller must discard them.
bool parseCode(const QString &text, bool *anyCode, quint32 *code, int *occurrence = nullptr)
{
    if (text == QLatin1String("*")) {
        *anyCode = true;
        return true;
    }
    bool ok = false;
    // Without an @ this is -1, and left(-1) gives the whole text, so one conversion below serves
    // both forms.
    const int at = text.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        if (!occurrence)
            return false;
        *occurrence = text.mid(at + 1).toInt(&ok, 10);
        // N counts from 1, since 0 is already the mark for no limit.
        if (!ok || *occurrence < 1)
            return false;
    }
    *code = text.left(at).toUInt(&ok, 10);
    return ok;
}

bool parseNonNegative(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok && *value >= 0;
}

bool parseInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok, 10);
    return ok;
}

} // namespace

bool SimFaults::add(const QString &spec, QString *errorText)
{
    const QString kind = spec.section(QLatin1Char(':'), 0, 0);
    Fault fault;
    bool ok = false;
    if (kind == QLatin1String("garbage")) {
        fault.kind = Garbage;
        // Everything after the first colon belongs to the text, so "garbage:a:b" gives "a:b".
        fault.text = unescape(spec.section(QLatin1Char(':'), 1), &ok);
        ok = ok && !fault.text.isEmpty();
    } else {
        const QStringList parts = spec.split(QLatin1Char(':'));
        int *at = &fault.occurrence;
        if (kind == QLatin1String("lost") && parts.size() == 2) {
            fault.kind = Lost;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at);
        } else if (kind == QLatin1String("requestid") && parts.size() == 3) {
            fault.kind = RequestId;
            const QStringList forms = {QStringLiteral("empty"), QStringLiteral("wrong"),
                                       QStringLiteral("plain")};
            // The list order must match RequestIdForm, because the position is stored as the form:
            // "plain" gives 2, PlainId. An unknown word gives -1 and fails the check below.
            fault.value = forms.indexOf(parts[2]);
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at) && fault.value >= 0;
        } else if (kind == QLatin1String("answer-code") && parts.size() == 3) {
            fault.kind = AnswerCode;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at)
                && parseNonNegative(parts[2], &fault.value);
        } else if (kind == QLatin1String("twice") && parts.size() == 3) {
            fault.kind = Twice;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at)
                && parseNonNegative(parts[2], &fault.value);
        } else if (kind == QLatin1String("mangle") && parts.size() == 2) {
            fault.kind = Mangle;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at);
        } else if (kind == QLatin1String("set") && parts.size() >= 4) {
            fault.kind = SetElement;
            fault.element = parts[2];
            // The text runs from the fourth field to the end, colons included, so
            // "set:2:Time:10:30" sets 10:30. It may be empty, which leaves the element without
            // content.
            fault.text = spec.section(QLatin1Char(':'), 3).toUtf8();
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at) && !fault.element.isEmpty();
        } else if (kind == QLatin1String("drop") && parts.size() == 3) {
            fault.kind = DropElement;
            fault.element = parts[2];
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at) && !fault.element.isEmpty();
        } else if (kind == QLatin1String("delay") && parts.size() == 3) {
            fault.kind = Delay;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at)
                && parseNonNegative(parts[2], &fault.value);
        } else if (kind == QLatin1String("split") && parts.size() == 3) {
            fault.kind = Split;
            ok = parseNonNegative(parts[1], &fault.value) && fault.value >= 1
                && parseNonNegative(parts[2], &fault.pauseMs);
        } else if (kind == QLatin1String("late-tail") && parts.size() == 2) {
            fault.kind = LateTail;
            ok = parseNonNegative(parts[1], &fault.value);
        } else if (kind == QLatin1String("silent") && parts.size() == 2) {
            fault.kind = Silent;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at);
        } else if (kind == QLatin1String("close") && parts.size() == 2) {
            fault.kind = Close;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at);
        } else if (kind == QLatin1String("badbody") && parts.size() == 2) {
            fault.kind = BadBody;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at);
        } else if (kind == QLatin1String("upload-checksum") && parts.size() == 2) {
            fault.kind = UploadChecksum;
            ok = parseNonNegative(parts[1], &fault.value);
        } else if (kind == QLatin1String("upload-silent") && parts.size() == 2) {
            fault.kind = UploadSilent;
            ok = parseNonNegative(parts[1], &fault.value);
        } else if (kind == QLatin1String("upload-number") && parts.size() == 3) {
            fault.kind = UploadNumber;
            // Only the part is held to 0 or more; the number answered for it may also be negative.
            ok = parseNonNegative(parts[1], &fault.value) && parseInt(parts[2], &fault.number);
        } else if (kind == QLatin1String("download-checksum") && parts.size() == 2) {
            fault.kind = DownloadChecksum;
            ok = parseNonNegative(parts[1], &fault.value);
        } else if (kind == QLatin1String("error") && parts.size() == 3) {
            fault.kind = Error;
            // 0 is refused because errorCode() returns it for "no fault".
            ok = parseCode(parts[1], &fault.anyCode, &fault.code, at)
                && parseNonNegative(parts[2], &fault.value) && fault.value > 0;
        }
    }
    // An unknown kind or a wrong number of fields matches no branch and leaves ok false, so it
    // ends here too. The list stays as it was.
    if (!ok) {
        if (errorText)
            *errorText = QStringLiteral("invalid fault \"%1\"").arg(spec);
        return false;
    }
    m_faults.append(fault);
    return true;
}

// Returns the first match in the order added: with "delay:*:100" before "delay:8:500", command 8
// gets 100. A limited fault matches only while the counter equals N, so "lost:8@2" applies to the
// second request of 8 and not the third. The pointer leads into m_faults and must not be kept
// across add().
const SimFaults::Fault *SimFaults::find(Kind kind, quint32 code) const
{
    for (const Fault &fault : m_faults) {
        if (fault.kind == kind && (fault.anyCode || fault.code == code)
            && (fault.occurrence == 0 || fault.occurrence == m_seen.value(code)))
            return &fault;
    }
    return nullptr;
}

void SimFaults::countRequest(quint32 code)
{
    // A new code starts from 0, so its first request counts as 1. Counting one request twice would
    // shift the CODE@N faults of that code.
    ++m_seen[code];
}

bool SimFaults::isLost(quint32 code) const
{
    return find(Lost, code) != nullptr;
}

int SimFaults::requestIdForm(quint32 code) const
{
    const Fault *fault = find(RequestId, code);
    return fault ? fault->value : -1;
}

quint32 SimFaults::answerCode(quint32 code) const
{
    const Fault *fault = find(AnswerCode, code);
    return fault ? quint32(fault->value) : 0;
}

int SimFaults::secondAnswerMs(quint32 code) const
{
    const Fault *fault = find(Twice, code);
    // 0 is a valid pause, so -1 stands for no second answer.
    return fault ? fault->value : -1;
}

bool SimFaults::mangles(quint32 code) const
{
    return find(Mangle, code) != nullptr;
}

// Applies every matching fault in turn, each to the result of the one before, so a drop can remove
// what an earlier set wrote. The condition below repeats the code and occurrence rules of find(),
// which stops at one match, and must change with it.
QByteArray SimFaults::editedBody(quint32 code, const QByteArray &body) const
{
    QString text = QString::fromUtf8(body);
    for (const Fault &fault : m_faults) {
        if ((fault.kind != SetElement && fault.kind != DropElement)
            || !(fault.anyCode || fault.code == code)
            || (fault.occurrence != 0 && fault.occurrence != m_seen.value(code)))
            continue;
        // Escaped so that a dot or other pattern character in the name matches only itself.
        const QString name = QRegularExpression::escape(fault.element);
        // The text part stops at the next tag, so an element with children isn't matched, and two
        // same-named elements side by side are two matches, both replaced.
        const QRegularExpression element(QStringLiteral("<%1>[^<]*</%1>|<%1/>").arg(name));
        text.replace(element, fault.kind == DropElement
                         ? QString()
                         : QStringLiteral("<%1>%2</%1>")
                               .arg(fault.element, QString::fromUtf8(fault.text)));
    }
    return text.toUtf8();
}

int SimFaults::delayMs(quint32 code) const
{
    const Fault *fault = find(Delay, code);
    return fault ? fault->value : 0;
}

bool SimFaults::isSilent(quint32 code) const
{
    return find(Silent, code) != nullptr;
}

bool SimFaults::closes(quint32 code) const
{
    return find(Close, code) != nullptr;
}

bool SimFaults::hasBadBody(quint32 code) const
{
    return find(BadBody, code) != nullptr;
}

int SimFaults::errorCode(quint32 code) const
{
    const Fault *fault = find(Error, code);
    return fault ? fault->value : 0;
}

// Part faults keep the part number in value, where other kinds hold milliseconds or codes, so kind
// must be an upload or download kind. Request counters aren't consulted.
bool SimFaults::hasPartFault(Kind kind, int part) const
{
    for (const Fault &fault : m_faults) {
        if (fault.kind == kind && fault.value == part)
            return true;
    }
    return false;
}

int SimFaults::uploadAnsweredNumber(int part) const
{
    for (const Fault &fault : m_faults) {
        if (fault.kind == UploadNumber && fault.value == part)
            return fault.number;
    }
    return part;
}

// A split isn't tied to a command, so no code is matched. Piece count and pause both come from
// this one fault and so belong together.
const SimFaults::Fault *SimFaults::split() const
{
    for (const Fault &fault : m_faults) {
        if (fault.kind == Split)
            return &fault;
    }
    return nullptr;
}

int SimFaults::splitPieces() const
{
    const Fault *fault = split();
    return fault ? fault->value : 1;
}

int SimFaults::splitPauseMs() const
{
    const Fault *fault = split();
    return fault ? fault->pauseMs : 0;
}

int SimFaults::lateTailMs() const
{
    for (const Fault &fault : m_faults) {
        if (fault.kind == LateTail)
            return fault.value;
    }
    // A pause of 0 can be asked for, so "no fault" has to be -1.
    return -1;
}

QByteArray SimFaults::garbage() const
{
    QByteArray bytes;
    for (const Fault &fault : m_faults) {
        if (fault.kind == Garbage)
            bytes += fault.text;
    }
    return bytes;
}

// Works on the UTF-8 bytes so that \xHH can produce any single byte, even one that isn't valid
// text. On a bad escape ok is false and the bytes read so far come back.
QByteArray SimFaults::unescape(const QString &text, bool *ok)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    *ok = true;
    for (int i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++i >= utf8.size()) {
            *ok = false;
            return bytes;
        }
        switch (utf8.at(i)) {
        case 'n':
            bytes += '\n';
            break;
        case 'r':
            bytes += '\r';
            break;
        case 't':
            bytes += '\t';
            break;
        case '\\':
            bytes += '\\';
            break;
        case 'x': {
            const QByteArray hex = utf8.mid(i + 1, 2);
            bool hexOk = false;
            const int value = hex.toInt(&hexOk, 16);
            // A lone digit at the end of the text converts well, so the length is checked too:
            // "\x4" fails.
            if (hex.size() != 2 || !hexOk) {
                *ok = false;
                return bytes;
            }
            bytes += char(value);
            // Skips to the second digit; the loop's own step then moves past it. In "\x0aB" i goes
            // from x to a, then to B.
            i += 2;
            break;
        }
        default:
            *ok = false;
            return bytes;
        }
    }
    return bytes;
}

QString SimFaults::escape(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            // Bytes from 0x80 up belong to UTF-8 characters and pass through; without the uchar
            // cast they would be negative where char is signed and be escaped too. Padding turns
            // byte 7 into "\x07", since unescape() needs two digits.
            if (uchar(c) < 0x20 || c == 0x7f)
                out += "\\x" + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            else
                out += c;
        }
    }
    return QString::fromUtf8(out);
}

QString SimFaults::syntaxHelp()
{
    // Lists the kinds and fields that add() accepts, so a change there belongs here too.
    return QStringLiteral(
        "  delay:CODE:MS         answer command CODE MS milliseconds late\n"
        "  split:N:PAUSE_MS      send every answer in N pieces, PAUSE_MS apart\n"
        "  garbage:TEXT          send TEXT before every answer's XML declaration\n"
        "                        (escapes \\n \\r \\t \\\\ \\xHH)\n"
        "  late-tail:MS          send what follows every answer's end tag (its line feed)\n"
        "                        MS milliseconds later\n"
        "  silent:CODE           never answer command CODE\n"
        "  close:CODE            close the connection instead of answering CODE\n"
        "                        (on a serial device: no answer)\n"
        "  badbody:CODE          answer CODE with Result 0 and a body that does not parse\n"
        "  error:CODE:ERRORCODE  answer CODE with the register error ERRORCODE\n"
        "  upload-checksum:PART  answer firmware upload part PART with the checksum error\n"
        "  upload-silent:PART    never answer firmware upload part PART\n"
        "  upload-number:PART:N  answer firmware upload part PART naming part N\n"
        "  download-checksum:PART  serve firmware download part PART with a wrong checksum\n"
        "  lost:CODE             carry command CODE out, never answer it\n"
        "  requestid:CODE:FORM   answer CODE with the RequestId empty, wrong or plain\n"
        "                        (upper case, no braces)\n"
        "  answer-code:CODE:N    carry CODE out, answer it with command code N\n"
        "  twice:CODE:MS         answer CODE, then the same answer again MS ms later\n"
        "  mangle:CODE           carry CODE out, answer bytes that end in the root end tag\n"
        "                        but do not parse\n"
        "  set:CODE:ELEMENT:TEXT carry CODE out, answer with ELEMENT of the body set to TEXT\n"
        "  drop:CODE:ELEMENT     carry CODE out, answer without ELEMENT in the body\n"
        "  CODE is a request command code (2 status, 8 receipt, ...) or * for all;\n"
        "  CODE@N limits the fault to the Nth request of that code.\n");
}
