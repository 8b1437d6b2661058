#pragma once

#include <QString>

// What stands for a password in log lines and result areas.
extern const QString kPasswordMask;

// The text with the content of every Password element replaced by the mask.
QString maskPasswords(const QString &text);
