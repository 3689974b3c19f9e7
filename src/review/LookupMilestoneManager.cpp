/*
 * Keeps a stored count of successful lookups and hands a milestone to the handler when the count
 * lands on one of the listed values. The constructor loads the count; each recorded lookup raises
 * it, announces it, stores it and then checks the list. A second stored list, of values already
 * shown, keeps a milestone from being celebrated again.
 */
#include "review/LookupMilestoneManager.h"

#include <QSet>
#include <algorithm>

#include "platform/core/UserDefaults.h"
#include "review/MilestoneWindowManager.h"

namespace gm {

LookupMilestoneManager& LookupMilestoneManager::shared() {
  static auto* instance = new LookupMilestoneManager(
      nullptr, [](const LookupMilestone& milestone) { MilestoneWindowManager::shared().show(milestone); });
  return *instance;
}

LookupMilestoneManager::LookupMilestoneManager(UserDefaults* defaults, MilestoneHandler onMilestone,
                                               QObject* parent)
    : QObject(parent), defaults_(defaults), onMilestone_(std::move(onMilestone)) {
  // A missing count starts at 0. The `this->` is needed because the constructor parameter hides
  // the method of the same name.
  successfulLookupCount_ = this->defaults().integerForKey(kCountKey).value_or(0);
}

UserDefaults& LookupMilestoneManager::defaults() const {
  return defaults_ ? *defaults_ : UserDefaults::standard();
}

std::optional<qint64> LookupMilestoneManager::nextMilestone() const {
  for (qint64 m : kMilestones) {
    // The list ascends, so the first value above the count is the nearest: a count of 25 gives
    // 100, and 5000 gives none.
    if (m > successfulLookupCount_) return m;
  }
  return std::nullopt;
}

void LookupMilestoneManager::recordSuccessfulLookup(const QString& source, const QString& translation,
                                                    const QString& targetLanguageCode,
                                                    DetectedDirection direction) {
  ++successfulLookupCount_;
  emit successfulLookupCountChanged(successfulLookupCount_);
  UserDefaults& store = defaults();
  store.setInteger(kCountKey, successfulLookupCount_);

  const qint64 count = successfulLookupCount_;
  // Only an exact hit goes on: 25 passes, 26 returns here.
  if (std::find(std::begin(kMilestones), std::end(kMilestones), count) == std::end(kMilestones)) return;

  // An unreadable list (not an array, or any non-integer element) counts as empty.
  const QList<qint64> stored = store.integerListForKey(kShownKey).value_or(QList<qint64>{});
  QSet<qint64> shown(stored.begin(), stored.end());
  if (shown.contains(count)) return;
  shown.insert(count);
  QList<qint64> sorted(shown.begin(), shown.end());
  std::sort(sorted.begin(), sorted.end());
  // Stored before the handler runs, so the value counts as shown whatever the handler does. The
  // set has no order of its own, hence the sort.
  store.setIntegerList(kShownKey, sorted);

  if (onMilestone_) onMilestone_(LookupMilestone{count, source, translation, targetLanguageCode, direction});
}

}  // namespace gm
