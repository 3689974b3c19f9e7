#pragma once

#include <QList>
#include <QStringList>
#include <QtGlobal>

struct xcb_connection_t;

namespace gm::test {

// Runs xdotool with the arguments and waits for it; true when it succeeded.
bool xdotool(const QStringList& args);

// Returns once the server has handled every request sent on the connection (one
// round trip).
void syncWithServer(xcb_connection_t* connection);

// Another X client on the test display: its own connection, holding grabs the
// way another application would.
class OtherXClient {
 public:
  OtherXClient();
  ~OtherXClient();
  OtherXClient(const OtherXClient&) = delete;
  OtherXClient& operator=(const OtherXClient&) = delete;

  // Grabs the combination (Carbon key code and mask) with every Lock/NumLock
  // variant, after what the application sent on its own connection.
  bool grab(quint32 carbonKeyCode, quint32 carbonMask);
  // Presses and releases each key (Carbon key codes) through XTest, and returns
  // once the server has handled them: their events have been sent.
  bool tap(const QList<quint32>& carbonKeyCodes);
  // Whether NumLock is on, and switches it.
  bool numLockOn();
  void setNumLock(bool on);

 private:
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace gm::test
