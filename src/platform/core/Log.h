#pragma once

#include <QString>
#include <functional>

namespace gm {

// Where a line goes: the system log (standard error) or standard output.
enum class LogChannel { Log, Output };

// One line to the system log (standard error), as the program's diagnostics are written.
void logLine(const QString& line);

// One line to standard output.
void printLine(const QString& line);

// Replaces where lines go (tests capture them); returns the previous sink.
// An empty sink restores the default streams.
using LogSink = std::function<void(LogChannel, const QString&)>;
LogSink setLogSink(LogSink sink);

}  // namespace gm
