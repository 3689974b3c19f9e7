/*
 * Runs a flashcard review over a snapshot of the store's reviewable cards, with the export tab
 * beside it. The state is queue_, currentIndex_, isFlipped_, sessionComplete_ and the answer
 * count. User actions change these and then call refresh(), which picks the screen through
 * currentScreen() and sets the widgets. Answers and removals also go to the store, whose
 * cardsChanged signal leads to deckChanged(). Whenever queue_ has cards, currentIndex_ must be a
 * valid position in it, as refresh() indexes without a check. The session starts on the first
 * show, not in the constructor.
 */
#include "review/ReviewDeckView.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QShortcut>
#include <QStackedWidget>
#include <algorithm>

#include "app/views/Buttons.h"
#include "app/views/LookAndFeel.h"
#include "lookup/ReadingAid.h"
#include "platform/core/UserDefaults.h"
#include "records/ReviewDeckStore.h"
#include "review/FlashcardView.h"
#include "review/GlossmereShareButton.h"
#include "review/ReviewControls.h"
#include "review/ShareTexts.h"

namespace gm {

using look::Semantic;
using look::TextStyle;

namespace {

// The completion screen's check mark: white on a green disc with a soft green shadow.
class CompletionBadge : public QWidget {
 public:
  // The widget is 54 + 2 × 10 = 74 points square. paintEvent builds the disc from the same 54 and
  // kMargin, so the two places must change together.
  explicit CompletionBadge(QWidget* parent) : QWidget(parent) { setFixedSize(54 + 2 * kMargin, 54 + 2 * kMargin); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(kMargin, kMargin, 54, 54);
    const QColor green = look::Color(Semantic::Green).resolve();
    // Shadow: green at 30 %, radius 8, 3 points down.
    QImage shadow = look::roundedShadow(size(), disc.translated(0, 3), 27, 8, 0.3);
    {
      // The inner block ends this painter before the image is drawn. SourceIn keeps the shadow's
      // alpha and replaces its colour, so a pixel at 30 % stays at 30 % but turns green.
      QPainter sp(&shadow);
      sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      sp.fillRect(shadow.rect(), green);
    }
    p.drawImage(0, 0, shadow);
    QPainterPath circle;
    circle.addEllipse(disc);
    look::fillStandardGradient(p, circle, green);
    const QPixmap mark = look::symbolPixmap(QStringLiteral("checkmark"), 24, Qt::white, devicePixelRatioF());
    p.drawPixmap(QPointF(disc.center().x() - 12, disc.center().y() - 12), mark);
  }

 private:
  static constexpr int kMargin = 10;
};

// A wrapping, centred text that takes the height its lines need.
SemanticLabel* paragraph(const QString& text, QWidget* parent) {
  auto* label = new SemanticLabel(text, look::font(TextStyle::Callout), Semantic::Secondary, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setContentsMargins(12, 0, 12, 0);
  return label;
}

// The owner is parent, switch and context at once: the shortcut is deleted with it and stays
// silent while it is hidden or disabled. WindowShortcut lets the key work wherever the focus is in
// the window. Without auto-repeat, a Return held down answers one card, not a run of them.
QShortcut* shortcut(QKeySequence key, QWidget* owner, std::function<void()> action) {
  auto* s = new QShortcut(key, owner);
  s->setContext(Qt::WindowShortcut);
  s->setAutoRepeat(false);
  QObject::connect(s, &QShortcut::activated, owner, std::move(action));
  return s;
}

}  // namespace

// The order matters: tabs_ and screens_ must exist before the methods that build the pages, which
// use them as parents, and the widgets before refresh(), which sets them. The queue is still empty
// at that point, so the first refresh() chooses the empty screen.
ReviewDeckView::ReviewDeckView(QWidget* parent) : QWidget(parent), store_(ReviewDeckStore::shared()) {
  setFixedSize(kWidth, kHeight);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  tabPicker_ = new SegmentedPicker({QStringLiteral("Cards"), QStringLiteral("Export")}, this);
  tabPicker_->setObjectName(QStringLiteral("tabPicker"));
  auto* pickerRow = new QHBoxLayout;
  pickerRow->setContentsMargins(24, 14, 24, 10);
  pickerRow->addWidget(tabPicker_);
  root->addLayout(pickerRow);
  root->addWidget(new Divider(this));

  tabs_ = new QStackedWidget(this);
  auto* cardsTab = new QWidget(tabs_);
  auto* cardsLayout = new QVBoxLayout(cardsTab);
  cardsLayout->setContentsMargins(24, 24, 24, 24);
  cardsLayout->setSpacing(18);
  screens_ = new QStackedWidget(cardsTab);
  emptyScreen_ = makeEmptyScreen();
  completionScreen_ = makeCompletionScreen();
  sessionScreen_ = makeSessionScreen();
  screens_->addWidget(emptyScreen_);
  screens_->addWidget(completionScreen_);
  screens_->addWidget(sessionScreen_);
  cardsLayout->addWidget(screens_);
  tabs_->addWidget(cardsTab);

  // The cards page goes in as 0 and the export page as 1, the same order as the picker's options
  // and the values of selectedTab_.
  tabs_->addWidget(makeExportTab());
  root->addWidget(tabs_, 1);

  connect(tabPicker_, &QTabBar::currentChanged, this, [this](int index) { setSelectedTab(index); });
  connect(&store_, &ReviewDeckStore::cardsChanged, this, &ReviewDeckView::deckChanged);
  // The learning language chooses the reading aid of a card that stores none:
  // a change shows on the card at once, face up or down.
  connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this] {
    if (currentScreen() == Screen::Session) refresh();
  });
  refresh();
}

ReviewDeckView::~ReviewDeckView() = default;

QWidget* ReviewDeckView::makeEmptyScreen() {
  auto* screen = new QWidget(screens_);
  screen->setObjectName(QStringLiteral("emptyScreen"));
  auto* stack = new QVBoxLayout(screen);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  stack->addStretch(1);
  auto* icon = new QLabel(screen);
  look::followAppearance(icon, [icon] {
    icon->setPixmap(look::symbolPixmap(QStringLiteral("rectangle.stack"), 36,
                                       look::Color(Semantic::Secondary).resolve(), icon->devicePixelRatioF()));
  });
  icon->setAlignment(Qt::AlignHCenter);
  stack->addWidget(icon);
  auto* title = new SemanticLabel(QStringLiteral("No cards yet"), look::font(TextStyle::Headline), Semantic::Primary,
                                  screen);
  title->setAlignment(Qt::AlignHCenter);
  stack->addWidget(title);
  stack->addWidget(paragraph(QStringLiteral("Words you look up are saved here as flashcards. Hover over a word and "
                                            "press your lookup hotkey to add your first one."),
                             screen));
  stack->addStretch(1);
  return screen;
}

QWidget* ReviewDeckView::makeCompletionScreen() {
  auto* screen = new QWidget(screens_);
  screen->setObjectName(QStringLiteral("completionScreen"));
  auto* stack = new QVBoxLayout(screen);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(14);
  stack->addStretch(1);
  auto* badge = new CompletionBadge(screen);
  // The badge's drawn margin holds its shadow; pull the texts up to the disc.
  stack->addWidget(badge, 0, Qt::AlignHCenter);
  stack->addSpacing(-20);
  auto* title = new SemanticLabel(QStringLiteral("Session complete"), look::font(TextStyle::Headline),
                                  Semantic::Primary, screen);
  title->setAlignment(Qt::AlignHCenter);
  stack->addWidget(title);
  completionText_ = paragraph(completionText(0), screen);
  completionText_->setObjectName(QStringLiteral("completionText"));
  stack->addWidget(completionText_);
  auto* again = new ProminentButton(QStringLiteral("Start New Session"), screen);
  again->setObjectName(QStringLiteral("startNewSessionButton"));
  connect(again, &QPushButton::clicked, this, &ReviewDeckView::startSession);
  stack->addWidget(again, 0, Qt::AlignHCenter);
  stack->addStretch(1);
  return screen;
}

// Builds the navigation row, the card and the action row. Buttons and keys lead to the same
// methods, and those check the state themselves, so neither path depends on what refresh() has
// enabled.
QWidget* ReviewDeckView::makeSessionScreen() {
  auto* screen = new QWidget(screens_);
  screen->setObjectName(QStringLiteral("sessionScreen"));
  auto* outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addStretch(1);
  auto* rows = new QVBoxLayout;
  rows->setSpacing(18);
  outer->addLayout(rows);
  outer->addStretch(1);

  // Navigation row.
  auto* nav = new QHBoxLayout;
  nav->setSpacing(14);
  auto* previous = new SymbolPushButton(QStringLiteral("chevron.left"), 13, screen);
  previous->setObjectName(QStringLiteral("previousButton"));
  previous->setToolTip(QStringLiteral("Previous card (\u2190)"));
  previous->setAccessibleName(QStringLiteral("Previous card"));
  previous->setAccessibleDescription(QStringLiteral("Previous card (\u2190)"));
  connect(previous, &QPushButton::clicked, this, &ReviewDeckView::showPreviousCard);
  // A disabled or hidden button's shortcut does not fire.
  shortcut(Qt::Key_Left, previous, [this] { showPreviousCard(); });
  previousButton_ = previous;
  nav->addWidget(previous);
  auto* progress = new QVBoxLayout;
  progress->setSpacing(4);
  progressBar_ = new QProgressBar(screen);
  progressBar_->setObjectName(QStringLiteral("progressBar"));
  progressBar_->setTextVisible(false);
  progressBar_->setFixedHeight(6);
  progressBar_->setAccessibleName(QStringLiteral("Session progress"));
  progressBar_->setStyleSheet(QString());
  progress->addWidget(progressBar_);
  progressText_ = new SemanticLabel(QString(), look::font(TextStyle::Caption), Semantic::Secondary, screen);
  progressText_->setObjectName(QStringLiteral("progressText"));
  progressText_->setAlignment(Qt::AlignHCenter);
  progress->addWidget(progressText_);
  nav->addLayout(progress, 1);
  auto* next = new SymbolPushButton(QStringLiteral("chevron.right"), 13, screen);
  next->setObjectName(QStringLiteral("nextButton"));
  next->setToolTip(QStringLiteral("Next card (\u2192)"));
  next->setAccessibleName(QStringLiteral("Next card"));
  next->setAccessibleDescription(QStringLiteral("Next card (\u2192)"));
  connect(next, &QPushButton::clicked, this, &ReviewDeckView::showNextCard);
  shortcut(Qt::Key_Right, next, [this] { showNextCard(); });
  nextButton_ = next;
  nav->addWidget(next);
  rows->addLayout(nav);

  // The card.
  card_ = new FlashcardView(screen);
  card_->setObjectName(QStringLiteral("flashcard"));
  connect(card_, &FlashcardView::flipRequested, this, &ReviewDeckView::flipCard);
  rows->addWidget(card_);

  // Action row.
  actionRow_ = new QHBoxLayout;
  actionRow_->setSpacing(16);
  auto* trash = new SymbolButton(QStringLiteral("trash"), Semantic::Secondary, 15, screen);
  trash->setObjectName(QStringLiteral("removeButton"));
  trash->setToolTip(QStringLiteral("Remove from deck"));
  // The tooltip is all the Part gives this button: it names it for screen readers too.
  trash->setAccessibleName(QStringLiteral("Remove from deck"));
  trash->setAccessibleDescription(QStringLiteral("Remove from deck"));
  connect(trash, &QToolButton::clicked, this, &ReviewDeckView::removeCurrentCard);
  actionRow_->addWidget(trash);
  auto* shuffle = new SymbolButton(QStringLiteral("shuffle"), Semantic::Secondary, 15, screen);
  shuffle->setObjectName(QStringLiteral("shuffleButton"));
  shuffle->setToolTip(QStringLiteral("Shuffle remaining cards"));
  shuffle->setAccessibleName(QStringLiteral("Shuffle remaining cards"));
  shuffle->setAccessibleDescription(QStringLiteral("Shuffle remaining cards"));
  connect(shuffle, &QToolButton::clicked, this, &ReviewDeckView::shuffleRemaining);
  shuffleButton_ = shuffle;
  actionRow_->addWidget(shuffle);
  // The payload is the card on screen at the moment of the click.
  auto* share = new GlossmereShareButton<SymbolButton>(
      [this] {
        // Off the session screen the queue may be empty, and indexing it would read past its end;
        // an empty payload goes back instead.
        if (currentScreen() != Screen::Session) return GlossmereSharePayload{};
        return cardSharePayload(queue_[size_t(currentIndex_)]);
      },
      QStringLiteral("square.and.arrow.up"), Semantic::Secondary, 15, screen);
  share->setObjectName(QStringLiteral("shareButton"));
  share->setToolTip(QStringLiteral("Share this flashcard"));
  share->setAccessibleName(QStringLiteral("Share this flashcard"));
  share->setAccessibleDescription(QStringLiteral("Share this flashcard"));
  actionRow_->addWidget(share);
  actionRow_->addStretch(1);
  auto* reviewAgain = new QPushButton(QStringLiteral("Review again"), screen);
  reviewAgain->setObjectName(QStringLiteral("reviewAgainButton"));
  connect(reviewAgain, &QPushButton::clicked, this, [this] { answer(CardStatus::ReviewAgain); });
  reviewAgainButton_ = reviewAgain;
  actionRow_->addWidget(reviewAgain);
  auto* knowIt = new ProminentButton(QStringLiteral("I know this"), screen);
  knowIt->setObjectName(QStringLiteral("knowItButton"));
  knowIt->setDefault(true);
  connect(knowIt, &QPushButton::clicked, this, [this] { answer(CardStatus::KnowIt); });
  // Return answers only while the button is on screen, that is while the card is face up.
  shortcut(Qt::Key_Return, knowIt, [this] { answer(CardStatus::KnowIt); });
  shortcut(Qt::Key_Enter, knowIt, [this] { answer(CardStatus::KnowIt); });
  knowItButton_ = knowIt;
  actionRow_->addWidget(knowIt);
  flipHint_ = new SemanticLabel(QStringLiteral("Space or click flips the card"), look::font(TextStyle::Caption),
                                Semantic::Secondary, screen);
  flipHint_->setObjectName(QStringLiteral("flipHint"));
  actionRow_->addWidget(flipHint_);
  rows->addLayout(actionRow_);

  // Space flips whenever the session screen is on show.
  shortcut(Qt::Key_Space, screen, [this] { flipCard(); });
  return screen;
}

void ReviewDeckView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A widget gets this event again each time it is shown; appeared_ lets the first one start the
  // session, so hiding the window does not throw away a session under way.
  if (appeared_) return;
  appeared_ = true;
  startSession();
}

// The screen is worked out from the state and not stored. The empty queue is tested first, so it
// wins over sessionComplete_; a Session result therefore promises at least one card, which the
// callers rely on before they index queue_.
ReviewDeckView::Screen ReviewDeckView::currentScreen() const {
  if (queue_.empty()) return Screen::Empty;
  if (sessionComplete_) return Screen::Completion;
  return Screen::Session;
}

void ReviewDeckView::setSelectedTab(int tab) {
  // Values other than 1 become 0, including the -1 a tab bar reports when it has no current tab.
  selectedTab_ = tab == 1 ? 1 : 0;
  refresh();
}

// Replaces the snapshot and resets the session state with it; an old currentIndex_ kept with a new
// queue could point past its end.
void ReviewDeckView::startSession() {
  queue_ = store_.reviewableCards();
  currentIndex_ = 0;
  isFlipped_ = false;
  sessionComplete_ = false;
  reviewedThisSession_ = 0;
  refresh();
}

void ReviewDeckView::showPreviousCard() {
  if (currentScreen() != Screen::Session || currentIndex_ < 1) return;
  currentIndex_ -= 1;
  isFlipped_ = false;
  refresh();
}

void ReviewDeckView::showNextCard() {
  if (currentScreen() != Screen::Session || currentIndex_ >= int(queue_.size()) - 1) return;
  currentIndex_ += 1;
  isFlipped_ = false;
  refresh();
}

void ReviewDeckView::flipCard() {
  if (currentScreen() != Screen::Session) return;
  isFlipped_ = !isFlipped_;
  card_->setFlipped(isFlipped_, true);
  refresh();
}

// An answer of KnowIt moves on by one, or ends the session on the last card. ReviewAgain leaves
// currentIndex_ alone and reorders the queue instead. With A, B, C and B on screen it gives A, C,
// B: C is now at index 1 and the progress text still reads 2 of 3. On the last position the same
// card comes back, face down.
void ReviewDeckView::answer(CardStatus status) {
  if (currentScreen() != Screen::Session) return;
  // A copy, not a reference: erase() below would leave a reference pointing at another card or at
  // none.
  const ReviewCard card = queue_[size_t(currentIndex_)];
  store_.setStatus(status, card.id);
  isFlipped_ = false;
  // Counts answers, so a card sent back once and then known adds 2.
  reviewedThisSession_ += 1;
  if (status == CardStatus::KnowIt) {
    if (currentIndex_ + 1 >= int(queue_.size())) {
      sessionComplete_ = true;
    } else {
      currentIndex_ += 1;
    }
  } else {
    // The card goes to the back of the queue; the next one moves onto the screen.
    queue_.erase(queue_.begin() + currentIndex_);
    queue_.push_back(card);
  }
  refresh();
}

// The next card slides into the freed position, so currentIndex_ moves only when the last position
// was removed: with A, B and B on screen, removing B leaves index 0. Once the queue is empty,
// refresh() shows the empty screen.
void ReviewDeckView::removeCurrentCard() {
  if (queue_.empty() || currentScreen() != Screen::Session) return;
  const QUuid id = queue_[size_t(currentIndex_)].id;
  store_.removeCard(id);
  queue_.erase(queue_.begin() + currentIndex_);
  isFlipped_ = false;
  if (!queue_.empty() && currentIndex_ >= int(queue_.size())) currentIndex_ = int(queue_.size()) - 1;
  refresh();
}

// The card on screen counts as remaining and may change place; those before it stay where they
// are. With 5 cards, index 3 leaves two to shuffle; index 4 leaves one, and nothing happens.
void ReviewDeckView::shuffleRemaining() {
  if (currentScreen() != Screen::Session) return;
  if (int(queue_.size()) - currentIndex_ < 2) return;
  shuffleCards(queue_, size_t(currentIndex_));
  isFlipped_ = false;
  refresh();
}

void ReviewDeckView::shuffleCards(std::vector<ReviewCard>& cards, size_t from) {
  // Fisher–Yates over the tail, drawing from the system's random source.
  QRandomGenerator* random = QRandomGenerator::system();
  // The upper limit of bounded() is left out of its results, so the + 1 lets a card stay where it
  // is, which an even shuffle needs. With 5 cards from index 2, position 4 swaps with one of 2 to
  // 4, then position 3 with 2 or 3. A tail of fewer than two cards skips the loop.
  for (size_t i = cards.size(); i > from + 1; --i) {
    const size_t last = i - 1;
    const size_t j = from + size_t(random->bounded(quint64(last - from + 1)));
    std::swap(cards[last], cards[j]);
  }
}

QString ReviewDeckView::completionText(int reviewed) {
  return QStringLiteral("You reviewed %1 card%2. Cards you still need to practice will come back next session.")
      .arg(reviewed)
      .arg(reviewed == 1 ? QString() : QStringLiteral("s"));
}

// The language stored with the card wins, then the user's setting, then the fixed "ru".
QString ReviewDeckView::readingLanguage(const ReviewCard& card) {
  if (card.targetLanguage) return *card.targetLanguage;
  return UserDefaults::standard().stringForKey(QStringLiteral("targetLanguage")).value_or(QStringLiteral("ru"));
}

void ReviewDeckView::deckChanged() {
  // The empty screen has no button: once the deck has cards to review again, start
  // on them. A running session keeps its snapshot.
  if (queue_.empty() && !store_.reviewableCards().empty()) startSession();
  if (selectedTab_ == 1) refreshExport();
}

// Copies the state into the widgets and leaves the session members as they are, so it can follow
// each action. The empty and completion screens return early because the part after the switch
// reads a card from queue_.
void ReviewDeckView::refresh() {
  tabs_->setCurrentIndex(selectedTab_);
  // Setting the picker emits currentChanged, which comes back here through setSelectedTab(). The
  // second pass finds the two equal and ends the circle.
  if (tabPicker_->currentIndex() != selectedTab_) tabPicker_->setCurrentIndex(selectedTab_);
  // The export count is only on show in its tab; it is brought up to date on the way there.
  if (selectedTab_ == 1) refreshExport();
  switch (currentScreen()) {
    case Screen::Empty: screens_->setCurrentWidget(emptyScreen_); return;
    case Screen::Completion:
      completionText_->setText(completionText(reviewedThisSession_));
      screens_->setCurrentWidget(completionScreen_);
      return;
    case Screen::Session: break;
  }
  const int count = int(queue_.size());
  const ReviewCard& card = queue_[size_t(currentIndex_)];
  previousButton_->setEnabled(currentIndex_ >= 1);
  nextButton_->setEnabled(currentIndex_ < count - 1);
  const int shown = std::min(count, currentIndex_ + 1);
  // The range is set before the value because QProgressBar ignores a value outside its range. The
  // first of 3 cards gives 1, so the bar starts a third full. The lower bound of 1 keeps the range
  // from being 0 to 0, which Qt shows as a busy indicator.
  progressBar_->setRange(0, std::max(count, 1));
  progressBar_->setValue(shown);
  progressText_->setText(QStringLiteral("%1 of %2").arg(shown).arg(count));
  progressBar_->setAccessibleDescription(progressText_->text());

  FlashcardView::Faces faces{card.sourceText, card.translation, readingHint(card.translation, readingLanguage(card)),
                             card.context};
  card_->setFaces(faces);
  if (card_->isFlipped() != isFlipped_) card_->setFlipped(isFlipped_, false);

  shuffleButton_->setEnabled(count - currentIndex_ >= 2);
  // A flipped card brings the two answer buttons, an unflipped one the hint. Hiding knowItButton_
  // also silences its Return and Enter shortcuts.
  reviewAgainButton_->setVisible(isFlipped_);
  knowItButton_->setVisible(isFlipped_);
  flipHint_->setVisible(!isFlipped_);
  screens_->setCurrentWidget(sessionScreen_);
}

}  // namespace gm
