#pragma once

#include <QObject>

namespace gm {

// Turns SIGINT, SIGTERM and SIGHUP (the terminal or the session going away) into
// a clean quit of the event loop, so the normal shutdown path (unregistering the
// hotkey, writing out pending saves) runs.
class QuitSignals : public QObject {
  Q_OBJECT
 public:
  explicit QuitSignals(QObject* parent = nullptr);
  ~QuitSignals() override;

 signals:
  void quitRequested(int signalNumber);
};

}  // namespace gm
