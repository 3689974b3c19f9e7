#pragma once

// A private X display for one test program, and what its tests look at on it.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>

struct xcb_connection_t;

namespace gm::test {

// What the program's display looks like; each test program defines one.
struct DesktopSetup {
  QString screen = QStringLiteral("1920x1080");   // the Xvfb screen, WxH
  QList<QStringList> xrandr;                     // xrandr argument lists run before the application starts
  QByteArray scaleFactor;                        // QT_SCALE_FACTOR, empty for none
};
extern const DesktopSetup kDesktop;

// A plain window of another X client filling `rect` (root pixels) with one colour.
class ColouredWindow {
 public:
  ColouredWindow(const QRect& rect, QColor colour);
  ~ColouredWindow();
  uint32_t id() const { return id_; }

 private:
  xcb_connection_t* conn_ = nullptr;
  uint32_t id_ = 0;
};

// The root window's pixels in `rect` (root pixels), as the screen shows them.
QImage rootPixels(const QRect& rect);

// Root-pixel geometry of an X window (its border excluded).
QRect nativeGeometry(uint32_t window);

// Writes the image to build/screenshots/NAME.png.
void saveScreenshot(const QImage& image, const QString& name);

}  // namespace gm::test

#include <ostream>
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
