#pragma once

#include <QByteArray>
#include <QString>

// What stands for a password in log lines and result areas.
extern const QString kPasswordMask;

// The text with the content of every Password element replaced by the mask: the element
// as markup or escaped (&lt;Password&gt;), with blanks or attributes in its tags, its content
// plain, escaped or in CDATA sections. An element cut off by the end of the text is masked
// to the end.
QString maskPasswords(const QString &text);
// The same on raw bytes; every byte outside a password's content is kept as it is.
QByteArray maskPasswordBytes(const QByteArray &bytes);
