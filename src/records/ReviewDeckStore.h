#pragma once

#include <QObject>
#include <QUuid>
#include <optional>
#include <vector>

#include "records/JSONArrayFile.h"
#include "records/Records.h"

namespace gm {

// The flashcard deck, in creation order. The only writer of its file.
//
// Side effects besides saving: a new card re-plans the reminders (an updated
// one does not); a status change records a review event and re-plans; a
// removal takes the card's reminders away and re-plans.
class ReviewDeckStore : public QObject {
  Q_OBJECT
 public:
  static inline const QString kFileName = QStringLiteral("review_deck.json");
  static inline const QString kLabel = QStringLiteral("ReviewDeckStore");
  static constexpr int kMaxCardTextLength = 40;

  static ReviewDeckStore& shared();
  static void resetShared();

  const std::vector<ReviewCard>& cards() const { return cards_; }
  QString fileURL() const { return file_.path(); }

  // Refreshes the card that matches the lookup (same text without regard to
  // case, same language, same direction) or appends a new one. With
  // `requireShortText` a text that is not a short single line is ignored. With
  // no `targetLanguage` the stored "targetLanguage" preference is used.
  void addOrUpdateCard(const QString& sourceText, const QString& translation, bool requireShortText,
                       const std::optional<QString>& targetLanguage, DetectedDirection direction);
  void setStatus(CardStatus status, const QUuid& cardID);
  void markShown(const QUuid& cardID, double nextInterval);
  void removeCard(const QUuid& id);

  // The cards not known yet, in deck order.
  std::vector<ReviewCard> reviewableCards() const;

  // Not empty, at most 40 user-perceived characters, and on one line.
  static bool isCardCandidate(const QString& text);

 signals:
  void cardsChanged();

 private:
  explicit ReviewDeckStore(QObject* parent);
  void changed();

  JSONArrayFile file_;
  std::vector<ReviewCard> cards_;
};

}  // namespace gm
