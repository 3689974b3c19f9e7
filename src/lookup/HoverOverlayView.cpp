/*
 * Turns a HoverOverlayView value into a card of widgets, and refreshes an existing card in place
 * when its structure still fits. describe() walks the value once and sends its parts, in order, to
 * a CardSink: Builder makes widgets and layouts from them, Collector only records the structure
 * and the texts. makeCard runs both and stores the recorded shape on the card. updateAnyCard
 * collects the new value, looks for a card with an equal shape and exchanges its texts by
 * position, which works only because both sinks receive the same sequence. Example sentences are
 * cut to a fixed line width before they reach a sink.
 */
#include "lookup/HoverOverlayView.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTimer>

#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "lookup/OverlayPanel.h"

namespace gm {
namespace {

using look::Semantic;
using look::TextStyle;
using Kind = HoverOverlayView::State::Kind;

// The borderless speaker button: the whole rectangle is its click target and it never takes focus.
class SpeakerButton : public QAbstractButton {
 public:
  explicit SpeakerButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Speak"));
    const double h = QFontMetricsF(look::font(TextStyle::Footnote)).height();
    // Rounded up so that a fractional font height is not cut off: a height of 13.4 gives a button
    // 16 wide and 14 high.
    setFixedSize(int(std::ceil(h)) + 2, int(std::ceil(h)));
    connect(this, &QAbstractButton::clicked, this, [this] {
      // A click without an action is ignored; calling an empty std::function would throw.
      if (action_) action_();
    });
  }
  // The click handler reads action_ when it runs, so replacing the action here is enough when a
  // card is reused for another word.
  void setAction(std::function<void()> action) { action_ = std::move(action); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const double side = look::pointSize(TextStyle::Footnote) + 2;
    // Made again only when the colour or the pixel ratio changed.
    const QColor color = look::Color(Semantic::Secondary).resolve();
    // The colour is resolved on each paint, so a changed palette shows at the next repaint, and
    // the ratio check keeps the icon sharp after a move to a screen with another scale.
    if (pixmap_.isNull() || pixmapColor_ != color || pixmap_.devicePixelRatio() != devicePixelRatioF()) {
      pixmap_ = look::symbolPixmap(QStringLiteral("speaker.wave.2"), side, color, devicePixelRatioF());
      pixmapColor_ = color;
    }
    p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), pixmap_);
  }

 private:
  std::function<void()> action_;
  QPixmap pixmap_;
  QColor pixmapColor_;
};

// A small indeterminate progress indicator: a turning arc.
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(14, 14);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
      // 30 degrees every 50 ms makes 12 steps, one full turn in 600 ms.
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  // The timer runs only between show and hide, so a hidden spinner causes no wakeups.
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 2 wide reaches 1 beyond its path, so the inset of 1.5 keeps the stroke inside the
    // widget: 14 minus 3 leaves a circle 11 across.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPen track(look::Color(Semantic::Secondary).opacity(0.3).resolve(), 2);
    p.setPen(track);
    p.drawEllipse(r);
    QPen arc(look::Color(Semantic::Secondary).resolve(), 2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise. The minus sign makes a
    // growing angle_ turn the arc clockwise; the arc spans 100 degrees.
    p.drawArc(r, -angle_ * 16, 100 * 16);
  }

 private:
  QTimer timer_;
  int angle_ = 90;
};

// The example fitted at 3 lines in the example font: the same sentence comes
// back with every card of its word, so its words are measured once.
QString fittedExample(const QString& text) {
  // Holds up to 32 texts. The key is the text alone, which is enough only while the font and the
  // limit of 3 lines are the same for every call.
  static QCache<QString, QString> cache(32);
  if (const QString* hit = cache.object(text)) return *hit;
  const QString fitted = HoverOverlayView::fitToLines(text, HoverOverlayView::exampleFont(), 3);
  // The cache owns the inserted copy and may delete it later, so callers get a value and never a
  // pointer into the cache.
  cache.insert(text, new QString(fitted));
  return fitted;
}

// The card's parts in the order they are made. Building a card and updating one
// in place walk the same description, so both always agree.
class CardSink {
 public:
  virtual ~CardSink() = default;
  virtual void tag(const QString& text) = 0;
  virtual void column(int spacing) = 0;
  virtual void row(int spacing) = 0;
  virtual void end() = 0;
  virtual void text(const QString& s, const QFont& f, look::Color c, int maxLines, Qt::Alignment a = {}) = 0;
  virtual void speaker(const std::function<void()>& action) = 0;
  virtual void spinner() = 0;
  virtual void stretch() = 0;
};

// Each optional part that is present adds steps to the shape. A card made without a speaker,
// reading or example therefore can't be updated to show one and has to be made anew.
void describeLookup(const HoverOverlayView& v, CardSink& out, bool withContext) {
  out.column(5);
  // Header: word, part of speech, spacer, speaker.
  out.row(6);
  out.text(v.state.source, look::font(TextStyle::Footnote, QFont::DemiBold), Semantic::Primary, 2, Qt::AlignTop);
  if (v.partOfSpeech) out.text(*v.partOfSpeech, look::font(TextStyle::Footnote), Semantic::Secondary, 0, Qt::AlignTop);
  out.stretch();
  if (v.onSpeak) out.speaker(v.onSpeak);
  out.end();
  // Translation and its reading.
  out.column(1);
  out.text(v.state.translation, look::systemFont(18, QFont::Bold), Semantic::Primary, 2);
  if (v.targetLanguageCode && v.readingHint && !v.readingHint->isEmpty()) {
    out.text(*v.readingHint, look::systemFont(12, QFont::Medium), Semantic::Secondary, 2);
  }
  out.end();
  if (withContext && v.state.context && !v.state.context->isEmpty()) {
    out.text(*v.state.context, look::font(TextStyle::Footnote), Semantic::Secondary, 1);
  }
  if (v.exampleSentence) {
    const auto [sentence, translation] = HoverOverlayView::splitExample(*v.exampleSentence);
    const QFont& f = HoverOverlayView::exampleFont();
    out.column(2);
    out.text(fittedExample(sentence), f, Semantic::Secondary, 3);
    if (translation) {
      const QString fitted = fittedExample(*translation);
      // An example that ends with its line break, such as "Hello.\n", has a translation that is
      // present but empty; it gets no line of its own.
      if (!fitted.isEmpty()) {
        QFont medium = f;
        medium.setWeight(QFont::Medium);
        out.text(fitted, medium, Semantic::Primary, 3);
      }
    }
    out.end();
  }
  out.end();
}

// Each column or row opened here needs its own end(), or later parts would land in the wrong
// layout. The tag comes before the first column, so it sits directly in the card's outer layout.
void describe(const HoverOverlayView& v, CardSink& out) {
  if (v.directionLabel) out.tag(*v.directionLabel);
  out.column(v.state.kind == Kind::Placeholder ? 4 : 5);
  switch (v.state.kind) {
    case Kind::Placeholder:
      out.text(QObject::tr("Hover tracking"), look::font(TextStyle::Caption), Semantic::Secondary, 0);
      out.text(v.state.source, look::systemFont(16, QFont::DemiBold, look::FontDesign::Monospaced), Semantic::Primary,
               0);
      break;
    case Kind::Lookup:
    // Both kinds yield the same parts, so a card of one can be updated to the other, with only the
    // border colour telling them apart. The two unmatched kinds below share their parts in the
    // same way.
    case Kind::LiveLookup: describeLookup(v, out, true); break;
    case Kind::OcrLookup: describeLookup(v, out, false); break;
    case Kind::Unmatched:
    case Kind::OcrUnmatched:
      out.text(v.state.source, look::font(TextStyle::Footnote, QFont::Medium), Semantic::Primary, 2);
      out.text(QObject::tr("No translation found"), look::font(TextStyle::Callout), Semantic::Secondary, 0);
      break;
    case Kind::Translating:
      out.text(v.state.source, look::font(TextStyle::Footnote, QFont::Medium), Semantic::Primary, 1);
      out.row(6);
      out.spinner();
      out.text(QObject::tr("Translating\u2026"), look::font(TextStyle::Callout), Semantic::Secondary, 0,
               Qt::AlignVCenter);
      // Takes the spare width, which keeps the spinner and its text together at the left.
      out.stretch();
      out.end();
      break;
    case Kind::NoLabel:
      out.text(QObject::tr("No accessible text label here"), look::font(TextStyle::Callout), Semantic::Secondary, 0);
      break;
  }
  out.end();
}

// A card's make-up without its texts: two cards with the same shape differ only
// in their texts, tag, speaker action and border.
struct ShapeStep {
  // One letter for each kind of step: g tag, c column, r row, ) end, t text, s speaker, p spinner,
  // - stretch.
  char what;
  // The spacing for a column or row, the line limit for a text, otherwise 0.
  int number = 0;
  QFont font;
  std::optional<look::Color> color;
  int alignment = 0;
  // Font, colour, line limit and alignment count as shape because an update replaces only the
  // string of a text widget; a difference in any of them needs a new card.
  bool operator==(const ShapeStep&) const = default;
};

// texts holds one entry for each 't' step of the shape, in the same order.
struct Contents {
  QList<ShapeStep> shape;
  QStringList texts;
  std::optional<QString> tag;
  std::function<void()> speaker;
};

// Creates no widgets, so a value can be compared with existing cards before anything is built.
class Collector : public CardSink {
 public:
  Contents contents;
  void tag(const QString& text) override {
    step('g');
    contents.tag = text;
  }
  void column(int spacing) override { step('c', spacing); }
  void row(int spacing) override { step('r', spacing); }
  void end() override { step(')'); }
  void text(const QString& s, const QFont& f, look::Color c, int maxLines, Qt::Alignment a) override {
    contents.shape.append({'t', maxLines, f, c, int(a)});
    contents.texts.append(s);
  }
  void speaker(const std::function<void()>& action) override {
    step('s');
    contents.speaker = action;
  }
  void spinner() override { step('p'); }
  void stretch() override { step('-'); }

 private:
  void step(char what, int number = 0) { contents.shape.append({what, number, QFont(), std::nullopt, 0}); }
};

// The card widget; it keeps its shape and the widgets that show the texts.
class HoverCard : public OverlayCardFrame {
 public:
  using OverlayCardFrame::OverlayCardFrame;
  QList<ShapeStep> shape;
  // In the order they were described, matching Contents::texts by index. The widgets are children
  // of the card, which deletes them.
  QList<StyledText*> texts;
  // Null when the card was described without a tag; the same holds for speaker.
  OverlayTag* tag = nullptr;
  SpeakerButton* speaker = nullptr;
};

// layouts_ is a stack: parts go into its last layout, column and row push a new one, and end pops
// it. The outer layout stays at the bottom as long as the calls are balanced.
class Builder : public CardSink {
 public:
  Builder(HoverCard* card, QVBoxLayout* outer) : card_(card) { layouts_.append(outer); }
  void tag(const QString& text) override {
    card_->tag = new OverlayTag(text, Semantic::Secondary, card_);
    layouts_.last()->addWidget(card_->tag, 0, Qt::AlignLeft);
  }
  void column(int spacing) override { open(new QVBoxLayout, spacing); }
  void row(int spacing) override { open(new QHBoxLayout, spacing); }
  void end() override { layouts_.removeLast(); }
  void text(const QString& s, const QFont& f, look::Color c, int maxLines, Qt::Alignment a) override {
    auto* t = new StyledText(s, f, c, maxLines, card_);
    card_->texts.append(t);
    layouts_.last()->addWidget(t, 0, a);
  }
  void speaker(const std::function<void()>& action) override {
    card_->speaker = new SpeakerButton(card_);
    card_->speaker->setAction(action);
    layouts_.last()->addWidget(card_->speaker, 0, Qt::AlignTop);
  }
  void spinner() override { layouts_.last()->addWidget(new Spinner(card_), 0, Qt::AlignVCenter); }
  void stretch() override { layouts_.last()->addStretch(1); }

 private:
  void open(QBoxLayout* l, int spacing) {
    // Only the outer layout carries the card's padding; nested layouts would otherwise add the
    // style's default margins.
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    // The new layout is added to its parent before it is pushed, since last() still has to mean
    // the parent here.
    layouts_.last()->addLayout(l);
    layouts_.append(l);
  }
  HoverCard* card_;
  QList<QBoxLayout*> layouts_;
};

// Finds where the user-visible character starting at from ends, so that an accent or a surrogate
// pair is not torn apart: an "e" followed by a combining accent at 0 gives 2. Without a further
// boundary it returns the string's size, so the caller's loop still moves forward.
int graphemeEnd(const QString& s, int from) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  f.setPosition(from);
  const int end = int(f.toNextBoundary());
  return end < 0 ? int(s.size()) : end;
}

}  // namespace

// The switch has no default, so the compiler can warn when a new kind is left out; the last return
// covers values outside the enum.
look::Color HoverOverlayView::stateColor() const {
  switch (state.kind) {
    case Kind::Placeholder: return Semantic::Blue;
    case Kind::Lookup: return Semantic::Accent;
    case Kind::OcrLookup: return Semantic::Purple;
    case Kind::LiveLookup: return Semantic::Green;
    case Kind::Unmatched:
    case Kind::OcrUnmatched:
    case Kind::Translating:
    case Kind::NoLabel: return Semantic::Secondary;
  }
  return Semantic::Secondary;
}

QWidget* HoverOverlayView::makeCard(QWidget* parent) const {
  auto* card = new HoverCard(stateColor(), parent);
  auto* outer = new QVBoxLayout(card);
  const int pad = int(overlay::kPadding);
  outer->setContentsMargins(pad, pad, pad, pad);
  outer->setSpacing(6);
  Builder builder(card, outer);
  describe(*this, builder);
  // Extra height goes to this stretch, so the parts stay at the top when the card is taller than
  // its contents.
  outer->addStretch(1);
  Collector shape;
  // A second walk over the same value records the shape that updateAnyCard later compares; without
  // it the card would not match any description and could not be reused.
  describe(*this, shape);
  card->shape = std::move(shape.contents.shape);
  return card;
}

QWidget* HoverOverlayView::updateAnyCard(const QList<QWidget*>& cards) const {
  Collector next;
  describe(*this, next);
  HoverCard* hover = nullptr;
  for (QWidget* card : cards) {
    // Null entries and widgets of other types give a null candidate and are passed over.
    auto* candidate = dynamic_cast<HoverCard*>(card);
    if (candidate && candidate->shape == next.contents.shape) {
      hover = candidate;
      break;
    }
  }
  if (!hover) return nullptr;
  // Equal shapes have equally many 't' steps, so each index is valid in both lists.
  for (qsizetype i = 0; i < hover->texts.size(); ++i) hover->texts[i]->setText(next.contents.texts[i]);
  if (hover->tag && next.contents.tag) hover->tag->setText(*next.contents.tag);
  if (hover->speaker) hover->speaker->setAction(next.contents.speaker);
  // The border colour is not part of the shape and has to be set on each update, for example when
  // a Lookup card becomes a LiveLookup card.
  hover->setBorderColor(stateColor());
  return hover;
}

// Only the first line break splits: "A\nB\nC" gives "A" and "B\nC". "A\n" gives "A" and an empty
// translation, which differs from the absent one for plain "A".
std::pair<QString, std::optional<QString>> HoverOverlayView::splitExample(const QString& exampleSentence) {
  const qsizetype nl = exampleSentence.indexOf(QLatin1Char('\n'));
  if (nl < 0) return {exampleSentence, std::nullopt};
  return {exampleSentence.left(nl), exampleSentence.mid(nl + 1)};
}

const QFont& HoverOverlayView::exampleFont() {
  static const QFont f = look::systemFont(11, QFont::Normal);
  return f;
}

// Fills lines greedily, word by word, then compares the joined lines with the input to learn
// whether anything was cut. The result has its lines joined by spaces, not line breaks, so the
// widget that shows it wraps the text itself.
QString HoverOverlayView::fitToLines(const QString& text, const QFont& font, int maxLines) {
  const QFontMetricsF fm(font);
  const double L = kFitLineWidth;
  const QString E = QStringLiteral("\u2026");
  auto width = [&](const QString& s) { return fm.horizontalAdvance(s); };

  // Empty parts are kept so that a double space within a line survives the split and join;
  // dropping them would make the text look cut and earn it an ellipsis.
  const QStringList words = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
  QStringList lines;
  QString current;
  for (const QString& word : words) {
    const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
    if (width(candidate) <= L) {
      current = candidate;
    } else {
      // When the very first word is too wide, current is still empty, and no blank line may be
      // counted.
      if (!current.isEmpty()) lines.append(current);
      if (width(word) <= L) {
        current = word;
      } else {
        QString prefix;
        // A word wider than a whole line is cut between visible characters and its rest is
        // dropped; the words after it still follow.
        for (int i = 0; i < word.size();) {
          const int end = graphemeEnd(word, i);
          const QString c = word.mid(i, end - i);
          // Measured together with the ellipsis, so that there is room for it after the last
          // character kept.
          if (width(prefix + c + E) > L) break;
          prefix += c;
          i = end;
        }
        current = prefix + E;
      }
    }
    // With a limit of 3, the word that would start a fourth line stops the loop. It stays in
    // current, and the size check below leaves it out.
    if (lines.size() >= maxLines) break;
  }
  if (lines.size() < maxLines && !current.isEmpty()) lines.append(current);
  const QString joined = lines.join(QLatin1Char(' '));
  if (joined == text) return text;
  // Reached with a text of spaces only or a limit of 0; last() below needs at least one line.
  if (lines.isEmpty()) return QString();
  // The last line already ends with an ellipsis, from a shortened word or from the text itself, so
  // a second one is not added.
  if (lines.last().endsWith(E)) return joined;
  // Whole words are taken off the end until the ellipsis fits: if "one two three" has no room for
  // it, the line becomes "one two…". The loop stops when a single word is left.
  QString last = lines.last();
  while (width(last + E) > L && last.contains(QLatin1Char(' '))) last.truncate(last.lastIndexOf(QLatin1Char(' ')));
  lines.last() = last + E;
  return lines.join(QLatin1Char(' '));
}

}  // namespace gm
