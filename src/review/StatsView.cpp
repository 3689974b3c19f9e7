/*
 * Shows usage figures as a scrolling column of cards: lookups, reviews, flashcards, milestones
 * and, when there is something to tell, highlights. Nothing is updated in place: a change signal
 * from any of the four sources leads to refresh(), which has buildContent() read them all again
 * and build a new widget tree. The free functions above the class's methods each build one card or
 * row from values already computed, so reading the stores stays in buildContent().
 */
#include "review/StatsView.h"

#include <QBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QScrollBar>
#include <algorithm>

#include "app/views/LookAndFeel.h"
#include "app/views/SharedViews.h"
#include "app/views/StyledText.h"
#include "records/ConfusionLogStore.h"
#include "records/ReviewDeckStore.h"
#include "records/UsageEventStore.h"
#include "review/LookupMilestoneManager.h"
#include "review/ReviewControls.h"
#include "review/ReviewViews.h"
#include "review/UsageStats.h"

namespace gm {

namespace {

using look::Semantic;
using look::TextStyle;

// Card contents take the card's whole width (the card itself lays its content
// out at the content's preferred width).
class FullWidth : public QWidget {
 public:
  using QWidget::QWidget;
  // Only the width is overstated; the height still comes from the layout, so rows keep their
  // natural height.
  QSize sizeHint() const override { return QSize(4096, QWidget::sizeHint().height()); }
};

QFont callout() { return look::font(TextStyle::Callout); }

// Label, spacer, value: "%lld" through the locale, rounded semibold callout.
QWidget* statRow(const QString& card, const QString& label, qint64 value, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(new StyledText(label, callout(), Semantic::Secondary, 1, row), 0, Qt::AlignVCenter);
  h->addStretch(1);
  auto* number = new StyledText(formatCount(value),
                                look::font(TextStyle::Callout, QFont::DemiBold, look::FontDesign::Rounded),
                                Semantic::Primary, 1, row);
  // The card title is part of the name because labels recur: "Lookups/Today" and "Cards
  // Reviewed/Today" are different numbers. Changing a title or label therefore changes the name by
  // which the widget is found.
  number->setObjectName(card + QLatin1Char('/') + label);
  h->addWidget(number, 0, Qt::AlignVCenter);
  return row;
}

QVBoxLayout* column(QWidget* w) {
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(6);
  return v;
}

QWidget* periodCard(const QString& title, const QString& symbol, look::Color tint, const PeriodCounts& counts,
                    std::optional<int> activeDays, QWidget* parent) {
  auto* body = new FullWidth;
  QVBoxLayout* v = column(body);
  v->addWidget(statRow(title, QStringLiteral("Today"), counts.today, body));
  v->addWidget(statRow(title, QStringLiteral("This Week"), counts.thisWeek, body));
  v->addWidget(statRow(title, QStringLiteral("This Month"), counts.thisMonth, body));
  v->addWidget(statRow(title, QStringLiteral("All Time"), counts.allTime, body));
  // The optional is tested, not the number, so zero active days still gets a row; only nullopt
  // leaves it out.
  if (activeDays) v->addWidget(statRow(title, QStringLiteral("Active Days"), *activeDays, body));
  return new SectionCard(title, symbol, tint, body, parent);
}

QWidget* flashcardsCard(const DeckCounts& deck, QWidget* parent) {
  const QString title = QStringLiteral("Flashcards");
  auto* body = new FullWidth;
  QVBoxLayout* v = column(body);
  v->addWidget(statRow(title, QStringLiteral("New"), deck.newCards, body));
  v->addWidget(statRow(title, QStringLiteral("Know It"), deck.knowIt, body));
  v->addWidget(statRow(title, QStringLiteral("Review Again"), deck.reviewAgain, body));
  v->addWidget(new Divider(body));
  // The total is taken from the counts as given, not added up from the three rows above.
  v->addWidget(statRow(title, QStringLiteral("Total"), deck.total, body));
  return new SectionCard(title, QStringLiteral("square.stack.3d.up.fill"), Semantic::Purple, body, parent);
}

QWidget* milestoneCard(qint64 count, std::optional<qint64> next, QWidget* parent) {
  const QString title = QStringLiteral("Lookup Milestones");
  auto* body = new FullWidth;
  QVBoxLayout* v = column(body);
  v->addWidget(statRow(title, QStringLiteral("Successful word lookups"), count, body));
  // Without a next milestone there is nothing to measure against, so the bar is left out while the
  // count and caption remain.
  if (next) {
    auto* bar = new QProgressBar(body);
    bar->setObjectName(QStringLiteral("milestoneProgress"));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    // Both as fractions of the next milestone, so any count fits the bar's int range.
    bar->setRange(0, 10000);
    // A count of 25 towards 100 gives 0.25 and a bar value of 2500. Dividing as doubles keeps the
    // fraction, and the clamp holds the bar at full if the count is already past the milestone.
    bar->setValue(int(std::clamp(double(count) / double(*next), 0.0, 1.0) * 10000));
    v->addWidget(bar);
  }
  auto* caption =
      new StyledText(milestoneCaption(count, next), look::font(TextStyle::Caption), Semantic::Secondary, 0, body);
  caption->setObjectName(QStringLiteral("milestoneCaption"));
  v->addWidget(caption);
  return new SectionCard(title, QStringLiteral("sparkles"), Semantic::Yellow, body, parent);
}

QWidget* highlightLine(const QString& symbol, look::Color tint, const QString& text, const QString& name,
                       QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  h->addWidget(new SymbolView(symbol, 13, tint, row), 0, Qt::AlignVCenter);
  auto* label = new StyledText(text, callout(), Semantic::Primary, 0, row);
  label->setObjectName(name);
  h->addWidget(label, 1, Qt::AlignVCenter);
  return row;
}

QWidget* highlightsCard(const Highlights& lines, QWidget* parent) {
  auto* body = new FullWidth;
  QVBoxLayout* v = column(body);
  // Each line is optional by itself, so the card may hold one or both, with the streak first.
  if (lines.streak)
    v->addWidget(highlightLine(QStringLiteral("flame.fill"), Semantic::Orange, *lines.streak,
                               QStringLiteral("streakHighlight"), body));
  if (lines.mostLookedUp)
    v->addWidget(highlightLine(QStringLiteral("text.magnifyingglass"), Semantic::Secondary, *lines.mostLookedUp,
                               QStringLiteral("mostLookedUpHighlight"), body));
  auto* card = new SectionCard(QStringLiteral("Highlights"), QStringLiteral("star.fill"), Semantic::Yellow, body,
                               parent);
  card->setObjectName(QStringLiteral("highlightsCard"));
  return card;
}

}  // namespace

// The stores and the milestone manager are kept as references and read at every refresh, so they
// must outlive the view. The closing refresh() fills the view at once rather than at the first
// signal.
StatsView::StatsView(UsageEventStore& usageEvents, ReviewDeckStore& reviewDeck, ConfusionLogStore& confusionLog,
                     LookupMilestoneManager& milestones, Calendar calendar, QWidget* parent)
    : QScrollArea(parent),
      usageEvents_(usageEvents),
      reviewDeck_(reviewDeck),
      confusionLog_(confusionLog),
      milestones_(milestones),
      calendar_(std::move(calendar)) {
  setFixedSize(kWidth, kHeight);
  setFrameShape(QFrame::NoFrame);
  // The content follows the viewport's width, which matters because the horizontal bar is off and
  // anything wider could not be reached.
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAccessibleName(QStringLiteral("Usage Stats"));
  connect(&usageEvents_, &UsageEventStore::eventsChanged, this, &StatsView::refresh);
  connect(&reviewDeck_, &ReviewDeckStore::cardsChanged, this, &StatsView::refresh);
  connect(&confusionLog_, &ConfusionLogStore::entriesChanged, this, &StatsView::refresh);
  connect(&milestones_, &LookupMilestoneManager::successfulLookupCountChanged, this, &StatsView::refresh);
  refresh();
}

void StatsView::refresh() {
  // Read before the swap, since replacing the content can reset the scroll position. Restored
  // last, when the new content is in place; setValue limits it to the bar's range at that moment.
  const int scrolled = verticalScrollBar()->value();
  // takeWidget hands the old content back instead of deleting it, whereas setWidget alone would
  // destroy it on the spot. With deleteLater it lives until control returns to the event loop, so
  // a signal that began in one of its widgets can finish.
  QWidget* old = takeWidget();
  setWidget(buildContent());
  if (old) old->deleteLater();
  verticalScrollBar()->setValue(scrolled);
}

QWidget* StatsView::buildContent() const {
  // One moment serves both event counts, so lookups and reviews agree on what today is even if
  // midnight passes during the build.
  const Date now = dateNow();
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("statsContent"));
  auto* v = new QVBoxLayout(content);
  v->setContentsMargins(16, 16, 16, 16);
  v->setSpacing(16);

  const std::vector<UsageEvent>& events = usageEvents_.events();
  v->addWidget(periodCard(QStringLiteral("Lookups"), QStringLiteral("magnifyingglass"), Semantic::Blue,
                          countEvents(events, UsageEventType::Lookup, calendar_, now), usageEvents_.activeDayCount(),
                          content));
  // Passing nullopt leaves out the Active Days row, which only the lookups card shows.
  v->addWidget(periodCard(QStringLiteral("Cards Reviewed"), QStringLiteral("rectangle.stack"), Semantic::Teal,
                          countEvents(events, UsageEventType::Review, calendar_, now), std::nullopt, content));
  v->addWidget(flashcardsCard(countCards(reviewDeck_.cards()), content));
  v->addWidget(milestoneCard(milestones_.successfulLookupCount(), milestones_.nextMilestone(), content));

  // At most one entry is asked for; an empty log becomes nullopt, as front() must not be called on
  // an empty vector.
  const std::vector<ConfusionLogEntry> top = confusionLog_.topEntries(1);
  const std::optional<ConfusionLogEntry> first = top.empty() ? std::nullopt : std::optional(top.front());
  // With no highlights the whole card is skipped, so no empty frame or extra spacing appears.
  if (const auto lines = highlights(usageEvents_.currentStreak(), first)) v->addWidget(highlightsCard(*lines, content));
  // Takes up spare height when the cards are shorter than the viewport, keeping them at the top
  // instead of spread out.
  v->addStretch(1);
  return content;
}

}  // namespace gm
