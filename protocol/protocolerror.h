#pragma once

#include <QString>

#include <exception>

namespace ofdfnarm {

// Raises the protocol's standard runtime error; the message is the text in UTF-8.
[[noreturn]] void raiseError(const QString &text);

// The text of an error raised by raiseError (or any std::exception).
QString errorText(const std::exception &error);

} // namespace ofdfnarm
