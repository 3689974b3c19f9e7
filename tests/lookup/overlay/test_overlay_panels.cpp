/*
 * Exercises the word and passage overlay panels on a live X server, with a second X client acting
 * both as the user's other application and as an outside witness of focus, stacking and window
 * properties. Clicks and keys come from xdotool and so travel through the server to whichever
 * window should get them. Tests that need a panel on screen wait until it is exposed, act, and
 * then compare the panel's own state with what the server or a freshly made panel shows. The timer
 * tests steer hiding through a stored duration, written only after a scoped home exists, or
 * through a clock moved by hand.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "TestEnv.h"
#include "lookup/HoverOverlayWindow.h"
#include "lookup/TranslationOverlayWindow.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/ApplicationEventMonitor.h"

using namespace gm;
using namespace std::chrono_literals;

namespace {

// A window of another X client, standing in for the application the user works in.
class ForeignWindow {
 public:
  ForeignWindow(int x, int y, int w, int h) {
    // A connection of its own makes this a different client from Qt, although both live in one
    // process. The null name selects the display from the environment.
    conn_ = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    root_ = screen->root;
    id_ = xcb_generate_id(conn_);
    // The values must follow the order of their mask bits, lowest first: the background pixel,
    // then the event mask.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id_, root_, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(conn_, id_);
    // xcb queues requests on the client side, so they are pushed out before the result is awaited.
    xcb_flush(conn_);
    // Mapping happens in the server's own time, and X rejects setting the focus to a window that
    // is not yet viewable, so focus() relies on this wait.
    test::waitUntil([&] { return viewable(); }, 3000ms);
  }
  ~ForeignWindow() {
    xcb_destroy_window(conn_, id_);
    xcb_flush(conn_);
    xcb_disconnect(conn_);
  }
  // A failed request yields a null reply and counts as not viewable. Replies are allocated by xcb
  // and freed by the caller here and below; free() accepts null.
  bool viewable() {
    auto* r = xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, id_), nullptr);
    const bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return v;
  }
  void focus() {
    // The second argument says where the focus goes if this window disappears: to whatever root
    // window the pointer is on.
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, id_, XCB_CURRENT_TIME);
    xcb_flush(conn_);
    // Returns after two seconds even if the focus never arrived, so a test that depends on it
    // checks inputFocus() itself.
    test::waitUntil([&] { return inputFocus() == id_; }, 2000ms);
  }
  xcb_window_t inputFocus() {
    auto* r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
    const xcb_window_t f = r ? r->focus : 0;
    free(r);
    return f;
  }
  // Top-level windows bottom to top.
  QList<xcb_window_t> stacking() {
    QList<xcb_window_t> out;
    auto* r = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
    if (!r) return out;
    // The children lie inside the reply's own memory, so they are copied out before it is freed.
    const xcb_window_t* kids = xcb_query_tree_children(r);
    for (int i = 0; i < xcb_query_tree_children_length(r); ++i) out << kids[i];
    free(r);
    return out;
  }
  // Asks for a single 32-bit unit. A property that is missing or of another type comes back with
  // length 0 and gives nullopt, so a stored zero stays distinguishable from no value.
  std::optional<uint32_t> cardinal(xcb_window_t w, const char* property) {
    auto* r = xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, atom(property), XCB_ATOM_CARDINAL, 0, 1),
                                     nullptr);
    std::optional<uint32_t> out;
    if (r && xcb_get_property_value_length(r) == 4) out = *static_cast<const uint32_t*>(xcb_get_property_value(r));
    free(r);
    return out;
  }
  // Reads up to 64 atoms and looks up the name of each in a separate round trip. A missing
  // property gives an empty list.
  QStringList atomsOf(xcb_window_t w, const char* property) {
    QStringList out;
    const xcb_atom_t prop = atom(property);
    auto* r = xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, prop, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (!r) return out;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
    // The length is in bytes and an atom takes four, so 12 bytes mean three atoms.
    for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i) {
      auto* n = xcb_get_atom_name_reply(conn_, xcb_get_atom_name(conn_, atoms[i]), nullptr);
      // The name in the reply has no terminating zero, so its length has to be passed along.
      if (n) out << QString::fromLatin1(xcb_get_atom_name_name(n), xcb_get_atom_name_name_length(n));
      free(n);
    }
    free(r);
    return out;
  }
  xcb_window_t id() const { return id_; }

 private:
  // The 0 lets the server create an atom it does not know yet, so a property nobody has set simply
  // reads as absent.
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
  }
  xcb_connection_t* conn_;
  xcb_window_t root_ = 0;
  xcb_window_t id_ = 0;
};

// Returns once xdotool has exited, which does not mean the events were handled; callers wait for
// the effect. A fatal failure here leaves only this function, so the test is marked failed but
// carries on.
void xdotool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("xdotool"), args);
  ASSERT_TRUE(p.waitForFinished(5000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Takes Qt's global coordinates, with y running down. Button 1 is left, 2 middle and 3 right.
void clickAt(const QPoint& global, int button = 1) {
  xdotool({"mousemove", QString::number(global.x()), QString::number(global.y())});
  // Lets the pointer's move be processed before the button goes down.
  test::spinFor(50ms);
  xdotool({"click", QString::number(button)});
}

// The X window holding a top-level widget's card (its own window id).
xcb_window_t xid(QWidget& w) { return xcb_window_t(w.winId()); }

// isVisible() turns true as soon as show() is called; exposure follows only once the server has
// put the window up. The handle is null until a native window exists.
bool isMapped(QWidget& w) { return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed(); }

HoverOverlayView resultCard(std::function<void()> onSpeak) {
  return HoverOverlayView(HoverOverlayView::State::liveLookup("serendipity", "sérendipité", "a happy accident"),
                          QStringLiteral("EN \u2192 FR"), QStringLiteral("n."), std::nullopt, QStringLiteral("fr"),
                          std::move(onSpeak));
}

// Paint events received by a widget and everything inside it.
class PaintCounter : public QObject {
 public:
  // Watches the widgets present at this moment; any added later are not counted, so a changed card
  // needs a new counter.
  explicit PaintCounter(QWidget* root) {
    root->installEventFilter(this);
    for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // False passes the event on, so counting does not change what is painted.
    return false;
  }
};

// What the X server shows of the panel's card, inside its rounded corners.
QImage shownCard(OverlayPanel& panel) {
  // The corner radius is trimmed from all four sides, because the background shows through at the
  // corners and differs from place to place. What is left is read from the screen, so the panel
  // must be mapped, and converted to a format without alpha so that images compare by colour
  // alone.
  const QRect inside = panel.cardRect().adjusted(int(overlay::kCornerRadius), int(overlay::kCornerRadius),
                                                 -int(overlay::kCornerRadius), -int(overlay::kCornerRadius));
  return QGuiApplication::primaryScreen()
      ->grabWindow(panel.winId(), inside.x(), inside.y(), inside.width(), inside.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Widgets without a name add an empty string, so comparing two lists compares the visible widgets'
// number and order too. isVisible() requires the panel to be shown.
QStringList shownTexts(QWidget* card) {
  QStringList out;
  for (const QWidget* child : card->findChildren<QWidget*>())
    if (child->isVisible()) out << child->accessibleName();
  return out;
}

TranslationOverlayView passageCard(const QString& translation) {
  return TranslationOverlayView("The quick brown fox jumps over the lazy dog.", translation, std::nullopt,
                                QStringLiteral("Live"), true, QStringLiteral("EN \u2192 FR"));
}

}  // namespace

TEST(OverlayPanels, WordPanelNeverTakesFocusEvenWhenItsSpeakerIsClicked) {
  ForeignWindow other(40, 40, 500, 400);
  // The focus is given to the other client first, so that a panel taking it would be noticed.
  other.focus();
  ASSERT_EQ(other.inputFocus(), other.id());

  int spoken = 0;
  HoverOverlayWindow panel;
  // Panel points measure y upwards from the bottom of the primary screen: at a height of 1080, 200
  // pixels below the top is y = 880.
  panel.lastTrackedPoint = QPointF(200, screen::primaryHeight() - 200);
  panel.position(*panel.lastTrackedPoint);
  panel.orderFrontRegardless();
  panel.showCard(resultCard([&] { ++spoken; }));
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(panel); }));
  // Focus lost late cannot be awaited as a condition, so some time is allowed to pass before
  // checking that nothing moved.
  test::spinFor(300ms);
  EXPECT_EQ(other.inputFocus(), other.id());
  EXPECT_EQ(QApplication::activeWindow(), nullptr);

  auto* speaker = panel.card()->findChild<QAbstractButton*>();
  ASSERT_NE(speaker, nullptr);
  clickAt(speaker->mapToGlobal(speaker->rect().center()));
  // The callback proves the click landed on the speaker; without that the focus checks after it
  // would prove nothing.
  ASSERT_TRUE(test::waitUntil([&] { return spoken == 1; }, 3000ms));
  test::spinFor(200ms);
  EXPECT_EQ(other.inputFocus(), other.id());
  EXPECT_EQ(QApplication::activeWindow(), nullptr);
  EXPECT_TRUE(panel.isVisible());

  // The panel's window: above ordinary windows, never given focus.
  const QStringList state = other.atomsOf(xid(panel), "_NET_WM_STATE");
  EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.join(' ').toStdString();
  // All bits set is the window manager convention for a window shown on every desktop.
  EXPECT_EQ(other.cardinal(xid(panel), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
  panel.orderOut();
}

TEST(OverlayPanels, PanelStaysAboveANormalWindow) {
  // Covers 100 to 700 across and 100 to 600 down, so the panel's point at (200, 200) lies within
  // it and the stacking order decides which one is seen.
  ForeignWindow other(100, 100, 600, 500);
  TranslationOverlayWindow panel(passageCard("Translating\u2026"), 120);
  panel.present(QPointF(200, screen::primaryHeight() - 200));
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(panel); }));
  // The user keeps working in the other window: it takes focus, the panel stays on top.
  other.focus();
  test::spinFor(200ms);
  const QList<xcb_window_t> order = other.stacking();
  const qsizetype otherAt = order.indexOf(other.id());
  qsizetype panelAt = -1;
  // Qt may wrap the widget's window; find the top-level that holds it.
  for (qsizetype i = 0; i < order.size(); ++i)
    if (order[i] == xid(panel)) panelAt = i;
  // An index of -1 means the window is not a direct child of the root, and then the comparison
  // below would say nothing about order.
  ASSERT_GE(otherAt, 0);
  ASSERT_GE(panelAt, 0);
  // The list runs from bottom to top, so the larger index is the higher window.
  EXPECT_GT(panelAt, otherAt);
  EXPECT_EQ(other.inputFocus(), other.id());
  panel.hide();
}

TEST(OverlayPanels, DismissMonitorHidesThePassagePanelOnAClickInTheApplication) {
  test::ScopedHome home;
  // Belongs to this process, so a click on it arrives as one of the application's own events,
  // unlike a click on a ForeignWindow.
  QWidget appWindow;
  appWindow.setGeometry(700, 100, 300, 200);
  appWindow.show();
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(appWindow); }));

  TranslationOverlayWindow panel(passageCard("Le renard brun rapide saute par-dessus le chien paresseux."), 120);
  panel.present(QPointF(100, screen::primaryHeight() - 100));
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(panel); }));
  ASSERT_NE(panel.eventMonitor(), nullptr);
  ASSERT_TRUE(panel.showTime.has_value());
  clickAt(appWindow.mapToGlobal(QPoint(150, 100)));
  ASSERT_TRUE(test::waitUntil([&] { return !panel.isVisible(); }, 3000ms));
  // Hiding gives up the monitor, the timer and the show time together; a leftover one could act on
  // a panel no longer shown.
  EXPECT_EQ(panel.eventMonitor(), nullptr);
  EXPECT_EQ(panel.dismissTimer(), nullptr);
  EXPECT_FALSE(panel.showTime.has_value());

  // A middle click is not watched; a right click is.
  TranslationOverlayWindow second(passageCard("Bonjour"), 100);
  second.present(QPointF(100, screen::primaryHeight() - 100));
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(second); }));
  clickAt(appWindow.mapToGlobal(QPoint(150, 100)), 2);
  // Kept well below the default three seconds, so the panel's own timer cannot hide it before the
  // check.
  test::spinFor(300ms);
  EXPECT_TRUE(second.isVisible());
  clickAt(appWindow.mapToGlobal(QPoint(150, 100)), 3);
  EXPECT_TRUE(test::waitUntil([&] { return !second.isVisible(); }, 3000ms));
}

TEST(OverlayPanels, ClickOnThePanelHidesItButKeysForOtherApplicationsDoNot) {
  test::ScopedHome home;
  ForeignWindow other(40, 40, 500, 400);
  // The keyboard goes to the foreign window, so the "a" below never becomes an event of this
  // application.
  other.focus();
  {
    TranslationOverlayWindow panel(passageCard("Bonjour"), 100);
    panel.present(QPointF(300, screen::primaryHeight() - 300));
    ASSERT_TRUE(test::waitUntil([&] { return isMapped(panel); }));
    xdotool({"key", "a"});
    test::spinFor(300ms);
    EXPECT_TRUE(panel.isVisible());
    clickAt(panel.mapToGlobal(panel.cardRect().center()));
    ASSERT_TRUE(test::waitUntil([&] { return !panel.isVisible(); }, 3000ms));
    EXPECT_EQ(other.inputFocus(), other.id());
  }
  // A key press reaching the application hides it as well.
  QWidget appWindow;
  auto* edit = new QLineEdit(&appWindow);
  appWindow.setGeometry(700, 100, 300, 200);
  appWindow.show();
  appWindow.activateWindow();
  // The key sent below goes wherever the focus is, so it must have left the foreign window and
  // reached this application first.
  ASSERT_TRUE(test::waitUntil([&] { return other.inputFocus() != other.id() && QApplication::activeWindow(); }));
  edit->setFocus();
  TranslationOverlayWindow panel(passageCard("Bonjour"), 100);
  panel.present(QPointF(300, screen::primaryHeight() - 300));
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(panel); }));
  xdotool({"key", "b"});
  ASSERT_TRUE(test::waitUntil([&] { return !panel.isVisible(); }, 3000ms));
  // The event continued to its target.
  EXPECT_TRUE(test::waitUntil([&] { return edit->text() == "b"; }, 2000ms));
}

TEST(PassageTimers, DurationSetting) {
  test::ScopedHome home;
  struct Case {
    std::optional<double> stored;
    double expected;
  };
  // The cases share one store and run in order: the one without a value must come first, as
  // nothing removes a stored value afterwards. Zero and negative values fall back to 3, while 0.5
  // is used as it is.
  for (const Case& c : {Case{std::nullopt, 3}, Case{0, 3}, Case{-2, 3}, Case{0.5, 0.5}, Case{7, 7}}) {
    if (c.stored) UserDefaults::standard().setDouble("passageOverlayDurationSeconds", *c.stored);
    EXPECT_EQ(TranslationOverlayWindow::overlayDuration(), c.expected);
  }
}

TEST(PassageTimers, ReleaseWaitsForTheRestOfTheMinimumTime) {
  test::ScopedHome home;
  // Time moves only by advance(), so the test reads the timer's interval and does not have to wait
  // for it.
  test::FixedClock clock;
  TranslationOverlayWindow panel(passageCard("Bonjour"), 100);
  panel.present(QPointF(300, screen::primaryHeight() - 300));
  ASSERT_NE(panel.dismissTimer(), nullptr);
  // Nothing is stored in the new home, so the default of three seconds applies.
  EXPECT_EQ(panel.dismissTimer()->interval(), 3000);

  // Released one second after it appeared: it hides two seconds later.
  clock.advance(1);
  panel.dismissAfterMinimumDuration();
  ASSERT_NE(panel.dismissTimer(), nullptr);
  // Three seconds less the one already shown leaves 2000 ms.
  EXPECT_EQ(panel.dismissTimer()->interval(), 2000);
  EXPECT_TRUE(panel.dismissTimer()->isActive());
  EXPECT_TRUE(panel.isVisible());

  // An update restarts the full timer but not the show time.
  clock.advance(1.5);
  // This is 2.5 seconds after the panel appeared, yet the timer goes back to the full 3000 ms.
  panel.updateCard(passageCard("Bonjour le monde"));
  EXPECT_EQ(panel.dismissTimer()->interval(), 3000);
  // Released four seconds after the first appearance: at once.
  clock.advance(1.5);
  // 1 + 1.5 + 1.5 = 4 seconds since the first show, past the minimum of 3. Had the update moved
  // the show time, only 1.5 would have passed and the panel would stay.
  panel.dismissAfterMinimumDuration();
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(panel.dismissTimer(), nullptr);
  EXPECT_FALSE(panel.showTime.has_value());

  // Without a show time the release hides it too; hiding twice is harmless.
  panel.dismissAfterMinimumDuration();
  panel.hide();
  EXPECT_FALSE(panel.isVisible());
}

TEST(PassageTimers, UpdateRestartsTheHideTimer) {
  test::ScopedHome home;
  UserDefaults::standard().setDouble("passageOverlayDurationSeconds", 0.8);
  TranslationOverlayWindow panel(passageCard("Translating\u2026"), 100);
  panel.present(QPointF(300, screen::primaryHeight() - 300));
  test::spinFor(500ms);
  ASSERT_TRUE(panel.isVisible());
  // The update at 0.5 s moves the deadline from 0.8 to 1.3 s, so the check at 1.0 s falls between
  // the old one and the new.
  panel.updateCard(passageCard("Bonjour"));
  test::spinFor(500ms);
  // 1.0 s after showing: the first timer would have fired at 0.8 s.
  EXPECT_TRUE(panel.isVisible());
  EXPECT_TRUE(test::waitUntil([&] { return !panel.isVisible(); }, 3000ms));
}

TEST(PassageTimers, AReleasedPanelIsNeverTouchedByItsTimerOrMonitor) {
  test::ScopedHome home;
  UserDefaults::standard().setDouble("passageOverlayDurationSeconds", 0.2);
  auto* panel = new TranslationOverlayWindow(passageCard("Bonjour"), 100);
  panel->present(QPointF(300, screen::primaryHeight() - 300));
  // Deleted while still shown and without hide(), so the destructor alone has to detach the timer
  // and the monitor.
  delete panel;
  // Neither the timer nor a click may reach the deleted panel.
  test::spinFor(400ms);
  QWidget w;
  w.setGeometry(700, 100, 200, 100);
  w.show();
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(w); }));
  clickAt(w.mapToGlobal(QPoint(50, 50)));
  test::spinFor(200ms);

  // The owner's next panel, shown after its predecessor was hidden and released,
  // answers only to its own timer and monitor.
  auto* old = new TranslationOverlayWindow(passageCard("Bonjour"), 100);
  old->present(QPointF(300, screen::primaryHeight() - 300));
  old->hide();
  delete old;
  // Raised only after the old panel is gone, so that the wait below cannot reach the new panel's
  // own deadline.
  UserDefaults::standard().setDouble("passageOverlayDurationSeconds", 5);
  TranslationOverlayWindow next(passageCard("Salut"), 100);
  next.present(QPointF(320, screen::primaryHeight() - 320));
  test::spinFor(400ms);  // the released panel's 0.2 seconds are long over
  EXPECT_TRUE(next.isVisible());
  EXPECT_EQ(next.rootView().translation, "Salut");
  QStringList drawn;
  // Hidden children are listed as well, so a leftover text from the old panel would be found even
  // if it were not on show.
  for (const QWidget* child : next.card()->findChildren<QWidget*>()) drawn << child->accessibleName();
  EXPECT_TRUE(drawn.contains("Salut")) << drawn.join(" | ").toStdString();
  EXPECT_FALSE(drawn.contains("Bonjour"));
  // A click reaching the application hides it through its own monitor.
  clickAt(w.mapToGlobal(QPoint(60, 60)));
  // The two second limit ends well before the five second timer, so only the click can account for
  // the hiding.
  EXPECT_TRUE(test::waitUntil([&] { return !next.isVisible(); }, 2000ms));
}

TEST(OverlayPanels, WordPanelResizesToItsCardAndReplacesAtThePointer) {
  HoverOverlayWindow panel;
  EXPECT_EQ(panel.frame(), QRectF(0, 0, 240, 110));
  const QPointF p(400, 500);
  panel.lastTrackedPoint = p;
  panel.position(p);
  const HoverOverlayView card(HoverOverlayView::State::noLabel());
  // position() above worked with the initial 240 by 110 frame. Showing the card changes the size,
  // so the panel has to be placed again from the tracked point.
  panel.showCard(card);
  const QSizeF fitted = HoverOverlayWindow::fittingSize(card);
  EXPECT_EQ(panel.frame().size(), fitted);
  // The card sits 16 to the right of the point and 16 below it, with y running up. For a fitted
  // height of 60 the point (400, 500) gives (416, 424).
  EXPECT_EQ(panel.frame().topLeft(), QPointF(p.x() + 16, p.y() - fitted.height() - 16));
  // The window reaches past the card by the shadow margin; the card fills the rest.
  EXPECT_EQ(panel.card()->size(), fitted.toSize());
}

TEST(OverlayPanels, WordPanelMappedAgainShowsItsLastFrameWithoutPaintingTheOldCard) {
  HoverOverlayWindow panel;
  const auto place = [&](double x, double y) {
    panel.lastTrackedPoint = QPointF(x, screen::primaryHeight() - y);
    panel.position(*panel.lastTrackedPoint);
  };
  place(300, 300);
  panel.orderFrontRegardless();
  panel.showCard(resultCard({}));
  // Draws at once, without waiting for a paint event, so that a finished frame exists for the next
  // mapping to reuse.
  panel.paintNow();
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(panel); }));
  test::spinFor(200ms);
  const QImage before = shownCard(panel);
  panel.orderOut();
  // The window must really be gone from the screen, or the mapping below would not be a new one.
  ASSERT_TRUE(test::waitUntil([&] { return !panel.windowHandle()->isExposed(); }));

  // The next press maps it elsewhere: the same pixels, and the old card neither painted nor laid out.
  PaintCounter oldCard(panel.card());
  place(600, 400);
  panel.orderFrontRegardless();
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(panel); }));
  test::spinFor(200ms);
  EXPECT_EQ(oldCard.paints, 0);
  // Compares real screen pixels from two different places, which is why shownCard leaves out the
  // corners.
  EXPECT_EQ(shownCard(panel), before);
  EXPECT_EQ(panel.rootView().state.translation, "sérendipité");

  // The first answer is drawn by its own widgets.
  panel.showCard(HoverOverlayView(HoverOverlayView::State::translating("serendipity"), QStringLiteral("EN \u2192 FR")));
  panel.paintNow();
  test::spinFor(100ms);
  EXPECT_NE(shownCard(panel), before);
  EXPECT_TRUE(shownTexts(panel.card()).contains(QStringLiteral("Translating\u2026")));

  // A frame of another size while hidden: the card itself is drawn at the next mapping.
  panel.orderOut();
  // The kept frame no longer matches 300 by 140, so it cannot be shown again and the card has to
  // paint.
  panel.setFrame(QRectF(panel.frame().topLeft(), QSizeF(300, 140)));
  PaintCounter resized(panel.card());
  panel.orderFrontRegardless();
  ASSERT_TRUE(test::waitUntil([&] { return isMapped(panel) && resized.paints > 0; }));
  EXPECT_TRUE(panel.card()->isVisible());
  panel.orderOut();
}

TEST(OverlayPanels, WordCardOfTheSamePartsIsUpdatedInPlaceAndLooksMadeAnew) {
  using State = HoverOverlayView::State;
  const QString fr = QStringLiteral("EN \u2192 FR");
  int firstSpoken = 0, secondSpoken = 0;
  const auto result = [&](const QString& word, const QString& translation, std::optional<QString> example,
                          int* spoken, const QString& label) {
    std::function<void()> speak;
    // Captures the pointer itself by value, since the parameter is gone by the time a card calls
    // the function.
    if (spoken) speak = [spoken] { ++*spoken; };
    return HoverOverlayView(State::liveLookup(word, translation), label, QStringLiteral("n."), std::move(example),
                            QStringLiteral("fr"), speak);
  };
  struct Case {
    const char* name;
    HoverOverlayView from, to;
    // Whether the second card is expected to reuse the first one's widget.
    bool inPlace;
  };
  // A card can be updated in place when its state, example and speaker are alike in kind;
  // different words, lengths or direction labels do not matter. The first case uses two counters
  // so that the old and the new speaker can be told apart.
  const std::vector<Case> cases = {
      {"result to result", result("house", "maison", "The house.\nLa maison.", &firstSpoken, fr),
       result("window", "fenêtre d'une très vieille maison de campagne",
              "The window of the old house by the river was open all night.\nLa fenêtre était ouverte.",
              &secondSpoken, QStringLiteral("FR \u2192 EN")),
       true},
      {"translating to translating", HoverOverlayView(State::translating("car"), fr),
       HoverOverlayView(State::translating("extraordinarily"), fr), true},
      {"unmatched to translating", HoverOverlayView(State::unmatched("house"), fr),
       HoverOverlayView(State::translating("house"), fr), false},
      {"result without example to one with", result("house", "maison", std::nullopt, nullptr, fr),
       result("house", "maison", "The house.\nLa maison.", nullptr, fr), false},
      {"result without speaker to one with", result("house", "maison", std::nullopt, nullptr, fr),
       result("car", "voiture", std::nullopt, &secondSpoken, fr), false},
  };
  const QPointF at(400, screen::primaryHeight() - 400);
  for (const Case& c : cases) {
    HoverOverlayWindow panel;
    panel.lastTrackedPoint = at;
    panel.orderFrontRegardless();
    panel.showCard(c.from);
    // Kept only to compare identity: the card may have been replaced by the time it is used, so it
    // must not be dereferenced.
    const QWidget* before = panel.card();
    panel.showCard(c.to);
    // A panel that never showed the first card is the reference for frame, texts and pixels.
    HoverOverlayWindow fresh;
    fresh.lastTrackedPoint = at;
    fresh.orderFrontRegardless();
    fresh.showCard(c.to);

    EXPECT_EQ(panel.card() == before, c.inPlace) << c.name;
    EXPECT_EQ(panel.frame(), fresh.frame()) << c.name;
    EXPECT_EQ(shownTexts(panel.card()), shownTexts(fresh.card())) << c.name;
    // grab() renders each card by itself, so it does not matter that the two panels overlap on the
    // screen.
    EXPECT_EQ(panel.card()->grab().toImage(), fresh.card()->grab().toImage()) << c.name;
    panel.orderOut();
    fresh.orderOut();
  }
  // Between states: a card of parts shown before comes back from the spares,
  // which are neither in the panel nor in a window of their own meanwhile.
  {
    // Counted before either panel exists, so the total below may grow by exactly two; a spare card
    // with a window of its own would make it three.
    const qsizetype windows = QGuiApplication::topLevelWindows().size();
    HoverOverlayWindow panel;
    panel.lastTrackedPoint = at;
    panel.orderFrontRegardless();
    panel.showCard(HoverOverlayView(State::translating("house"), fr));
    const QWidget* translatingCard = panel.card();
    panel.showCard(result("house", "maison", std::nullopt, nullptr, fr));
    const QWidget* resultCard = panel.card();
    panel.showCard(HoverOverlayView(State::translating("car"), fr));
    // The same widget returns although a result was shown in between and the word is a different
    // one.
    EXPECT_EQ(panel.card(), translatingCard);
    const HoverOverlayView car = result("car", "voiture", std::nullopt, nullptr, fr);
    // The spare last showed "house"; it must take on "car" fully, which the comparison with a
    // fresh panel checks.
    panel.showCard(car);
    EXPECT_EQ(panel.card(), resultCard);
    HoverOverlayWindow fresh;
    fresh.lastTrackedPoint = at;
    fresh.orderFrontRegardless();
    fresh.showCard(car);
    EXPECT_EQ(panel.frame(), fresh.frame());
    EXPECT_EQ(shownTexts(panel.card()), shownTexts(fresh.card()));
    EXPECT_EQ(panel.card()->grab().toImage(), fresh.card()->grab().toImage());
    // Searches the whole panel, hidden widgets included, so a spare still parented there would
    // give itself away by its old texts.
    QStringList inPanel;
    for (const QWidget* w : panel.findChildren<QWidget*>()) inPanel << w->accessibleName();
    EXPECT_FALSE(inPanel.contains("house") || inPanel.contains("maison")) << inPanel.join(" | ").toStdString();
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windows + 2);
    panel.orderOut();
    fresh.orderOut();
  }

  // The updated speaker says the new word.
  HoverOverlayWindow panel;
  panel.showCard(cases[0].from);
  panel.showCard(cases[0].to);
  // click() triggers the button directly, so this panel never has to be mapped.
  panel.card()->findChild<QAbstractButton*>()->click();
  // The new callback takes the place of the old one; if both were connected, the first counter
  // would rise as well.
  EXPECT_EQ(firstSpoken, 0);
  EXPECT_EQ(secondSpoken, 1);
}
