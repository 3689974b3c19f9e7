/*
 * Loads a Chinese-English dictionary file into memory and answers exact lookups by headword and by
 * English gloss. Each entry is stored once and two sorted arrays refer to it by position, so a
 * lookup is a binary search plus a walk over the equal keys. One dictionary is shared by the
 * process: shared() loads it on demand under a mutex, and a timer on the application's thread lets
 * it go after a spell without use. Entries are handed out as plain pointers, so a caller keeps the
 * shared pointer while it uses them.
 */
#include "platform/language/Cedict.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>

#include "platform/core/Folders.h"
#include "platform/core/FreedMemory.h"

namespace gm {
namespace {

std::u16string_view units(const QString& s) {
  return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())};
}

// Packs the first four UTF-16 units, highest first, with zeros after a short text: "ab" gives
// 0x0061006200000000. Keys that differ in these units compare as plain integers, without touching
// the text.
quint64 prefixOf(const QString& s) {
  quint64 p = 0;
  for (int i = 0; i < 4; ++i) p = (p << 16) | (i < s.size() ? s.at(i).unicode() : 0);
  return p;
}

// Code-unit order of the texts (the packed prefix agrees with it), then entry order.
template <typename K>
bool keyLess(const K& a, const K& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  const int c = units(a.text).compare(units(b.text));
  return c < 0 || (c == 0 && a.entry < b.entry);
}

}  // namespace

QStringList Cedict::searchPaths() {
  return {appSupportDirectory() + QStringLiteral("/cedict_ts.u8"),
          QStringLiteral("/usr/local/share/glossmere/cedict_ts.u8"),
          QStringLiteral("/usr/share/glossmere/cedict_ts.u8")};
}

namespace {

// The process's dictionary and its release; the timer runs on the application's thread.
struct SharedCedict {
  std::mutex mutex;
  std::shared_ptr<const Cedict> held;  // null once let go
  std::weak_ptr<const Cedict> any;     // while some caller still holds it
  bool searched = false;               // none installed: not looked for again
  bool resident = false;
  bool releaseScheduled = false;
  int releaseAfterMs = Cedict::kReleaseAfterMs;
  QElapsedTimer lastUse;
};

SharedCedict& sharedCedict() {
  static SharedCedict s;
  return s;
}

// Callers hold the mutex. The timer is made through a queued call because shared() may run on a
// thread without an event loop, and at most one release is pending at a time.
void scheduleRelease(SharedCedict& s, qint64 delayMs) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || s.releaseScheduled) return;
  s.releaseScheduled = true;
  QMetaObject::invokeMethod(
      app,
      [delayMs] {
        QTimer::singleShot(std::chrono::milliseconds(delayMs), QCoreApplication::instance(), [] {
          SharedCedict& s = sharedCedict();
          std::shared_ptr<const Cedict> dropped;
          {
            std::lock_guard lock(s.mutex);
            s.releaseScheduled = false;
            if (!s.held || s.resident) return;
            const qint64 idle = s.lastUse.elapsed();
            // Uses since the timer was set only moved lastUse: with a limit of 60000 ms and a last
            // use 45000 ms ago, it waits another 15000.
            if (idle < s.releaseAfterMs) {
              scheduleRelease(s, s.releaseAfterMs - idle);
              return;
            }
            // Moved out so that the dictionary is destroyed after the mutex is released and
            // shared() is not held up by it.
            dropped = std::move(s.held);
          }
          // Freed here unless a caller still holds it.
          const bool last = dropped.use_count() == 1;
          dropped.reset();
          if (last) returnFreedMemorySoon();
        });
      },
      Qt::QueuedConnection);
}

}  // namespace

std::shared_ptr<const Cedict> Cedict::shared() {
  SharedCedict& s = sharedCedict();
  std::lock_guard lock(s.mutex);
  s.lastUse.start();
  // A caller may have outlived the release; taking its copy back avoids a second one in memory.
  if (!s.held) s.held = s.any.lock();
  if (!s.held && !s.searched) {
    for (const QString& path : searchPaths()) {
      if (!QFile::exists(path)) continue;
      if (auto dict = load(path)) {
        s.held = std::shared_ptr<const Cedict>(std::move(dict));
        break;
      }
    }
    s.searched = !s.held;
    s.any = s.held;
  }
  if (s.held && !s.resident) scheduleRelease(s, s.releaseAfterMs);
  return s.held;
}

void Cedict::setSharedResident(bool resident, int releaseAfterMs) {
  SharedCedict& s = sharedCedict();
  std::lock_guard lock(s.mutex);
  s.resident = resident;
  s.releaseAfterMs = releaseAfterMs;
  if (s.held && !resident) scheduleRelease(s, releaseAfterMs);
}

QString Cedict::glossKey(const QString& gloss) {
  // Parenthesised remarks go (nested ones too); the rest is lower-cased and its
  // spaces collapsed.
  QString key;
  key.reserve(gloss.size());
  int depth = 0;
  bool space = false;
  for (QChar c : gloss) {
    if (c == u'(') {
      ++depth;
    } else if (c == u')') {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      if (c.isSpace()) {
        space = !key.isEmpty();
      } else {
        if (space) key += u' ';
        space = false;
        key += c.toLower();
      }
    }
  }
  // "To  book (a room)" and "book" end up as the same key, so verbs are found without their "to".
  if (key.startsWith(u"to ")) key.remove(0, 3);
  // These point to other entries or describe the word rather than translate it; the empty key
  // keeps them out of the index.
  if (key.isEmpty() || key.startsWith(u"cl:") || key.startsWith(u"abbr.") || key.contains(u"variant of") ||
      key.startsWith(u"see ") || key.startsWith(u"surname ") || key.contains(u'['))
    return {};
  return key;
}

std::unique_ptr<Cedict> Cedict::load(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  std::unique_ptr<Cedict> dict(new Cedict);
  dict->entries_.reserve(120000);
  dict->byHeadword_.reserve(240000);
  dict->byGloss_.reserve(240000);
  while (!file.atEnd()) {
    const QByteArray raw = file.readLine();
    if (raw.isEmpty() || raw.startsWith('#')) continue;
    const QString line = QString::fromUtf8(raw).trimmed();
    // traditional SP simplified SP [pinyin] SP /gloss/gloss/
    const qsizetype sp1 = line.indexOf(u' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : line.indexOf(u' ', sp1 + 1);
    const qsizetype open = sp2 < 0 ? -1 : line.indexOf(u'[', sp2);
    const qsizetype close = open < 0 ? -1 : line.indexOf(u']', open);
    const qsizetype slash = close < 0 ? -1 : line.indexOf(u'/', close);
    if (slash < 0 || !line.endsWith(u'/')) continue;
    // For 中國 中国 [Zhong1 guo2] /China/ the spaces are at 2 and 5, the brackets at 6 and 18 and the
    // slash at 20; of 27 units, mid(21, 5) leaves China.
    CedictEntry e;
    e.traditional = line.left(sp1);
    e.simplified = line.mid(sp1 + 1, sp2 - sp1 - 1);
    e.pinyin = line.mid(open + 1, close - open - 1).simplified();
    e.glosses = line.mid(slash + 1, line.size() - slash - 2).split(u'/', Qt::SkipEmptyParts);
    if (e.traditional.isEmpty() || e.simplified.isEmpty() || e.glosses.isEmpty()) continue;
    const int i = static_cast<int>(dict->entries_.size());
    dict->byHeadword_.push_back({prefixOf(e.simplified), e.simplified, i});
    if (e.traditional != e.simplified) dict->byHeadword_.push_back({prefixOf(e.traditional), e.traditional, i});
    for (const QString& g : e.glosses) {
      QString key = glossKey(g);
      // Braces evaluate left to right, so the prefix is taken before key is moved from.
      if (!key.isEmpty()) dict->byGloss_.push_back({prefixOf(key), std::move(key), i});
    }
    dict->longestHeadword_ =
        std::max({dict->longestHeadword_, static_cast<int>(e.simplified.size()), static_cast<int>(e.traditional.size())});
    dict->entries_.push_back(std::move(e));
  }
  if (dict->entries_.empty()) return nullptr;
  for (Index* index : {&dict->byHeadword_, &dict->byGloss_}) {
    // Both unique() below and the binary search in find() rely on this order.
    std::sort(index->begin(), index->end(), keyLess<Key>);
    // One gloss may name the same English word twice ("book/book (keeping)").
    index->erase(std::unique(index->begin(), index->end(),
                             [](const Key& a, const Key& b) { return a.entry == b.entry && a.text == b.text; }),
                 index->end());
  }
  return dict;
}

QList<const CedictEntry*> Cedict::find(const Index& index, const std::vector<CedictEntry>& entries,
                                       const QString& key) {
  QList<const CedictEntry*> out;
  // Entry -1 sorts before each real entry with the same text, so the search lands on the first of
  // them; matches then come in file order.
  const Key probe{prefixOf(key), key, -1};
  auto it = std::lower_bound(index.begin(), index.end(), probe, keyLess<Key>);
  for (; it != index.end() && it->text == key; ++it) out.append(&entries[static_cast<size_t>(it->entry)]);
  return out;
}

QList<const CedictEntry*> Cedict::lookup(const QString& han) const {
  if (han.isEmpty()) return {};
  return find(byHeadword_, entries_, han);
}

QList<const CedictEntry*> Cedict::entriesGlossing(const QString& english) const {
  // The query is normalised in the same way as the glosses, so "to book" finds what "book" finds.
  const QString key = glossKey(english);
  if (key.isEmpty()) return {};
  return find(byGloss_, entries_, key);
}

}  // namespace gm
