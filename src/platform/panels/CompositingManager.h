#pragma once

#include <QObject>

namespace gm::panels {

// Whether a compositing manager blends translucent windows into the screen.
// Without one, whatever a window leaves transparent shows as black, so the
// overlay panels drop their shadow margin and take the card's shape instead.
// Main thread.
class CompositingManager : public QObject {
  Q_OBJECT
 public:
  // The watch of the application's display: on X11 the owner of the
  // _NET_WM_CM_S<screen> selection, followed as it appears and goes away.
  // Always active off X11 (Wayland compositors always composite).
  static CompositingManager& shared();

  virtual bool isActive() const = 0;

 signals:
  void activeChanged(bool active);

 protected:
  using QObject::QObject;
};

}  // namespace gm::panels
