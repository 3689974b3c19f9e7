#pragma once

#include <QStringList>
#include <QtGlobal>

struct xcb_connection_t;

namespace gm::test {

// Runs xdotool with the arguments and waits for it; true when it succeeded.
bool xdotool(const QStringList& args);

// Another X client on the test display: its own connection, holding grabs the
// way another application would.
class OtherXClient {
 public:
  OtherXClient();
  ~OtherXClient();
  OtherXClient(const OtherXClient&) = delete;
  OtherXClient& operator=(const OtherXClient&) = delete;

  // Grabs the combination (Carbon key code and mask) with every Lock/NumLock variant.
  bool grab(quint32 carbonKeyCode, quint32 carbonMask);
  // Whether NumLock is on, and switches it.
  bool numLockOn();
  void setNumLock(bool on);

 private:
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace gm::test
