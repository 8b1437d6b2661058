#pragma once

#include <QString>
#include <QtGlobal>

namespace ofdfnarm {

// A money in ten-thousandths (1.00 is 10000), written with 2 decimals.
class CMoney
{
public:
    constexpr CMoney() = default;
    constexpr explicit CMoney(qint64 value)
        : m_value(value)
    {
    }

    // An optional minus, digits and at most one point; digits past the two decimals are dropped.
    // Any other text is 0 with ok false. Raises "Введено некорректное значение: пустая
    // строка." on empty text.
    static CMoney fromString(const QString &text, bool *ok = nullptr);
    static constexpr CMoney fromInt(qint64 units) { return CMoney(units * 10000); }

    QString toString() const;

    constexpr qint64 value() const { return m_value; }
    void setValue(qint64 value) { m_value = value; }

    friend constexpr bool operator==(CMoney a, CMoney b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(CMoney a, CMoney b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(CMoney a, CMoney b) { return a.m_value < b.m_value; }

private:
    qint64 m_value = 0;
};

} // namespace ofdfnarm
