/*
 * Turns the register's state into JSON and back, and finds documents by number. The byte form puts
 * the documents first, each in a slot of its own line, and the remaining members, called the head,
 * after them; the pieces are joined so that the whole is still one JSON object. Writing goes from
 * the structs through JSON objects to those pieces, while reading parses the whole as ordinary
 * JSON and does not depend on the layout. The head can also be written and read alone, which
 * leaves the documents untouched.
 */
#include "simstate.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace {

// Reading accepts exactly this value, so raising it makes state files written before unreadable
// unless headFromJson learns to convert them.
const int kStateVersion = 1;
// Leaves an object and an array open; tailBytes closes both, so the two must change together.
const char kDocumentsOpening[] = "{\"documents\": [";

// An invalid time becomes empty text, which timeFromJson reads back as an invalid time, so "not
// set" survives a save and a load.
QString timeToText(const QDateTime &value)
{
    return value.isValid() ? value.toString(Qt::ISODateWithMs) : QString();
}

QDateTime timeFromJson(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// A document number or fiscal sign: a whole number from 0 to 4294967295, 0 when missing.
bool uint32FromJson(const QJsonValue &value, quint32 *number)
{
    // A missing member is accepted as zero, but one that is present with a wrong value is refused.
    if (value.isUndefined()) {
        *number = 0;
        return true;
    }
    // A value that is not a number, such as text, becomes -1 and fails the range test. The negated
    // test also refuses NaN, and the range is checked before the cast because converting a larger
    // double to quint32 is undefined. 1.5 fails the comparison with its floor.
    const double read = value.toDouble(-1);
    if (!(read >= 0 && read <= 4294967295.0) || read != std::floor(read))
        return false;
    *number = quint32(read);
    return true;
}

QJsonObject documentToJson(const SimDocument &document)
{
    QJsonObject json;
    // QJsonValue has no unsigned constructor, and qint64 holds the full 32-bit range.
    json[QStringLiteral("number")] = qint64(document.number);
    json[QStringLiteral("type")] = document.type;
    json[QStringLiteral("dateTime")] = timeToText(document.dateTime);
    json[QStringLiteral("fiscalSign")] = qint64(document.fiscalSign);
    json[QStringLiteral("shiftNumber")] = document.shiftNumber;
    // Written as text because a JSON number read as a double is exact only up to 2^53, and an
    // amount may use all 64 bits.
    json[QStringLiteral("amount")] = QString::number(document.amount);
    json[QStringLiteral("confirmed")] = document.confirmed;
    json[QStringLiteral("ofdSign")] = document.ofdSign;
    json[QStringLiteral("confirmedAt")] = timeToText(document.confirmedAt);
    return json;
}

// Only the number and the fiscal sign can make this fail; other members that are missing or of the
// wrong type fall back to empty, zero or false. On failure the target may be partly filled, so the
// caller must drop it.
bool documentFromJson(const QJsonObject &json, SimDocument *read)
{
    SimDocument &document = *read;
    if (!uint32FromJson(json.value(QStringLiteral("number")), &document.number)
        || !uint32FromJson(json.value(QStringLiteral("fiscalSign")), &document.fiscalSign))
        return false;
    document.type = json.value(QStringLiteral("type")).toString();
    document.dateTime = timeFromJson(json.value(QStringLiteral("dateTime")));
    document.shiftNumber = json.value(QStringLiteral("shiftNumber")).toInt();
    document.amount = json.value(QStringLiteral("amount")).toString().toLongLong();
    document.confirmed = json.value(QStringLiteral("confirmed")).toBool();
    document.ofdSign = json.value(QStringLiteral("ofdSign")).toString();
    document.confirmedAt = timeFromJson(json.value(QStringLiteral("confirmedAt")));
    return true;
}

QJsonObject registrationToJson(const SimRegistration &registration)
{
    QJsonObject json;
    json[QStringLiteral("number")] = registration.number;
    json[QStringLiteral("reason")] = registration.reason;
    json[QStringLiteral("dateTime")] = timeToText(registration.dateTime);
    json[QStringLiteral("fiscalDocNumber")] = qint64(registration.fiscalDocNumber);
    json[QStringLiteral("fiscalSign")] = qint64(registration.fiscalSign);
    json[QStringLiteral("parameters")] = registration.parameters;
    return json;
}

// Strict about the document number and fiscal sign only, as documentFromJson is.
bool registrationFromJson(const QJsonObject &json, SimRegistration *read)
{
    SimRegistration &registration = *read;
    if (!uint32FromJson(json.value(QStringLiteral("fiscalDocNumber")),
                        &registration.fiscalDocNumber)
        || !uint32FromJson(json.value(QStringLiteral("fiscalSign")), &registration.fiscalSign))
        return false;
    registration.number = json.value(QStringLiteral("number")).toInt();
    registration.reason = json.value(QStringLiteral("reason")).toInt();
    registration.dateTime = timeFromJson(json.value(QStringLiteral("dateTime")));
    registration.parameters = json.value(QStringLiteral("parameters")).toString();
    return true;
}

// Compact JSON has no line breaks, and breaks inside strings are escaped, so a document stays on
// one line. documentSlot measures this text in bytes.
QByteArray documentLine(const SimDocument &document)
{
    return QJsonDocument(documentToJson(document)).toJson(QJsonDocument::Compact);
}

} // namespace

// Zero means there are no documents yet; it cannot be mistaken for a number, since those start at
// 1.
quint32 SimState::lastDocumentNumber() const
{
    return m_documents.isEmpty() ? 0 : m_documents.last().number;
}

// Finds the document by position instead of searching: number 3 is at index 2. The pointer leads
// into m_documents and holds only until that list changes.
const SimDocument *SimState::document(quint32 number) const
{
    // Numbers run from 1 without gaps.
    if (number == 0 || number > quint32(m_documents.size()))
        return nullptr;
    const SimDocument &candidate = m_documents.at(int(number) - 1);
    // Loading does not check that the numbers are consecutive, so the one found is compared before
    // it is returned.
    return candidate.number == number ? &candidate : nullptr;
}

// The plain object form: the documents are an ordinary array here, without the slots' padding.
QJsonObject SimState::toJson() const
{
    QJsonObject json = headJson();
    QJsonArray documents;
    for (const SimDocument &document : m_documents)
        documents.append(documentToJson(document));
    json[QStringLiteral("documents")] = documents;
    return json;
}

QByteArray SimState::headBytes() const
{
    return QJsonDocument(headJson()).toJson(QJsonDocument::Indented);
}

// Everything except the documents. A member added here needs its counterpart in headFromJson, or
// it is lost on loading.
QJsonObject SimState::headJson() const
{
    QJsonObject json;
    json[QStringLiteral("version")] = kStateVersion;
    json[QStringLiteral("kktFactoryNumber")] = m_kktFactoryNumber;
    json[QStringLiteral("kktFwVersion")] = m_kktFwVersion;
    json[QStringLiteral("fnFactoryNumber")] = m_fnFactoryNumber;
    json[QStringLiteral("fnFwVersion")] = m_fnFwVersion;
    json[QStringLiteral("fnExpiration")] = timeToText(m_fnExpiration);
    json[QStringLiteral("lifePhase")] = m_lifePhase;
    // Text for the same reason as a document's amount: all 64 bits must survive.
    json[QStringLiteral("clockOffsetMs")] = QString::number(m_clockOffsetMs);
    json[QStringLiteral("shiftOpen")] = m_shiftOpen;
    json[QStringLiteral("shiftNumber")] = m_shiftNumber;
    json[QStringLiteral("shiftReceipts")] = m_shiftReceipts;
    json[QStringLiteral("shiftFiscalDocs")] = m_shiftFiscalDocs;
    QJsonArray registrations;
    for (const SimRegistration &registration : m_registrations)
        registrations.append(registrationToJson(registration));
    json[QStringLiteral("registrations")] = registrations;
    json[QStringLiteral("counters")] = m_counters;
    QJsonObject settings;
    // JSON keys are text, so the numeric setting codes are converted here and back in
    // headFromJson.
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
        settings[QString::number(it.key())] = it.value();
    json[QStringLiteral("settings")] = settings;
    json[QStringLiteral("drawerOpenedAt")] = timeToText(m_drawerOpenedAt);
    json[QStringLiteral("displayText")] = m_displayText;
    json[QStringLiteral("nonFiscalText")] = m_nonFiscalText;
    return json;
}

// Replaces the whole state. Members are assigned as they are read, so after a false return the
// object may hold a mix of old and new values and should not be used further.
bool SimState::fromJson(const QJsonObject &json, QString *errorText)
{
    if (!headFromJson(json, errorText))
        return false;
    m_documents.clear();
    const QJsonArray documents = json.value(QStringLiteral("documents")).toArray();
    for (const QJsonValue &value : documents) {
        SimDocument document;
        // The document has not been appended yet, hence the size plus one: a bad first document is
        // reported as 1.
        if (!documentFromJson(value.toObject(), &document)) {
            *errorText = QStringLiteral("document %1: its number or fiscal sign is not a whole "
                                        "number from 0 to 4294967295")
                             .arg(m_documents.size() + 1);
            return false;
        }
        m_documents.append(document);
    }
    return true;
}

bool SimState::headFromBytes(const QByteArray &bytes, QString *errorText)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject()) {
        *errorText = QStringLiteral("not an object");
        return false;
    }
    return headFromJson(document.object(), errorText);
}

bool SimState::headFromJson(const QJsonObject &json, QString *errorText)
{
    // Tested before any member is assigned, so foreign data leaves the state as it was. A missing
    // version reads as 0 and is refused too.
    if (json.value(QStringLiteral("version")).toInt() != kStateVersion) {
        *errorText = QStringLiteral("not a kktsim state (version %1 expected)").arg(kStateVersion);
        return false;
    }
    m_kktFactoryNumber = json.value(QStringLiteral("kktFactoryNumber")).toString();
    m_kktFwVersion = json.value(QStringLiteral("kktFwVersion")).toString();
    m_fnFactoryNumber = json.value(QStringLiteral("fnFactoryNumber")).toString();
    m_fnFwVersion = json.value(QStringLiteral("fnFwVersion")).toString();
    m_fnExpiration = timeFromJson(json.value(QStringLiteral("fnExpiration")));
    // Without a stored phase the drive counts as ready, not as phase 0.
    m_lifePhase = json.value(QStringLiteral("lifePhase")).toInt(kFnLifePhaseReady);
    m_clockOffsetMs = json.value(QStringLiteral("clockOffsetMs")).toString().toLongLong();
    m_shiftOpen = json.value(QStringLiteral("shiftOpen")).toBool();
    m_shiftNumber = json.value(QStringLiteral("shiftNumber")).toInt();
    m_shiftReceipts = json.value(QStringLiteral("shiftReceipts")).toInt();
    m_shiftFiscalDocs = json.value(QStringLiteral("shiftFiscalDocs")).toInt();
    // Cleared first, because the loop appends and would otherwise add to the registrations held
    // before.
    m_registrations.clear();
    const QJsonArray registrations = json.value(QStringLiteral("registrations")).toArray();
    for (const QJsonValue &value : registrations) {
        SimRegistration registration;
        if (!registrationFromJson(value.toObject(), &registration)) {
            *errorText = QStringLiteral("registration %1: its document number or fiscal sign is "
                                        "not a whole number from 0 to 4294967295")
                             .arg(m_registrations.size() + 1);
            return false;
        }
        m_registrations.append(registration);
    }
    m_counters = json.value(QStringLiteral("counters")).toString();
    m_settings.clear();
    const QJsonObject settings = json.value(QStringLiteral("settings")).toObject();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        m_settings.insert(it.key().toInt(), it.value().toString());
    m_drawerOpenedAt = timeFromJson(json.value(QStringLiteral("drawerOpenedAt")));
    m_displayText = json.value(QStringLiteral("displayText")).toString();
    m_nonFiscalText = json.value(QStringLiteral("nonFiscalText")).toString();
    return true;
}

QByteArray SimState::toBytes() const
{
    return toBytes(headBytes(), nullptr);
}

// Joins opening, separators, slots and tail. When slotEnds is given, the offset just past each
// slot is appended to it, counted from the first byte: the opening takes 15 bytes and the line
// break one, so a first slot of 200 bytes ends at 216 and the second starts at 218. The list is
// not cleared here.
QByteArray SimState::toBytes(const QByteArray &head, QVector<qint64> *slotEnds) const
{
    QByteArray bytes = documentsOpening();
    for (int i = 0; i < m_documents.size(); ++i) {
        bytes += documentSeparator(i);
        bytes += documentSlot(m_documents.at(i));
        if (slotEnds)
            slotEnds->append(bytes.size());
    }
    return bytes + tailBytes(head);
}

bool SimState::fromBytes(const QByteArray &bytes, QString *errorText)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // A parse error gives a null document and is reported in the parser's words; valid JSON of
    // another kind, such as an array, gets the fixed text.
    if (!document.isObject()) {
        *errorText = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not an object");
        return false;
    }
    return fromJson(document.object(), errorText);
}

QByteArray SimState::documentsOpening()
{
    return QByteArray(kDocumentsOpening);
}

// The comma goes before a slot and not after it, so adding a document leaves the bytes of the
// earlier slots unchanged.
QByteArray SimState::documentSeparator(int index)
{
    return index == 0 ? QByteArray("\n") : QByteArray(",\n");
}

// Pads an unconfirmed document with spaces to the length it will have once confirmed, so the
// confirmed line can take the same place without moving what follows. Spaces after the closing
// brace are plain JSON whitespace and do not disturb the parser.
QByteArray SimState::documentSlot(const SimDocument &document)
{
    QByteArray line = documentLine(document);
    // The OFD's sign and time, as the simulated OFD writes them, fill the padding.
    SimDocument confirmed = document;
    confirmed.confirmed = true;
    // Eight characters are reserved; a longer sign would make the confirmed line outgrow the slot.
    if (confirmed.ofdSign.isEmpty())
        confirmed.ofdSign = QStringLiteral("00000000");
    if (!confirmed.confirmedAt.isValid())
        confirmed.confirmedAt = document.dateTime;
    // With a local time the sign adds 8 bytes and the time 23, while "true" is one shorter than
    // "false", so 30 spaces are added. A document already confirmed with both fields set measures
    // the same and gets none.
    const int room = documentLine(confirmed).size();
    if (room > line.size())
        line.append(room - line.size(), ' ');
    return line;
}

// Dropping the head's opening brace lets its own closing brace end the whole object. The comma
// needs at least one member after it, which the version guarantees.
QByteArray SimState::tailBytes(const QByteArray &head)
{
    // The head is an object: its members join the one that holds the documents.
    return QByteArray("\n],") + head.mid(1);
}
