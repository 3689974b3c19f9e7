#pragma once

#include <QWidget>
#include <functional>
#include <vector>

#include "records/Records.h"

class QStackedWidget;
class QProgressBar;
class QLabel;
class QAbstractButton;
class QHBoxLayout;
class QFileDialog;

namespace gm {

class FlashcardView;
class ReviewDeckStore;
class SegmentedPicker;
class SemanticLabel;

// The review window's content: a Cards tab running a flashcard session on a
// snapshot of the cards not known yet, and an Export tab. Verdicts and removals
// go through the deck store, which saves, records and re-plans.
class ReviewDeckView : public QWidget {
  Q_OBJECT
 public:
  enum class Screen { Empty, Completion, Session };
  enum class ExportFormat { csv, anki };
  enum class ExportDateRange { allTime, last7Days, last30Days, last90Days };

  static constexpr int kWidth = 380;
  static constexpr int kHeight = 430;

  explicit ReviewDeckView(QWidget* parent = nullptr);
  ~ReviewDeckView() override;

  // Session operations: the buttons, the card and the keyboard call these.
  void startSession();
  void showPreviousCard();
  void showNextCard();
  void flipCard();
  void answer(CardStatus status);
  void removeCurrentCard();
  void shuffleRemaining();

  const std::vector<ReviewCard>& queue() const { return queue_; }
  int currentIndex() const { return currentIndex_; }
  bool isFlipped() const { return isFlipped_; }
  bool sessionComplete() const { return sessionComplete_; }
  int reviewedThisSession() const { return reviewedThisSession_; }
  int selectedTab() const { return selectedTab_; }
  void setSelectedTab(int tab);
  Screen currentScreen() const;
  FlashcardView* card() const { return card_; }

  // Export tab: the deck's cards that pass the filters, in deck order.
  std::vector<ReviewCard> cardsForExport() const;
  // Builds the file text of the passing cards, then asks where to save it
  // (a save dialog of its own, not tied to this window) and writes it there.
  void exportToFile();
  ExportFormat exportFormat() const { return exportFormat_; }
  ExportDateRange exportDateRange() const { return exportDateRange_; }
  // The whole CSV file: byte-order mark, header, one line per card, UTC dates.
  static QString csvText(const std::vector<ReviewCard>& cards);
  // A field quoted only when it holds a comma, a double quote or a line break.
  static QString csvEscaped(const QString& field);
  // Front, tab, back; one card per line.
  static QString ankiText(const std::vector<ReviewCard>& cards);
  // A field as Anki's text importer reads it back unchanged; `opensLine` for a front,
  // `opensFile` for the first card's front.
  static QString ankiField(const QString& field, bool opensLine = false, bool opensFile = false);
  // "Export 12 cards as CSV…"
  static QString exportButtonLabel(int count, ExportFormat format);
  // Tests answer the save dialog through this, as a user would; it is called
  // once the dialog is on screen.
  using SaveDialogResponder = std::function<void(QFileDialog&)>;
  static void setSaveDialogResponder(SaveDialogResponder responder);

  // Puts the cards from `from` to the end in a uniformly random order.
  static void shuffleCards(std::vector<ReviewCard>& cards, size_t from);
  // "You reviewed 1 card. …" / "You reviewed 4 cards. …"
  static QString completionText(int reviewed);
  // The learning language used for a card's reading aid.
  static QString readingLanguage(const ReviewCard& card);

 protected:
  void showEvent(QShowEvent*) override;

 private:
  QWidget* makeEmptyScreen();
  QWidget* makeCompletionScreen();
  QWidget* makeSessionScreen();
  QWidget* makeExportTab();
  void refreshExport();
  void deckChanged();
  // Puts the state on screen.
  void refresh();

  ReviewDeckStore& store_;

  std::vector<ReviewCard> queue_;
  int currentIndex_ = 0;
  bool isFlipped_ = false;
  bool sessionComplete_ = false;
  int reviewedThisSession_ = 0;
  int selectedTab_ = 0;
  ExportFormat exportFormat_ = ExportFormat::csv;
  bool includeNew_ = true;
  bool includeKnowIt_ = true;
  bool includeReviewAgain_ = true;
  ExportDateRange exportDateRange_ = ExportDateRange::allTime;
  bool appeared_ = false;

  SegmentedPicker* tabPicker_ = nullptr;
  QStackedWidget* tabs_ = nullptr;
  QStackedWidget* screens_ = nullptr;
  QWidget* emptyScreen_ = nullptr;
  QWidget* completionScreen_ = nullptr;
  QWidget* sessionScreen_ = nullptr;
  SemanticLabel* completionText_ = nullptr;
  QAbstractButton* previousButton_ = nullptr;
  QAbstractButton* nextButton_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QLabel* progressText_ = nullptr;
  FlashcardView* card_ = nullptr;
  QAbstractButton* shuffleButton_ = nullptr;
  QHBoxLayout* actionRow_ = nullptr;
  QAbstractButton* reviewAgainButton_ = nullptr;
  QAbstractButton* knowItButton_ = nullptr;
  QLabel* flipHint_ = nullptr;
  QWidget* ankiCaption_ = nullptr;
  QLabel* noMatch_ = nullptr;
  QAbstractButton* exportButton_ = nullptr;
};

}  // namespace gm
