#pragma once

#include <QAbstractButton>
#include <QLabel>

#include "records/StoreTestEnv.h"
#include "review/FlashcardView.h"
#include "review/ReviewDeckView.h"
#include "review/ReviewDeckWindowManager.h"

namespace gm::test {

// Fresh stores and files, and no review window left over afterwards.
struct ReviewDeckTestEnv {
  StoreTestEnv stores;
  struct WindowReset {
    ~WindowReset() { ReviewDeckWindowManager::resetShared(); }
  } windows;

  // Adds one card per text, translated to the lower-case text ("A" → "a").
  static void addCards(const QStringList& texts) {
    for (const QString& t : texts) {
      ReviewDeckStore::shared().addOrUpdateCard(t, t.toLower(), true, QString("fr"), DetectedDirection::EnglishToTarget);
    }
  }
  static const ReviewCard* card(const QString& text) {
    for (const ReviewCard& c : ReviewDeckStore::shared().cards())
      if (c.sourceText == text) return &c;
    return nullptr;
  }
};

inline QString queueText(const ReviewDeckView& view) {
  QString s;
  for (const ReviewCard& c : view.queue()) s += c.sourceText;
  return s;
}

template <typename T = QAbstractButton>
T* control(const QWidget& view, const char* name) {
  return view.findChild<T*>(QString::fromLatin1(name));
}

}  // namespace gm::test
