#include "platform/events/ApplicationEventMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace gm {

ApplicationEventMonitor::ApplicationEventMonitor(quint64 mask, Handler handler, QObject* parent)
    : QObject(parent), mask_(mask), handler_(std::move(handler)) {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

ApplicationEventMonitor::~ApplicationEventMonitor() {
  if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

quint64 ApplicationEventMonitor::maskOf(const QEvent& event) {
  switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const auto& mouse = static_cast<const QMouseEvent&>(event);
      if (mouse.button() == Qt::LeftButton) return events::kLeftMouseDownMask;
      if (mouse.button() == Qt::RightButton) return events::kRightMouseDownMask;
      return 0;
    }
    case QEvent::KeyPress: return events::kKeyDownMask;
    default: return 0;
  }
}

bool ApplicationEventMonitor::eventFilter(QObject* watched, QEvent* event) {
  // Window-system input reaches a QWindow first and is then passed on to its
  // widgets; watching only that first delivery sees each event once.
  if (!event->spontaneous() || !watched->isWindowType()) return false;
  if (!(maskOf(*event) & mask_) || !handler_) return false;
  // The handler may remove this monitor; keep the handler alive while it runs.
  const Handler handler = handler_;
  handler(*event);
  return false;
}

}  // namespace gm
