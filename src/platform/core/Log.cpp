/*
 * Hands each line to the installed sink or, when there is none, writes it as UTF-8 to a standard
 * stream.
 */
#include "platform/core/Log.h"

#include <cstdio>

namespace gm {
namespace {
LogSink& sink() {
  // Never destroyed: exit handlers still log.
  static auto* s = new LogSink;
  return *s;
}

void write(LogChannel channel, const QString& line) {
  if (sink()) {
    sink()(channel, line);
    return;
  }
  const QByteArray bytes = line.toUtf8();
  FILE* stream = channel == LogChannel::Log ? stderr : stdout;
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
  std::fputc('\n', stream);
  // Stdout may be fully buffered when redirected, so each line is pushed out at once.
  std::fflush(stream);
}
}  // namespace

void logLine(const QString& line) { write(LogChannel::Log, line); }
void printLine(const QString& line) { write(LogChannel::Output, line); }

LogSink setLogSink(LogSink s) {
  // Moving leaves the stored function unspecified; the next assignment defines it again.
  LogSink previous = std::move(sink());
  sink() = std::move(s);
  return previous;
}

}  // namespace gm
