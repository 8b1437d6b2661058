/*
 * Translates the verdict of checkNumberText() under the stored rule into the states a Qt line edit
 * understands.
 */
#include "numbervalidator.h"

using namespace ofdfnarm;

NumberValidator::NumberValidator(const NumberTextRule &rule, QObject *parent)
    : QValidator(parent)
    , m_rule(rule)
{
}

QValidator::State NumberValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    switch (checkNumberText(input, m_rule)) {
    case NumberTextState::Acceptable:
        return Acceptable;
    case NumberTextState::Intermediate:
        return Intermediate;
    // Leaves the switch for the common refusal at the end.
    case NumberTextState::Invalid:
        break;
    }
    return Invalid;
}
