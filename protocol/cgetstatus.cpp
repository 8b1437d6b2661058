#include "cgetstatus.h"

namespace ofdfnarm {

namespace {

// Replaces part with a freshly read one when its element stands next; otherwise keeps it.
template <class Part> void readOptionalPart(QXmlStreamReader &reader, QSharedPointer<Part> &part)
{
    skipWhitespace(reader);
    QSharedPointer<Part> next(new Part);
    if (!reader.isStartElement() || reader.name() != next->rootName())
        return;
    part = next;
    part->read(reader);
}

} // namespace

CGetStatus::CGetStatus()
    : CFieldMessage(QStringLiteral("ArmGetStatus"))
{
    m_ofdStatus.reset(new COFDStatus);
    m_fnStatus.reset(new CFNStatus);
}

void CGetStatus::writeBody(QXmlStreamWriter &writer) const
{
    CFieldMessage::writeBody(writer);
    if (m_fnStatus)
        m_fnStatus->write(writer);
    if (m_ofdStatus)
        m_ofdStatus->write(writer);
}

void CGetStatus::readBody(QXmlStreamReader &reader)
{
    CFieldMessage::readBody(reader);
    readOptionalPart(reader, m_fnStatus);
    readOptionalPart(reader, m_ofdStatus);
}

} // namespace ofdfnarm
