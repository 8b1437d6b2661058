/*
 * Parses a request envelope, takes the first fault that applies or runs the command on the model,
 * and wraps the result in a response cut into timed pieces. handle first chooses the answer, then
 * edits its body and header, and last damages, repeats or splits the bytes. The order of the fault
 * tests decides whether the model's state changes: silent, close, error and bad body skip the
 * model, while lost runs the command and withholds the answer. An empty SimReply means that
 * nothing is sent.
 */
#include "simservice.h"

#include "simfirmware.h"
#include "simmodel.h"

#include "commandcodes.h"
#include "protocolerror.h"
#include "zebarmrequest.h"
#include "zebarmresponse.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTextStream>

#include <stdexcept>

using namespace ofdfnarm;

namespace {

// A body that no message parser accepts.
const QByteArray kBadBody("<Garbled><Unclosed>");

// Returns a null string when nothing matches; toUInt then reports failure, so a missing command
// counts as unreadable.
QString capture(const QString &text, const QString &pattern)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

SimService::SimService(SimModel *model, const SimFaults &faults, QTextStream *out, bool quiet)
    : m_model(model)
    , m_faults(faults)
    , m_out(out)
    , m_quiet(quiet)
{
}

SimReply SimService::handle(const QByteArray &request)
{
    const QString text = QString::fromUtf8(request);
    ZebArmRequest envelope;
    quint32 command = 0;
    bool commandOk = false;
    QString parseError;
    try {
        envelope.fromString(text);
        command = envelope.m_command.trimmed().toUInt(&commandOk, 10);
        if (!commandOk)
            parseError = QStringLiteral("Command \"%1\"").arg(envelope.m_command);
    } catch (const std::exception &error) {
        parseError = errorText(error);
        // Answer where the command code can still be read.
        command = capture(text, QStringLiteral("<Command>\\s*(\\d+)\\s*</Command>"))
                      .toUInt(&commandOk, 10);
        envelope.m_requestId = capture(text, QStringLiteral("<RequestId>([^<]*)</RequestId>"));
    }

    // A broken envelope with a readable command goes on and gets an error answer. Without a number
    // no response code can be formed, so the request is dropped and not counted.
    if (!parseError.isEmpty() && !commandOk) {
        note(QStringLiteral("unreadable request dropped (%1 bytes): %2")
                 .arg(request.size())
                 .arg(parseError));
        return SimReply();
    }

    m_faults.countRequest(command);
    if (m_printRequests && parseError.isEmpty())
        print(command,
              QStringLiteral("request: ") + SimFaults::escape(envelope.m_requestData.toUtf8()));

    ZebArmResponse response;
    response.m_requestId = envelope.m_requestId;
    // The response code is the command plus one, so command 36 is answered with 37 unless the
    // answer-code fault replaces it below.
    response.setCommandCode(command + 1);
    QString suffix;
    SimAnswer answer;
    if (!parseError.isEmpty()) {
        answer = SimAnswer::failure(SimError::badRequest(parseError));
    } else if (m_faults.isSilent(command)) {
        print(command, QStringLiteral("no answer [fault silent]"));
        return SimReply();
    } else if (m_faults.isLost(command)) {
        // The command runs in full, so a client that repeats it meets the already changed state.
        const SimAnswer lost = m_model->execute(command, envelope.m_requestData);
        print(command, QStringLiteral("no answer (carried out, result=%1) [fault lost]").arg(lost.ok ? 0 : 1));
        return SimReply();
    } else if (m_faults.closes(command)) {
        print(command, QStringLiteral("connection closed [fault close]"));
        SimReply closing;
        closing.close = true;
        return closing;
    } else if (const int code = m_faults.errorCode(command)) {
        answer = SimAnswer::failure(SimError::injected(code));
        suffix = QStringLiteral(" [fault error]");
    } else if (m_faults.hasBadBody(command)) {
        // The result stays 0, so the client meets the damage only when it parses the body.
        answer = SimAnswer::success(kBadBody);
        suffix = QStringLiteral(" [fault badbody]");
    } else if (command == EXTCMD_POS_FIRMWARE_UPLOAD) {
        // Read from the request before the model runs, so the silent and checksum faults keep the
        // part from reaching the model.
        const int part = SimFirmware::partNumberOf(envelope.m_requestData.toUtf8());
        if (m_faults.hasPartFault(SimFaults::UploadSilent, part)) {
            print(command, QStringLiteral("no answer to part %1 [fault upload-silent]").arg(part));
            return SimReply();
        }
        if (m_faults.hasPartFault(SimFaults::UploadChecksum, part)) {
            answer = SimAnswer::failure(SimError::badChecksum(part));
            suffix = QStringLiteral(" [fault upload-checksum]");
        } else {
            answer = m_model->execute(command, envelope.m_requestData);
            // The model receives the part under its real number and only the answer names another,
            // such as part 3 acknowledged as 4. A refusal is left as it is.
            const int named = m_faults.uploadAnsweredNumber(part);
            if (answer.ok && named != part) {
                answer.body = SimFirmware::withPartNumber(answer.body, named);
                suffix = QStringLiteral(" [fault upload-number %1]").arg(named);
            }
        }
    } else {
        answer = m_model->execute(command, envelope.m_requestData);
        // The part number comes from the model's answer, so this test has to follow execute, and a
        // failure has no part to damage.
        if (command == EXTCMD_POS_FIRMWARE_DOWNLOAD && answer.ok
            && m_faults.hasPartFault(SimFaults::DownloadChecksum,
                                     SimFirmware::partNumberOf(answer.body))) {
            answer.body = SimFirmware::withWrongChecksum(answer.body);
            suffix = QStringLiteral(" [fault download-checksum]");
        }
    }

    // Only logged here; reply() puts the pause on the first piece.
    if (const int delay = m_faults.delayMs(command))
        suffix += QStringLiteral(" [fault delay %1 ms]").arg(delay);
    if (answer.ok)
        answer.body = m_faults.editedBody(command, answer.body);
    if (const quint32 code = m_faults.answerCode(command)) {
        response.setCommandCode(code);
        suffix += QStringLiteral(" [fault answer-code %1]").arg(code);
    }
    switch (m_faults.requestIdForm(command)) {
    case SimFaults::EmptyId:
        response.m_requestId.clear();
        suffix += QStringLiteral(" [fault requestid empty]");
        break;
    case SimFaults::WrongId:
        response.m_requestId = newRequestId();
        suffix += QStringLiteral(" [fault requestid wrong]");
        break;
    case SimFaults::PlainId:
        // Upper case without braces: {ab-1} becomes AB-1.
        response.m_requestId = response.m_requestId.toUpper().remove(QLatin1Char('{')).remove(
            QLatin1Char('}'));
        suffix += QStringLiteral(" [fault requestid plain]");
        break;
    default:
        break;
    }
    if (answer.ok) {
        response.m_result = 0;
        response.setBody(answer.body);
        print(command, QStringLiteral("result=0") + suffix);
    } else {
        response.m_result = 1;
        response.m_errorCategory = answer.error.category;
        response.m_errorSource = answer.error.source;
        response.m_errorCode = answer.error.code;
        response.m_errorDescription = answer.error.description;
        print(command,
              QStringLiteral("result=1 error=%1 %2%3")
                  .arg(answer.error.code)
                  .arg(answer.error.description, suffix));
    }
    // Tested after the command has been handled, so the state may have changed although the client
    // gets an unreadable answer. The damaged bytes still pass through reply() and keep the delay
    // and split faults, but no second answer follows.
    if (m_faults.mangles(command)) {
        print(command, QStringLiteral("answer damaged [fault mangle]"));
        return reply(QByteArrayLiteral("<?xml version=\"1.0\"?>\x01<ArmResp Result=0 </ArmResponse>\n"),
                     command);
    }
    SimReply result = reply(response.toByteArray(), command);
    const int second = m_faults.secondAnswerMs(command);
    // Zero is a valid pause, so only a negative value means no second answer.
    if (second >= 0) {
        SimReply again = reply(response.toByteArray(), command);
        // Replaces the normal answer delay. Pieces are sent in sequence, so this pause starts once
        // the first answer's last piece is written. first() is valid because a non-empty envelope
        // yields at least one piece.
        again.pieces.first().delayMs = second;
        result.pieces += again.pieces;
        print(command, QStringLiteral("answered again %1 ms later [fault twice]").arg(second));
    }
    return result;
}

SimReply SimService::reply(const QByteArray &envelope, quint32 command) const
{
    QByteArray bytes = m_faults.garbage() + envelope;
    QByteArray tail;
    const int tailMs = m_faults.lateTailMs();
    // A negative value means no late tail. Otherwise whatever follows the last closing tag, such
    // as a line break, is cut off and sent as its own piece.
    if (tailMs >= 0) {
        const QByteArray endTag = QByteArrayLiteral("</ArmResponse>");
        const int end = bytes.lastIndexOf(endTag);
        if (end >= 0) {
            tail = bytes.mid(end + endTag.size());
            bytes.truncate(end + endTag.size());
        }
    }
    // The bounds keep the divisor at 1 or more and allow no more pieces than bytes.
    const int pieces = qMax(1, qMin(m_faults.splitPieces(), bytes.size()));
    // Rounded up so that no bytes are left over: 10 bytes in 4 pieces give sizes 3, 3, 3 and 1.
    // Rounding can also yield fewer pieces, as 5 bytes in 4 give 2, 2 and 1.
    const int pieceSize = (bytes.size() + pieces - 1) / pieces;
    SimReply result;
    for (int offset = 0, index = 0; offset < bytes.size(); offset += pieceSize, ++index) {
        SimReply::Piece piece;
        piece.delayMs = index == 0 ? m_faults.delayMs(command) : m_faults.splitPauseMs();
        piece.bytes = bytes.mid(offset, pieceSize);
        result.pieces.append(piece);
    }
    // Added after the split, so the tail keeps its own pause and is never divided.
    if (!tail.isEmpty())
        result.pieces.append(SimReply::Piece {tailMs, tail});
    return result;
}

void SimService::print(quint32 command, const QString &text)
{
    note(QStringLiteral("%1 %2").arg(commandName(command), text));
}

void SimService::note(const QString &text)
{
    if (m_quiet)
        return;
    *m_out << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
           << ' ' << text << '\n';
    // Flushed per line so that the log can be followed while the simulator runs.
    m_out->flush();
}
