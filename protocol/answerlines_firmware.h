#pragma once

#include <QStringList>

namespace ofdfnarm {

class CUploader;

// The progress line of an upload answer: "(отправлено N из M частей)".
QStringList uploadFirmwareLines(const CUploader &answer);
// The lines of the answer that completes an upload, before the wait for the restart.
QStringList uploadFirmwareCompleteLines();
// The progress line of a download answer: "(принято N из M частей)".
QStringList downloadFirmwareLines(const CUploader &answer);

} // namespace ofdfnarm
