#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

#include "platform/capture/ScreenCapture.h"

namespace gm {
namespace {

// Reads the root window of the application's own X connection with GetImage:
// the screen as composed, every window's visible contents, without the pointer.
class XcbScreenCapture final : public ScreenCapture {
 public:
  std::optional<CapturedRegion> captureRegion(const QRect& rootRect) override {
    xcb_connection_t* conn = connection();
    if (!conn || rootRect.isEmpty()) return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(conn);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    if (!screen) return std::nullopt;
    // GetImage fails outright on a rectangle that leaves the root window.
    const QRect clamped = rootRect.intersected(QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels));
    if (clamped.isEmpty()) return std::nullopt;

    xcb_generic_error_t* error = nullptr;
    xcb_get_image_cookie_t cookie =
        xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(clamped.x()),
                      static_cast<int16_t>(clamped.y()), static_cast<uint16_t>(clamped.width()),
                      static_cast<uint16_t>(clamped.height()), ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(conn, cookie, &error);
    if (error) std::free(error);
    if (!reply) return std::nullopt;

    std::optional<CapturedRegion> out;
    const int bpp = bitsPerPixel(setup, reply->depth);
    const int length = xcb_get_image_data_length(reply);
    const int stride = clamped.width() * 4;
    // 24- and 32-bit visuals are stored as 32 bits per pixel, BGRX in memory on
    // little-endian servers: exactly QImage's RGB32.
    if ((reply->depth == 24 || reply->depth == 32) && bpp == 32 &&
        setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST && length >= stride * clamped.height()) {
      QImage image(clamped.size(), QImage::Format_RGB32);
      const uint8_t* data = xcb_get_image_data(reply);
      for (int row = 0; row < clamped.height(); ++row) {
        std::memcpy(image.scanLine(row), data + row * stride, stride);
      }
      out = CapturedRegion{std::move(image), clamped.topLeft()};
    }
    std::free(reply);
    return out;
  }

 private:
  static xcb_connection_t* connection() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
  }

  static int bitsPerPixel(const xcb_setup_t* setup, uint8_t depth) {
    xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup);
    for (; it.rem; xcb_format_next(&it)) {
      if (it.data->depth == depth) return it.data->bits_per_pixel;
    }
    return 0;
  }
};

}  // namespace

ScreenCapture& sharedScreenCapture() {
  static XcbScreenCapture capture;
  return capture;
}

}  // namespace gm
