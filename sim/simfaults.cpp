#include "simfaults.h"

#include <QStringList>

namespace {

bool parseCode(const QString &text, bool *anyCode, quint32 *code)
{
    if (text == QLatin1String("*")) {
        *anyCode = true;
        return true;
    }
    bool ok = false;
    *code = text.toUInt(&ok, 10);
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
        fault.text = unescape(spec.section(QLatin1Char(':'), 1), &ok);
        ok = ok && !fault.text.isEmpty();
    } else {
        const QStringList parts = spec.split(QLatin1Char(':'));
        if (kind == QLatin1String("delay") && parts.size() == 3) {
            fault.kind = Delay;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code)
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
            ok = parseCode(parts[1], &fault.anyCode, &fault.code);
        } else if (kind == QLatin1String("close") && parts.size() == 2) {
            fault.kind = Close;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code);
        } else if (kind == QLatin1String("badbody") && parts.size() == 2) {
            fault.kind = BadBody;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code);
        } else if (kind == QLatin1String("upload-checksum") && parts.size() == 2) {
            fault.kind = UploadChecksum;
            ok = parseNonNegative(parts[1], &fault.value);
        } else if (kind == QLatin1String("upload-silent") && parts.size() == 2) {
            fault.kind = UploadSilent;
            ok = parseNonNegative(parts[1], &fault.value);
        } else if (kind == QLatin1String("upload-number") && parts.size() == 3) {
            fault.kind = UploadNumber;
            ok = parseNonNegative(parts[1], &fault.value) && parseInt(parts[2], &fault.number);
        } else if (kind == QLatin1String("download-checksum") && parts.size() == 2) {
            fault.kind = DownloadChecksum;
            ok = parseNonNegative(parts[1], &fault.value);
        } else if (kind == QLatin1String("error") && parts.size() == 3) {
            fault.kind = Error;
            ok = parseCode(parts[1], &fault.anyCode, &fault.code)
                && parseNonNegative(parts[2], &fault.value) && fault.value > 0;
        }
    }
    if (!ok) {
        if (errorText)
            *errorText = QStringLiteral("invalid fault \"%1\"").arg(spec);
        return false;
    }
    m_faults.append(fault);
    return true;
}

const SimFaults::Fault *SimFaults::find(Kind kind, quint32 code) const
{
    for (const Fault &fault : m_faults) {
        if (fault.kind == kind && (fault.anyCode || fault.code == code))
            return &fault;
    }
    return nullptr;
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
            if (hex.size() != 2 || !hexOk) {
                *ok = false;
                return bytes;
            }
            bytes += char(value);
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
        "  CODE is a request command code (2 status, 8 receipt, ...) or * for all.\n");
}
