#include "platform/language/Cedict.h"

#include <QFile>
#include <QRegularExpression>

#include "platform/core/Folders.h"

namespace gm {
namespace {

QList<const CedictEntry*> entriesAt(const std::vector<CedictEntry>& entries, const QList<int>& indices) {
  QList<const CedictEntry*> out;
  out.reserve(indices.size());
  for (int i : indices) out.append(&entries[static_cast<size_t>(i)]);
  return out;
}

void addIndex(QHash<QString, QList<int>>& index, const QString& key, int i) {
  QList<int>& list = index[key];
  if (list.isEmpty() || list.last() != i) list.append(i);
}

}  // namespace

QStringList Cedict::searchPaths() {
  return {appSupportDirectory() + QStringLiteral("/cedict_ts.u8"),
          QStringLiteral("/usr/local/share/glossmere/cedict_ts.u8"),
          QStringLiteral("/usr/share/glossmere/cedict_ts.u8")};
}

const Cedict* Cedict::shared() {
  static const std::unique_ptr<Cedict> instance = [] {
    for (const QString& path : searchPaths()) {
      if (!QFile::exists(path)) continue;
      if (auto dict = load(path)) return dict;
    }
    return std::unique_ptr<Cedict>();
  }();
  return instance.get();
}

QString Cedict::glossKey(const QString& gloss) {
  static const QRegularExpression parenthesised(QStringLiteral("\\([^()]*\\)"));
  QString key = gloss;
  if (key.contains(u'(')) key.remove(parenthesised);
  key = key.simplified().toLower();
  if (key.startsWith(u"to ")) key = key.mid(3);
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
    CedictEntry e;
    e.traditional = line.left(sp1);
    e.simplified = line.mid(sp1 + 1, sp2 - sp1 - 1);
    e.pinyin = line.mid(open + 1, close - open - 1).simplified();
    e.glosses = line.mid(slash + 1, line.size() - slash - 2).split(u'/', Qt::SkipEmptyParts);
    if (e.traditional.isEmpty() || e.simplified.isEmpty() || e.glosses.isEmpty()) continue;
    const int i = static_cast<int>(dict->entries_.size());
    addIndex(dict->byHeadword_, e.simplified, i);
    addIndex(dict->byHeadword_, e.traditional, i);
    for (const QString& g : e.glosses) {
      const QString key = glossKey(g);
      if (!key.isEmpty()) addIndex(dict->byGloss_, key, i);
    }
    dict->longestHeadword_ =
        std::max({dict->longestHeadword_, static_cast<int>(e.simplified.size()), static_cast<int>(e.traditional.size())});
    dict->entries_.push_back(std::move(e));
  }
  if (dict->entries_.empty()) return nullptr;
  return dict;
}

QList<const CedictEntry*> Cedict::lookup(const QString& han) const {
  auto it = byHeadword_.constFind(han);
  return it == byHeadword_.cend() ? QList<const CedictEntry*>() : entriesAt(entries_, *it);
}

QList<const CedictEntry*> Cedict::entriesGlossing(const QString& english) const {
  const QString key = glossKey(english);
  if (key.isEmpty()) return {};
  auto it = byGloss_.constFind(key);
  return it == byGloss_.cend() ? QList<const CedictEntry*>() : entriesAt(entries_, *it);
}

}  // namespace gm
