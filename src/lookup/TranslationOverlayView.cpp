/*
 * Turns a TranslationOverlayView value into a widget tree: makeContent stacks the texts, and
 * makeCard wraps that stack in a bordered frame with padding. The isPassage flag picks between a
 * scrolling card of fixed width and a small card of fixed size. The widgets are built from the
 * values held at the call, so a changed view needs a new card.
 */
#include "lookup/TranslationOverlayView.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QScrollBar>

#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "lookup/OverlayPanel.h"

namespace gm {

using look::Semantic;
using look::TextStyle;

QWidget* TranslationOverlayView::makeContent(QWidget* parent) const {
  auto* content = new QWidget(parent);
  content->setAttribute(Qt::WA_TranslucentBackground);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  // Without a tag no header row is added, so the source text starts at the top with no 4-point gap
  // above it.
  if (directionLabel || badge) {
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(5);
    if (directionLabel) header->addWidget(new OverlayTag(*directionLabel, Semantic::Secondary, content));
    if (badge) header->addWidget(new OverlayTag(badge->toUpper(), Semantic::Green, content));
    header->addStretch(1);
    stack->addLayout(header);
  }
  stack->addWidget(new StyledText(source, look::font(TextStyle::Caption), Semantic::Secondary, isPassage ? 0 : 1, content));
  stack->addWidget(new StyledText(translation, look::systemFont(isPassage ? 15 : 18, QFont::Bold), Semantic::Primary,
                                  isPassage ? 0 : 2, content));
  if (context && !context->isEmpty()) {
    stack->addWidget(new StyledText(*context, look::font(TextStyle::Caption2), Semantic::Tertiary, 1, content));
  }
  // Takes up spare height, so the texts stay together at the top of a card taller than they are.
  stack->addStretch(1);
  return content;
}

QWidget* TranslationOverlayView::makeCard(QWidget* parent) const {
  auto* card = new OverlayCardFrame(Semantic::Accent, parent);
  auto* outer = new QVBoxLayout(card);
  const int pad = int(overlay::kPadding);
  outer->setContentsMargins(pad, pad, pad, pad);
  outer->setSpacing(0);
  // Has no parent yet: each branch below must hand it to the scroll area or the card, which then
  // owns it.
  QWidget* content = makeContent();
  if (isPassage) {
    auto* scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width: 420 - 2 x 12 = 396, less the 7-pixel scroll bar
    // when that shows.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    // A slim scroller over the card's material rather than the style's full scroll bar.
    look::followAppearance(scroll, [scroll] {
      // Resolved at each call, so that the handle takes the current appearance's colour; HexArgb
      // below keeps its 0.6 opacity.
      const QColor handle = look::Color(Semantic::Secondary).opacity(0.6).resolve();
      const QString sheet =
          QStringLiteral("QScrollArea { background: transparent; }"
                         "QScrollBar:vertical { background: transparent; width: 7px; margin: 0; }"
                         "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                         "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                         "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
              .arg(handle.name(QColor::HexArgb));
      if (sheet != scroll->styleSheet()) scroll->setStyleSheet(sheet);
    });
    scroll->setWidget(content);
    // setWidget turns the widget's background fill on: off again, the card's material shows through.
    content->setAutoFillBackground(false);
    outer->addWidget(scroll);
    // Only the width is fixed; the height is left to whoever places the card, and longer text
    // scrolls.
    card->setFixedWidth(int(kPassageWidth));
  } else {
    content->setParent(card);
    outer->addWidget(content);
    card->setFixedSize(int(kWordWidth), int(kWordHeight));
  }
  return card;
}

}  // namespace gm
