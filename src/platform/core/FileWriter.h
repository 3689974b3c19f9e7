#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace gm {

// Writes files on a thread of its own, one after another in the order they were
// handed over, so that the event loop never waits for the disk (the write, its
// flush to disk and the rename of an atomic save). The caller has already made
// the bytes; what it keeps in memory is the truth, the file follows.
//
// Off until the application turns it on: then `write` runs the writing function on
// the writer thread and reports a failure back on the thread that owns the
// application object; otherwise it writes at once on the calling thread. The
// application drains it before it exits.
class FileWriter {
 public:
  // Writes the bytes to the path; false with a description when it failed.
  using WriteFunction = std::function<bool(const QString& path, const QByteArray& bytes, QString* error)>;
  using FailureHandler = std::function<void(const QString& error)>;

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

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace gm
