#pragma once

#include "sumtext.h"

#include <QValidator>

// A line edit's validator that accepts exactly what the field's number reader reads.
class NumberValidator : public QValidator
{
    Q_OBJECT

public:
    NumberValidator(const ofdfnarm::NumberTextRule &rule, QObject *parent = nullptr);

    const ofdfnarm::NumberTextRule &rule() const { return m_rule; }
    State validate(QString &input, int &pos) const override;

private:
    ofdfnarm::NumberTextRule m_rule;
};
