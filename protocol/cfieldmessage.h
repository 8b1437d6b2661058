#pragma once

#include "saxserializerbase.h"
#include "xmlelements.h"

#include <QString>

namespace ofdfnarm {

// Marks a quint32 field read with the checked unsigned-long reader.
template <class T> struct UnsignedLongField
{
    T &value;
};

template <class T> UnsignedLongField<T> asUnsignedLong(T &value)
{
    return UnsignedLongField<T> {value};
}

namespace fields {

template <class T> void write(QXmlStreamWriter &writer, const QString &name, const T &value)
{
    writeElement(writer, name, value);
}

template <class T>
void write(QXmlStreamWriter &writer, const QString &name, const UnsignedLongField<T> &field)
{
    writeElement(writer, name, quint32(field.value));
}

template <class T> void read(QXmlStreamReader &reader, const QString &name, T &value)
{
    readElement(reader, name, value);
}

inline void read(QXmlStreamReader &reader, const QString &name, UnsignedLongField<quint32> &field)
{
    readULongElement(reader, name, field.value);
}

} // namespace fields

// A message whose body is the fixed element sequence of Derived::visitFields(self, visit),
// which calls visit(name, field) once per element in order.
template <class Derived, class Model> class CFieldMessage : public SaxSerializerBase, public Model
{
public:
    explicit CFieldMessage(const QString &rootName)
        : SaxSerializerBase(rootName)
    {
    }

    void writeBody(QXmlStreamWriter &writer) const override
    {
        Derived::visitFields(
            static_cast<const Derived &>(*this),
            [&writer](const QString &name, auto &&value) { fields::write(writer, name, value); });
    }

    void readBody(QXmlStreamReader &reader) override
    {
        Derived::visitFields(
            static_cast<Derived &>(*this),
            [&reader](const QString &name, auto &&value) { fields::read(reader, name, value); });
    }
};

} // namespace ofdfnarm
