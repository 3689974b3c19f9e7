#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace gm {

// Writes files on a thread of its own, one after another in the order they were
// handed over, so that the event loop never waits for the disk (the write, its
// flush to disk and the rename of an atomic save). The caller has already made
// the bytes; what it keeps in memory is the truth, the file follows. A file
// handed over again before its earlier write has begun is written once, with the
// newest bytes, in the earlier one's place: a slow disk then holds at most one
// pending copy of each file and never writes stale ones.
//
// Off until the application turns it on: then `write` runs the writing function on
// the writer thread and reports a failure back on the thread that owns the
// application object; otherwise it writes at once on the calling thread. The
// application drains it on every way out of the process it takes part in.
class FileWriter {
 public:
  // Writes the bytes to the path; false with a description when it failed.
  using WriteFunction = std::function<bool(const QString& path, const QByteArray& bytes, QString* error)>;
  using FailureHandler = std::function<void(const QString& error)>;

  // How long one write may go without finishing before an exiting process stops
  // waiting for the disk.
  static constexpr std::chrono::milliseconds kExitStallLimit{10000};

  static FileWriter& shared();

  FileWriter();
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void setBackground(bool on);
  bool background() const;

  void write(QString path, QByteArray bytes, WriteFunction writeFunction, FailureHandler onFailure);
  // Returns once everything handed over so far is on disk (or has failed).
  void drain();
  // As drain, for a process on its way out: waits while the disk makes progress,
  // but gives up once one write has not finished for `stallLimit` (a disk that no
  // longer answers), logging each file still unwritten. False when it gave up.
  bool drainBeforeExit(std::chrono::milliseconds stallLimit = kExitStallLimit);
  // Makes every exit through exit() drain the shared writer first, the one Qt takes
  // when the X connection breaks included. Once is enough.
  static void drainSharedAtExit();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace gm
