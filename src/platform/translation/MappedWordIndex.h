#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace gm {

// A read-only word → word map kept in a file and mapped into memory, so that it is
// built once (not at every start) and lives in shared pages the system can reclaim.
// The file records the sizes and modification times of the files it was made from
// and is made again when one of them changed.
//
// File: "GMWIDX1\n", a 32-bit count of source lines, the lines ("path\tsize\tmtime"),
// a 32-bit entry count, the entries (key offset, key length, value offset, value
// length: 32 bits each, keys in byte order), then the UTF-8 text they point into.
// All numbers little-endian.
class MappedWordIndex {
 public:
  using Builder = std::function<QHash<QString, QString>()>;

  // Maps `file` when it was made from `sources` as they are now; otherwise builds
  // the map, writes it there atomically and maps that. When the file cannot be
  // written or mapped (or is empty) the built map is kept in memory instead.
  static std::unique_ptr<MappedWordIndex> openOrBuild(const QString& file, const QStringList& sources,
                                                      const Builder& build);

  std::optional<QString> find(const QString& key) const;
  qsizetype size() const;
  bool isMapped() const { return data_ != nullptr; }

  // The sources' description as it is written into the file.
  static QByteArray describeSources(const QStringList& sources);

 private:
  MappedWordIndex() = default;
  bool map(const QString& path, const QByteArray& sourcesLine);

  QFile file_;
  const uchar* data_ = nullptr;
  qint64 length_ = 0;
  quint32 count_ = 0;
  const uchar* entries_ = nullptr;
  QHash<QString, QString> memory_;  // only when the file could not be used
};

}  // namespace gm
