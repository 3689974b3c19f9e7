/*
 * Each helper opens its own xcb connection to the display named by DISPLAY, apart from the one Qt
 * uses, so tests compare the server's view with what the application believes. That makes DISPLAY
 * a precondition. The read helpers connect, wait for their replies and disconnect within one call,
 * while ColouredWindow holds its connection for life, because the server destroys a client's
 * windows when its connection closes. A failed read comes back as a null QImage or QRect.
 */
#include "Desktop.h"

#include <QDir>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

#include "TestEnv.h"

namespace gm::test {

ColouredWindow::ColouredWindow(const QRect& rect, QColor colour) {
  conn_ = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
  id_ = xcb_generate_id(conn_);
  // The default visual here is 24-bit true colour: the pixel is 0xRRGGBB.
  const uint32_t values[] = {colour.rgb() & 0xFFFFFFu, 1};
  // The values must follow the bit order of the mask: background pixel first, then
  // override-redirect. Override-redirect keeps a window manager from moving or framing the window.
  xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id_, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                    uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(conn_, id_);
  xcb_flush(conn_);
  // Mapping is asynchronous, so poll the server until the window is viewable; a capture made
  // earlier could miss it.
  waitUntil(
      [&] {
        auto* r = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, id_), nullptr);
        const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return viewable;
      },
      std::chrono::milliseconds(3000));
  spinFor(std::chrono::milliseconds(50));
}

ColouredWindow::~ColouredWindow() {
  xcb_destroy_window(conn_, id_);
  xcb_flush(conn_);
  xcb_disconnect(conn_);
}

QImage rootPixels(const QRect& rect) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  QImage out;
  auto* r = xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(rect.x()),
                                              int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
                                nullptr);
  // Rows are copied as 4 bytes a pixel without padding, so a 600 x 72 capture needs at least
  // 172800 bytes; a shorter reply leaves the image null.
  if (r && xcb_get_image_data_length(r) >= rect.width() * rect.height() * 4) {
    out = QImage(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y)
      std::memcpy(out.scanLine(y), xcb_get_image_data(r) + y * rect.width() * 4, size_t(rect.width()) * 4);
  }
  std::free(r);
  xcb_disconnect(c);
  return out;
}

QRect nativeGeometry(uint32_t window) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  QRect out;
  auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  // The geometry reply's position is relative to the parent window, so the window's own origin is
  // translated to root coordinates instead.
  auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
  if (g && t) out = QRect(t->dst_x, t->dst_y, g->width, g->height);
  std::free(g);
  std::free(t);
  xcb_disconnect(c);
  return out;
}

void saveScreenshot(const QImage& image, const QString& name) {
  const QDir dir(QStringLiteral(GLOSSMERE_BINARY_DIR "/screenshots"));
  QDir().mkpath(dir.path());
  image.save(dir.filePath(name + QStringLiteral(".png")));
}

}  // namespace gm::test
