#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/core/Date.h"
#include "platform/core/Log.h"

namespace gm::test {

// Points HOME and the XDG folders at a fresh temporary folder for the test's
// lifetime and drops the shared user defaults, so nothing touches real data.
class ScopedHome {
 public:
  ScopedHome();
  ~ScopedHome();
  QString path() const { return dir_.path(); }
  QString configHome() const;
  QString dataHome() const;

 private:
  QTemporaryDir dir_;
  QByteArray oldHome_, oldConfig_, oldData_, oldCache_;
};

// Collects the log and output lines written while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  QStringList logLines() const { return log_; }
  QStringList outputLines() const { return output_; }
  void clear() {
    log_.clear();
    output_.clear();
  }

 private:
  QStringList log_, output_;
  LogSink previous_;
};

// Pins dateNow() to a settable value while it lives.
class FixedClock {
 public:
  explicit FixedClock(Date start = 700000000.0);
  ~FixedClock();
  void set(Date d) { *now_ = d; }
  void advance(double seconds) { *now_ += seconds; }
  Date now() const { return *now_; }

 private:
  std::shared_ptr<Date> now_;
  ClockFunction previous_;
};

// Runs the event loop until the predicate holds or the timeout passes; returns the predicate.
bool waitUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

// Runs the event loop for the given time.
void spinFor(std::chrono::milliseconds duration);

// Pixels of two images that differ by more than `tolerance` in a channel (all
// of them when the sizes differ), and the first such pixel.
struct ImageDifference {
  int count = 0;
  QPoint first{-1, -1};
};
ImageDifference imageDifference(const QImage& a, const QImage& b, int tolerance = 2);

// WCAG 2 contrast ratio of two opaque colours (1 to 21).
double contrastRatio(const QColor& a, const QColor& b);
// Of a region of an image: its most frequent colour (the background) and the
// pixel that contrasts most with it (the ink of any text or line drawn there).
struct RegionInk {
  QColor background;
  QColor ink;
  double contrast = 1;
};
RegionInk regionInk(const QImage& image, const QRect& region);

// Whether this process has a shared library mapped (/proc/self/maps) whose file
// is `soname` or a versioned name of it ("libmecab.so.2" → libmecab.so.2.0.0).
bool libraryMapped(const QString& soname);

// A whole file's bytes (empty when it cannot be read), and a plain in-place write of
// them: for tests that lay out or damage files by hand.
QByteArray fileBytes(const QString& path);
bool writeFileBytes(const QString& path, const QByteArray& bytes);

// A FIFO whose reader blocks until it is fed: it stands for a file whose reading
// hangs. feed() writes the bytes and closes, which lets the reader finish; so does
// the destructor, and so does a watchdog once `bound` passes with the reader still
// waiting, so that a test of something that must not wait for the reader ends with
// fedByWatchdog() true instead of hanging.
class BlockingFifo {
 public:
  explicit BlockingFifo(const QString& path, QByteArray bytes = {},
                        std::chrono::milliseconds bound = std::chrono::milliseconds(10000));
  ~BlockingFifo();
  bool made() const { return made_; }
  // Waits until a reader has opened the FIFO (and holds the writing end from then on,
  // so the reader waits in its reads): false when none came within the bound.
  bool waitForReader();
  void feed();
  bool fedByWatchdog() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  bool made_ = false;
};

}  // namespace gm::test
