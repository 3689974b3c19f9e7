/*
 * Holds the deck as a vector in memory, loaded once in the constructor, and saves the whole of it
 * after each change. The editing methods alter, append or erase cards, then go through changed(),
 * which signals listeners and writes the file. Calls to UsageEventStore and NotificationScheduler
 * follow that step, so they run with the deck already updated. shared() builds the single instance
 * on first use and again after resetShared().
 */
#include "records/ReviewDeckStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>

#include "platform/core/Folders.h"
#include "platform/core/Text.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/Uuid.h"
#include "records/NotificationScheduler.h"
#include "records/UsageEventStore.h"

namespace gm {
namespace {
// QPointer turns null by itself when the store is deleted, by resetShared() or by its parent
// application object, which tells shared() to build a new one.
QPointer<ReviewDeckStore>& instance() {
  static QPointer<ReviewDeckStore> store;
  return store;
}

bool isLineBreak(char32_t c) {
  switch (c) {
    case 0x000A: case 0x000B: case 0x000C: case 0x000D: case 0x0085: case 0x2028: case 0x2029: return true;
    default: return false;
  }
}

char32_t firstScalar(const QString& text, qsizetype at) {
  const QChar c = text.at(at);
  if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
    return QChar::surrogateToUcs4(c, text.at(at + 1));
  }
  return c.unicode();
}
}  // namespace

ReviewDeckStore& ReviewDeckStore::shared() {
  if (!instance()) instance() = new ReviewDeckStore(QCoreApplication::instance());
  return *instance();
}

void ReviewDeckStore::resetShared() { delete instance().data(); }

ReviewDeckStore::ReviewDeckStore(QObject* parent)
    : QObject(parent), file_(appSupportDirectory() + u'/' + kFileName, kLabel) {
  QDir().mkpath(appSupportDirectory());  // A failure shows as a failed save later.
  if (auto loaded = file_.load<ReviewCard>()) cards_ = std::move(*loaded);
}

// The signal goes out before the save, so directly connected slots see the new cards while the
// file still holds the old ones. A slot could also change the deck, so callers must not use an
// iterator into cards_ after this call.
void ReviewDeckStore::changed() {
  emit cardsChanged();
  file_.save(cards_);
}

bool ReviewDeckStore::isCardCandidate(const QString& text) {
  if (text.isEmpty()) return false;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  qsizetype start = 0;
  while (true) {
    const qsizetype end = finder.toNextBoundary();
    if (end == -1) break;
    // The 40th grapheme passes and the 41st ends the scan, so a long text is not read to its end.
    if (++count > kMaxCardTextLength) return false;
    // A line break starts its own grapheme, so its first code point is enough: CR LF is one
    // grapheme and is caught by the CR.
    if (isLineBreak(firstScalar(text, start))) return false;
    start = end;
  }
  return true;
}

void ReviewDeckStore::addOrUpdateCard(const QString& sourceText, const QString& translation, bool requireShortText,
                                      const std::optional<QString>& targetLanguage, DetectedDirection direction) {
  if (requireShortText && !isCardCandidate(sourceText)) return;
  const std::optional<QString> language =
      targetLanguage ? targetLanguage : UserDefaults::standard().stringForKey(QStringLiteral("targetLanguage"));

  // A stored card with no direction counts as EnglishToTarget, and one with no language matches
  // only a lookup that also ends up with none.
  auto it = std::find_if(cards_.begin(), cards_.end(), [&](const ReviewCard& card) {
    return card.targetLanguage == language && card.direction.value_or(DetectedDirection::EnglishToTarget) == direction &&
           caseInsensitiveEquals(card.sourceText, sourceText);
  });
  if (it != cards_.end()) {
    it->translation = translation;
    it->targetLanguage = language;
    it->direction = direction;
    it->nextNotificationDate = dateNow();
    // Looking up a known card again puts it back into reviewableCards(); New and ReviewAgain stay
    // as they are.
    if (it->status == CardStatus::KnowIt) it->status = CardStatus::ReviewAgain;
    changed();
    return;
  }

  ReviewCard card;
  card.id = newUuid();
  card.sourceText = sourceText;
  card.translation = translation;
  card.targetLanguage = language;
  card.direction = direction;
  card.status = CardStatus::New;
  card.nextNotificationDate = dateNow();
  card.dateAdded = card.nextNotificationDate;
  cards_.push_back(std::move(card));
  changed();
  NotificationScheduler::shared().reschedule();
}

void ReviewDeckStore::setStatus(CardStatus status, const QUuid& cardID) {
  auto it = std::find_if(cards_.begin(), cards_.end(), [&](const ReviewCard& c) { return c.id == cardID; });
  // An unknown id saves and records nothing, while setting the status a card already has still
  // counts as a review.
  if (it == cards_.end()) return;
  it->status = status;
  changed();
  UsageEventStore::shared().record(UsageEventType::Review);
  NotificationScheduler::shared().reschedule();
}

void ReviewDeckStore::markShown(const QUuid& cardID, double nextInterval) {
  auto it = std::find_if(cards_.begin(), cards_.end(), [&](const ReviewCard& c) { return c.id == cardID; });
  if (it == cards_.end()) return;
  const Date now = dateNow();
  it->lastShownDate = now;
  // The sum must be finite, since a card with a non-finite date cannot be encoded.
  it->nextNotificationDate = now + nextInterval;
  changed();
}

void ReviewDeckStore::removeCard(const QUuid& id) {
  std::erase_if(cards_, [&](const ReviewCard& c) { return c.id == id; });
  changed();
  // Runs after this operation returns, independently of the re-plan below.
  const QString idString = uuidString(id);
  QTimer::singleShot(0, &NotificationScheduler::shared(),
                     [idString] { NotificationScheduler::shared().removeNotifications(idString); });
  NotificationScheduler::shared().reschedule();
}

std::vector<ReviewCard> ReviewDeckStore::reviewableCards() const {
  std::vector<ReviewCard> list;
  std::copy_if(cards_.begin(), cards_.end(), std::back_inserter(list),
               [](const ReviewCard& c) { return c.status != CardStatus::KnowIt; });
  return list;
}

}  // namespace gm
