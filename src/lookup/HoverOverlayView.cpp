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
    setFixedSize(int(std::ceil(h)) + 2, int(std::ceil(h)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const double side = look::pointSize(TextStyle::Footnote) + 2;
    const QPixmap pm =
        look::symbolPixmap(QStringLiteral("speaker.wave.2"), side, look::Color(Semantic::Secondary).resolve(),
                           devicePixelRatioF());
    p.drawPixmap(QPointF((width() - side) / 2.0, (height() - side) / 2.0), pm);
  }
};

// A small indeterminate progress indicator: a turning arc.
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(14, 14);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 30) % 360;
      update();
    });
  }

 protected:
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPen track(look::Color(Semantic::Secondary).opacity(0.3).resolve(), 2);
    p.setPen(track);
    p.drawEllipse(r);
    QPen arc(look::Color(Semantic::Secondary).resolve(), 2, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arc);
    p.drawArc(r, -angle_ * 16, 100 * 16);
  }

 private:
  QTimer timer_;
  int angle_ = 90;
};

QVBoxLayout* vstack(int spacing) {
  auto* l = new QVBoxLayout;
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  return l;
}

StyledText* text(QWidget* parent, const QString& s, const QFont& f, look::Color c, int maxLines) {
  return new StyledText(s, f, c, maxLines, parent);
}

// The example fitted at 3 lines in the example font. Each card change builds
// the card three times (two measurements and the shown one); measuring the
// words once is enough.
QString fittedExample(const QString& text) {
  static QCache<QString, QString> cache(32);
  if (const QString* hit = cache.object(text)) return *hit;
  const QString fitted = HoverOverlayView::fitToLines(text, HoverOverlayView::exampleFont(), 3);
  cache.insert(text, new QString(fitted));
  return fitted;
}

void addLookupContent(const HoverOverlayView& v, QWidget* card, QVBoxLayout* out, bool withContext) {
  auto* stack = vstack(5);
  // Header: word, part of speech, spacer, speaker.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(6);
  header->addWidget(text(card, v.state.source, look::font(TextStyle::Footnote, QFont::DemiBold), Semantic::Primary, 2),
                    0, Qt::AlignTop);
  if (v.partOfSpeech) {
    header->addWidget(text(card, *v.partOfSpeech, look::font(TextStyle::Footnote), Semantic::Secondary, 0), 0,
                      Qt::AlignTop);
  }
  header->addStretch(1);
  if (v.onSpeak) {
    auto* speaker = new SpeakerButton(card);
    const auto onSpeak = v.onSpeak;
    QObject::connect(speaker, &QAbstractButton::clicked, speaker, [onSpeak] { onSpeak(); });
    header->addWidget(speaker, 0, Qt::AlignTop);
  }
  stack->addLayout(header);
  // Translation and its reading.
  auto* block = vstack(1);
  block->addWidget(text(card, v.state.translation, look::systemFont(18, QFont::Bold), Semantic::Primary, 2));
  if (v.targetLanguageCode && v.readingHint && !v.readingHint->isEmpty()) {
    block->addWidget(text(card, *v.readingHint, look::systemFont(12, QFont::Medium), Semantic::Secondary, 2));
  }
  stack->addLayout(block);
  if (withContext && v.state.context && !v.state.context->isEmpty()) {
    stack->addWidget(text(card, *v.state.context, look::font(TextStyle::Footnote), Semantic::Secondary, 1));
  }
  if (v.exampleSentence) {
    const auto [sentence, translation] = HoverOverlayView::splitExample(*v.exampleSentence);
    const QFont& f = HoverOverlayView::exampleFont();
    auto* example = vstack(2);
    example->addWidget(text(card, fittedExample(sentence), f, Semantic::Secondary, 3));
    if (translation) {
      const QString fitted = fittedExample(*translation);
      if (!fitted.isEmpty()) {
        QFont medium = f;
        medium.setWeight(QFont::Medium);
        example->addWidget(text(card, fitted, medium, Semantic::Primary, 3));
      }
    }
    stack->addLayout(example);
  }
  out->addLayout(stack);
}

int graphemeEnd(const QString& s, int from) {
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  f.setPosition(from);
  const int end = int(f.toNextBoundary());
  return end < 0 ? int(s.size()) : end;
}

}  // namespace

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
  auto* card = new OverlayCardFrame(stateColor(), parent);
  auto* outer = new QVBoxLayout(card);
  const int pad = int(overlay::kPadding);
  outer->setContentsMargins(pad, pad, pad, pad);
  outer->setSpacing(6);
  if (directionLabel) outer->addWidget(new OverlayTag(*directionLabel, Semantic::Secondary, card), 0, Qt::AlignLeft);
  auto* content = vstack(5);
  switch (state.kind) {
    case Kind::Placeholder: {
      content->setSpacing(4);
      content->addWidget(text(card, QObject::tr("Hover tracking"), look::font(TextStyle::Caption), Semantic::Secondary, 0));
      content->addWidget(text(card, state.source,
                              look::systemFont(16, QFont::DemiBold, look::FontDesign::Monospaced), Semantic::Primary, 0));
      break;
    }
    case Kind::Lookup:
    case Kind::LiveLookup: addLookupContent(*this, card, content, true); break;
    case Kind::OcrLookup: addLookupContent(*this, card, content, false); break;
    case Kind::Unmatched:
    case Kind::OcrUnmatched:
      content->addWidget(text(card, state.source, look::font(TextStyle::Footnote, QFont::Medium), Semantic::Primary, 2));
      content->addWidget(
          text(card, QObject::tr("No translation found"), look::font(TextStyle::Callout), Semantic::Secondary, 0));
      break;
    case Kind::Translating: {
      content->addWidget(text(card, state.source, look::font(TextStyle::Footnote, QFont::Medium), Semantic::Primary, 1));
      auto* row = new QHBoxLayout;
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(6);
      row->addWidget(new Spinner(card), 0, Qt::AlignVCenter);
      row->addWidget(text(card, QObject::tr("Translating\u2026"), look::font(TextStyle::Callout), Semantic::Secondary, 0),
                     0, Qt::AlignVCenter);
      row->addStretch(1);
      content->addLayout(row);
      break;
    }
    case Kind::NoLabel:
      content->addWidget(text(card, QObject::tr("No accessible text label here"), look::font(TextStyle::Callout),
                              Semantic::Secondary, 0));
      break;
  }
  outer->addLayout(content);
  outer->addStretch(1);
  return card;
}

std::pair<QString, std::optional<QString>> HoverOverlayView::splitExample(const QString& exampleSentence) {
  const qsizetype nl = exampleSentence.indexOf(QLatin1Char('\n'));
  if (nl < 0) return {exampleSentence, std::nullopt};
  return {exampleSentence.left(nl), exampleSentence.mid(nl + 1)};
}

const QFont& HoverOverlayView::exampleFont() {
  static const QFont f = look::systemFont(11, QFont::Normal);
  return f;
}

QString HoverOverlayView::fitToLines(const QString& text, const QFont& font, int maxLines) {
  const QFontMetricsF fm(font);
  const double L = kFitLineWidth;
  const QString E = QStringLiteral("\u2026");
  auto width = [&](const QString& s) { return fm.horizontalAdvance(s); };

  const QStringList words = text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
  QStringList lines;
  QString current;
  for (const QString& word : words) {
    const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
    if (width(candidate) <= L) {
      current = candidate;
    } else {
      if (!current.isEmpty()) lines.append(current);
      if (width(word) <= L) {
        current = word;
      } else {
        QString prefix;
        for (int i = 0; i < word.size();) {
          const int end = graphemeEnd(word, i);
          const QString c = word.mid(i, end - i);
          if (width(prefix + c + E) > L) break;
          prefix += c;
          i = end;
        }
        current = prefix + E;
      }
    }
    if (lines.size() >= maxLines) break;
  }
  if (lines.size() < maxLines && !current.isEmpty()) lines.append(current);
  const QString joined = lines.join(QLatin1Char(' '));
  if (joined == text) return text;
  if (lines.isEmpty()) return QString();
  if (lines.last().endsWith(E)) return joined;
  QString last = lines.last();
  while (width(last + E) > L && last.contains(QLatin1Char(' '))) last.truncate(last.lastIndexOf(QLatin1Char(' ')));
  lines.last() = last + E;
  return lines.join(QLatin1Char(' '));
}

}  // namespace gm
