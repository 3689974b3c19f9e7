// Status texts and badges read at 4.5:1 or better against what they are drawn
// on, measured on the pixels of the views, light and dark.
#include <QBoxLayout>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "app/views/AppearanceMode.h"
#include "app/views/LookAndFeel.h"
#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"

using namespace gm;
using look::Semantic;

namespace {

// Each test runs once per bool parameter, true for the dark appearance and false for the light
// one. The mode is applied in SetUp, before a test body makes its widgets, so they are built, laid
// out and grabbed under the same appearance.
class Legibility : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { AppearanceMode::apply(GetParam() ? AppearanceMode::dark : AppearanceMode::light); }
  // The mode is set by a static call, not on one widget, so it is handed back to the system's
  // after each case and later tests do not start in a forced one.
  void TearDown() override { AppearanceMode::apply(AppearanceMode::system); }
};

}  // namespace

TEST_P(Legibility, StatusTextsOnCardsAndBadgesReachFourPointFiveToOne) {
  struct Case {
    const char* what;
    // A factory, not a ready widget: each item is made only when its round has a window to take it
    // in, and goes away with that window.
    std::function<QWidget*()> make;
    // Where the text's background is: the badge's capsule (its left padding) or the card.
    bool onCapsule;
  };
  const Case cases[] = {
      {"green badge", [] { return new StatusBadge(true, "Accessibility granted", "-"); }, true},
      {"orange badge", [] { return new StatusBadge(false, "-", "Accessibility not granted"); }, true},
      {"orange message", [] { return new StyledText("Use a modifier combo", look::font(look::TextStyle::Caption), Semantic::Orange); }, false},
      {"red error", [] { return new StyledText("The system could not register", look::font(look::TextStyle::Caption), Semantic::Red); }, false},
      {"green status", [] { return new StyledText("Language model ready", look::font(look::TextStyle::Callout), Semantic::Green); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    QWidget* item = c.make();
    // Left alignment keeps the item at its own width instead of stretching it over the column, so
    // the rectangle measured below holds text and little empty card.
    column->addWidget(item, 0, Qt::AlignLeft);
    layout->addWidget(new SectionCard("Card", "keyboard", Semantic::Blue, body));
    window.resize(360, 120);
    window.show();
    test::spinFor(std::chrono::milliseconds(20));
    const QImage image = window.grab().toImage();
    const QRect r(item->mapTo(&window, QPoint()), item->size());
    // Only the left edge moves: a badge at x 30 and 180 wide is measured from x 46 over 164
    // pixels.
    const test::RegionInk ink = test::regionInk(image, c.onCapsule ? r.adjusted(16, 0, 0, 0) : r);
    EXPECT_GE(ink.contrast, 4.5) << "ink " << ink.ink.name().toStdString() << " on "
                                 << ink.background.name().toStdString();
  }
}

TEST_P(Legibility, UncheckedBoxesAndRadioButtonsStandOutFromTheCard) {
  for (const bool radio : {false, true}) {
    SCOPED_TRACE(radio ? "radio button" : "check box");
    QWidget window;
    window.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&window);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // The casts are needed because the two button classes are siblings, and a conditional
    // expression finds no common pointer type for them by itself.
    QAbstractButton* button = radio ? static_cast<QAbstractButton*>(new QRadioButton("CSV"))
                                    : static_cast<QAbstractButton*>(new QCheckBox("New"));
    column->addWidget(button, 0, Qt::AlignLeft);
    layout->addWidget(new SectionCard("Card", "keyboard", Semantic::Blue, body));
    window.resize(300, 100);
    window.show();
    test::spinFor(std::chrono::milliseconds(20));
    const QImage image = window.grab().toImage();
    QStyleOptionButton option;
    option.initFrom(button);
    // The style answers in the button's own coordinates, so the rectangle is moved into the
    // window's, where the grabbed image is measured.
    const QRect indicator = button->style()
                                ->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                                 &option, button)
                                .translated(button->mapTo(&window, QPoint()));
    // A strip across the indicator's leading edge: the card outside, the edge inside.
    const test::RegionInk edge =
        test::regionInk(image, QRect(indicator.left() - 3, indicator.center().y() - 1, 5, 3));
    // With the indicator's left at 40 and its centre at y 50, the strip covers x 37 to 41 and y 49
    // to 51: three columns of card, then two of the indicator. The bar is 3:1 here, lower than for
    // texts.
    EXPECT_GE(edge.contrast, 3.0) << "edge " << edge.ink.name().toStdString() << " on "
                                  << edge.background.name().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(LightAndDark, Legibility, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });
