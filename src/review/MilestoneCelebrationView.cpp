/*
 * Lays out the celebration of one milestone and composes what its share button offers. The view
 * keeps its own copy of the milestone, and the labels, the message and the card image all derive
 * from that copy, so they agree. A click on the share button calls back into sharePayload(), which
 * builds message and card at that moment for the shared presenter.
 */
#include "review/MilestoneCelebrationView.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "app/views/Buttons.h"
#include "app/views/LookAndFeel.h"
#include "app/views/StyledText.h"
#include "review/GlossmereShareButton.h"
#include "review/ReviewControls.h"
#include "review/ReviewViews.h"
#include "review/ShareTexts.h"
#include "review/UsageStats.h"

namespace gm {

namespace {

using look::Semantic;
using look::TextStyle;

// Plain text centred on every line it wraps to.
QLabel* centred(const QString& text, const QFont& font, look::Color color, QWidget* parent) {
  auto* label = new SemanticLabel(text, font, color, parent);
  // The words come from lookups. Without a fixed plain format, QLabel would guess, and text
  // resembling HTML would be rendered as markup instead of shown as it is.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// Names the language of the translation, not of the source: English for a lookup from the target
// language, otherwise the target language's display name.
QString languageName(const LookupMilestone& m) {
  return m.direction == DetectedDirection::TargetToEnglish ? QStringLiteral("English")
                                                           : languageDisplayName(m.targetLanguageCode);
}

// The word pair on the regular material, full width, corner radius 12.
class WordBox : public QWidget {
 public:
  WordBox(const LookupMilestone& m, QWidget* parent) : QWidget(parent) {
    // Takes the width the layout offers. For that to show, the box must be added to the outer
    // layout without an alignment, as the celebration view does.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(5);
    auto* source = centred(m.source, look::font(TextStyle::Title2, QFont::Bold), Semantic::Primary, this);
    source->setObjectName(QStringLiteral("milestoneSource"));
    auto* translation =
        centred(m.translation, look::font(TextStyle::Title2, QFont::DemiBold), Semantic::Primary, this);
    translation->setObjectName(QStringLiteral("milestoneTranslation"));
    v->addWidget(source, 0, Qt::AlignHCenter);
    v->addWidget(new SymbolView(QStringLiteral("arrow.down"), 13, Semantic::Secondary, this), 0, Qt::AlignHCenter);
    v->addWidget(translation, 0, Qt::AlignHCenter);
  }

 protected:
  // Paints just the rounded background; Qt draws the child labels and the arrow afterwards, on top
  // of it.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, look::regularMaterial());
  }
};

}  // namespace

QString milestoneShareText(const LookupMilestone& m) {
  // Four lines joined by newlines. For a TargetToEnglish lookup of “Haus” giving “house”, the
  // second reads: Did you know “Haus” in English is “house”?
  return QStringList{
      QStringLiteral("I just reached ") + formatCount(m.count) + QStringLiteral(" lookups with Glossmere!"),
      QStringLiteral("Did you know “") + m.source + QStringLiteral("” in ") + languageName(m) +
          QStringLiteral(" is “") + m.translation + QStringLiteral("”?"),
      QStringLiteral("Learn with me as you use your computer with Glossmere."),
      shareWebsiteURL().toString(),
  }
      .join(QChar('\n'));
}

ShareCardTexts milestoneShareCard(const LookupMilestone& m) {
  // The strings go in by position, so their order must match ShareCardTexts. The newline after
  // LOOKUPS puts the word pair on a line of its own, and the last string shows the website's host
  // alone, where the message carries the full address.
  return ShareCardTexts{
      QStringLiteral("LOOKUP MILESTONE · GLOSSMERE"),
      formatCount(m.count),
      QStringLiteral("LOOKUPS\n") + m.source + QStringLiteral(" → ") + m.translation,
      QStringLiteral("Learn with me as you use your computer · ") + shareWebsiteURL().host(),
  };
}

MilestoneCelebrationView::MilestoneCelebrationView(const LookupMilestone& milestone, QWidget* parent)
    : QWidget(parent), milestone_(milestone) {
  // MilestoneWindowManager sizes its window with the same two constants, so view and window change
  // together.
  setFixedSize(kWidth, kHeight);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(28, 28, 28, 28);
  v->setSpacing(16);

  v->addWidget(new SymbolView(QStringLiteral("sparkles"), 32, Semantic::Yellow, this), 0, Qt::AlignHCenter);
  // The large title style: 26 points.
  auto* headline = centred(formatCount(milestone_.count) + QStringLiteral(" lookups!"),
                                   look::systemFont(26, QFont::Bold), Semantic::Primary, this);
  headline->setObjectName(QStringLiteral("milestoneHeadline"));
  v->addWidget(headline, 0, Qt::AlignHCenter);
  auto* caption = centred(QStringLiteral("You’re turning everyday computer use into language practice."),
                                  look::font(TextStyle::Callout), Semantic::Secondary, this);
  caption->setObjectName(QStringLiteral("milestoneCaption"));
  v->addWidget(caption);
  v->addWidget(new WordBox(milestone_, this));

  auto* buttons = new QHBoxLayout;
  // Equal stretches before and after the two buttons keep the pair centred in the row.
  buttons->addStretch(1);
  auto* notNow = new QPushButton(QStringLiteral("Not Now"), this);
  notNow->setObjectName(QStringLiteral("notNowButton"));
  // In a dialog, Qt can make a push button the one that Return presses; this button opts out of
  // that.
  notNow->setAutoDefault(false);
  connect(notNow, &QPushButton::clicked, this, [] {
    if (QWidget* key = QApplication::activeWindow()) key->close();
  });
  // Capturing `this` holds because the button is a child of the view and is destroyed with it, so
  // the callback cannot outlive the milestone it reads.
  auto* share = new GlossmereShareButton<ProminentButton>([this] { return sharePayload(); },
                                                          QStringLiteral("Share Milestone"), this);
  share->setObjectName(QStringLiteral("shareMilestoneButton"));
  share->setIcon(QIcon(look::symbolPixmap(QStringLiteral("square.and.arrow.up"), 13, Qt::white, 2.0)));
  share->setIconSize(QSize(13, 13));
  share->setAccessibleName(QStringLiteral("Share Milestone"));
  buttons->addWidget(notNow, 0, Qt::AlignVCenter);
  buttons->addWidget(share, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  v->addLayout(buttons);
  // Takes up spare height at the bottom, so the content stays together at the top of the
  // fixed-size view.
  v->addStretch(1);
}

GlossmereSharePayload MilestoneCelebrationView::sharePayload() const {
  // The card image is rendered on each call, so its cost falls on the click and not on opening the
  // view.
  return GlossmereSharePayload{milestoneShareText(milestone_), makeShareCardImage(milestoneShareCard(milestone_))};
}

}  // namespace gm
