#include "platform/translation/WordCommonness.h"

#include <QFile>
#include <QMutex>
#include <algorithm>
#include <cmath>

#include "platform/language/StringTransforms.h"

namespace gm {
namespace {

// The tables are large and never change: one copy per file for the process.
template <class Make>
std::shared_ptr<const WordCommonness> cached(const QString& key, Make make) {
  static QMutex mutex;
  static QHash<QString, std::shared_ptr<const WordCommonness>> tables;
  QMutexLocker lock(&mutex);
  if (auto it = tables.constFind(key); it != tables.constEnd()) return it.value();
  auto table = make();
  tables.insert(key, table);
  return table;
}

// jieba's frequencies run from 1 to a few million; words near 10⁵ and above are
// everyday words, ones under 10 are names and rare compounds.
constexpr double kCommonFrequency = 1e5;
// MeCab IPA word costs run from a few thousand (particles, everyday words) past
// 10000 (rare characters and readings).
constexpr double kCommonCost = 4000, kRareCost = 12000;

// SCOWL sizes and their grades: 10 and 20 are everyday words, 35 common ones, 50 and
// beyond words a learner meets rarely.
struct SizeGrade {
  int size;
  double grade;
};
constexpr SizeGrade kSizes[] = {{10, 1.0}, {20, 0.85}, {35, 0.5}, {40, 0.4}, {50, 0.25}, {55, 0.15}, {60, 0.1}};

double gradeOfSize(int size) {
  for (const SizeGrade& s : kSizes)
    if (s.size == size) return s.grade;
  return 0;
}

}  // namespace

std::shared_ptr<const WordCommonness> WordCommonness::english(const QStringList& wordLists,
                                                              const QString& gradedFolder) {
  return cached(QStringLiteral("en:") + gradedFolder + u'|' + wordLists.join(u'|'), [&] {
    std::shared_ptr<WordCommonness> t(new WordCommonness(Kind::english));
    if (!gradedFolder.isEmpty()) {
      for (const SizeGrade& s : kSizes) {
        for (const char* spelling : {"english", "american", "british"}) {
          QFile f(QStringLiteral("%1/%2-words.%3").arg(gradedFolder, QLatin1String(spelling)).arg(s.size));
          if (!f.open(QIODevice::ReadOnly)) continue;
          while (!f.atEnd()) {
            const QString w = QString::fromUtf8(f.readLine()).trimmed().toLower();
            if (!w.isEmpty() && !t->sizes_.contains(w)) t->sizes_.insert(w, static_cast<quint8>(s.size));
          }
        }
      }
      if (!t->sizes_.isEmpty()) return std::shared_ptr<const WordCommonness>(t);
    }
    for (const QString& path : wordLists) {
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) continue;
      while (!f.atEnd()) {
        const QString w = QString::fromUtf8(f.readLine()).trimmed().toLower();
        if (!w.isEmpty()) t->words_.insert(w);
      }
    }
    return std::shared_ptr<const WordCommonness>(t);
  });
}

std::shared_ptr<const WordCommonness> WordCommonness::chinese(const QString& frequencyFile) {
  return cached(QStringLiteral("zh:") + frequencyFile, [&] {
    std::shared_ptr<WordCommonness> t(new WordCommonness(Kind::chinese));
    QFile f(frequencyFile);
    if (f.open(QIODevice::ReadOnly)) {
      while (!f.atEnd()) {
        const QByteArray line = f.readLine();
        const qsizetype a = line.indexOf(' ');
        if (a <= 0) continue;
        qsizetype b = line.indexOf(' ', a + 1);
        if (b < 0) b = line.size();
        bool ok = false;
        const quint32 n = line.mid(a + 1, b - a - 1).trimmed().toUInt(&ok);
        if (ok) t->frequencies_.insert(QString::fromUtf8(line.left(a)), n);
      }
    }
    return std::shared_ptr<const WordCommonness>(t);
  });
}

std::shared_ptr<const WordCommonness> WordCommonness::japanese() {
  return cached(QStringLiteral("ja"), [] { return std::shared_ptr<const WordCommonness>(new WordCommonness(Kind::japanese)); });
}

double WordCommonness::of(const QString& word) const {
  const QString w = word.trimmed();
  if (w.isEmpty()) return 0;
  switch (kind_) {
    case Kind::english: {
      QString s = w.toLower();
      if (s.startsWith(u"to ")) s.remove(0, 3);
      const QStringList parts = s.split(u' ', Qt::SkipEmptyParts);
      if (!sizes_.isEmpty()) {
        double grade = 1;
        for (const QString& p : parts) grade = std::min(grade, gradeOfSize(sizes_.value(p)));
        return grade;
      }
      if (words_.isEmpty()) return 0;
      return std::all_of(parts.begin(), parts.end(), [&](const QString& p) { return words_.contains(p); }) ? 1.0 : 0.0;
    }
    case Kind::chinese: {
      const quint32 n = frequencies_.value(w);
      if (n == 0) return 0;
      return std::clamp(std::log1p(static_cast<double>(n)) / std::log1p(kCommonFrequency), 0.0, 1.0);
    }
    case Kind::japanese: {
      // One word the dictionary knows; a phrase or an unknown word grades 0.
      const QList<JapaneseToken> tokens = japaneseTokens(w);
      if (tokens.size() != 1 || tokens.first().cost == 0) return 0;
      return std::clamp((kRareCost - tokens.first().cost) / (kRareCost - kCommonCost), 0.0, 1.0);
    }
  }
  return 0;
}

}  // namespace gm
