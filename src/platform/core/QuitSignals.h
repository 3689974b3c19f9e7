#pragma once

#include <QObject>

namespace gm {

// Turns SIGINT and SIGTERM into a clean quit of the event loop, so the normal
// shutdown path (unregistering the hotkey, ...) runs.
class QuitSignals : public QObject {
  Q_OBJECT
 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

 signals:
  void quitRequested(int signalNumber);
};

}  // namespace gm
