/*
 * Holds at most one current review window and decides, at each request, whether to raise it or
 * build another. show() makes a parentless window owning its view, records both, and retires the
 * previous window; the recorded pointers are QPointers, so they turn null if Qt destroys the
 * widgets first.
 */
#include "review/ReviewDeckWindowManager.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QScreen>

#include "app/views/WindowScenes.h"
#include "review/ReviewDeckView.h"

namespace gm {

namespace {
ReviewDeckWindowManager*& instance() {
  static ReviewDeckWindowManager* manager = nullptr;
  return manager;
}
}  // namespace

ReviewDeckWindowManager& ReviewDeckWindowManager::shared() {
  if (!instance()) instance() = new ReviewDeckWindowManager();
  return *instance();
}

void ReviewDeckWindowManager::resetShared() {
  if (!instance()) return;
  // data() may be null here, which delete accepts; the view dies with its parent window.
  delete instance()->window_.data();
  delete instance();
  instance() = nullptr;
}

void ReviewDeckWindowManager::show() {
  // A minimised window is not visible on screen either: it is replaced like a closed one.
  if (window_ && window_->isVisible() && !window_->isMinimized()) {
    bringWindowToFront(window_);
    return;
  }
  // Titled, closable, minimisable; not resizable.
  auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                          Qt::WindowMinimizeButtonHint);
  window->setWindowTitle(QStringLiteral("Review Deck"));
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* view = new ReviewDeckView(window);
  layout->addWidget(view);
  window->setFixedSize(ReviewDeckView::kWidth, ReviewDeckView::kHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the content size: on an available area of 1920 × 1040 at the origin, centre (959,
    // 519) minus (190, 215) gives (769, 304).
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  }
  // deleteLater leaves the old window alive until the event loop runs again, so its pending
  // handlers can finish first.
  if (window_) window_->deleteLater();
  window_ = window;
  view_ = view;
  bringWindowToFront(window);
}

}  // namespace gm
