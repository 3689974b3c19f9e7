#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace gm {

class CacheFile;

// Random access to a dictzip file (gzip whose "RA" extra field lists independently
// compressed chunks), memory-mapped. Damaged files fail with a description, never crash.
//
// Inflating chunks is most of what a word's first look-up costs, so the file can be
// kept decompressed in a cache file (a CacheFile, magic "GMDICT2\n", content: the
// uncompressed bytes), made once and used at later starts; it is made again when the
// dictzip file's size or modification time changed or the copy is damaged. Entries are
// read from the copy with pread, not through a map: a few scattered kilobytes per word
// of a file of up to 100 MB, whose touched pages a map would add to the process. Its
// blocks are checked against their sums as they are first read (checking 100 MB at
// open would cost the first look-up tens of milliseconds); a block that does not
// match ends the copy's use: the chunks are read instead and the copy is deleted, to
// be made again at the next open.
class DictzipFile {
 public:
  // With a plainCopy path, reads from that decompressed copy, making it when needed;
  // when the copy cannot be made (a damaged chunk, an unwritable folder: logged), reads
  // the chunks as without one.
  static std::unique_ptr<DictzipFile> open(const QString& path, QString* error, const QString& plainCopy = {});
  ~DictzipFile();
  // The uncompressed bytes [offset, offset + length); nullopt (and *error) when damaged.
  std::optional<QByteArray> read(quint64 offset, quint64 length, QString* error) const;
  quint64 uncompressedSize() const { return static_cast<quint64>(chunkLength_) * chunkEnds_.size(); }
  bool readsPlainCopy() const { return plainFile_ != nullptr; }

 private:
  DictzipFile() = default;
  void keepPlainCopy(const QString& path);
  // Appends every chunk inflated; false when one is damaged or the whole does not match
  // the gzip trailer.
  bool inflateAll(QByteArray& out) const;
  // Chunk `index` inflated at least up to byte `needed` (all of it when it is shorter).
  const QByteArray* chunk(size_t index, quint64 needed, QString* error) const;
  // Inflates chunk `index` into out[0, capacity): how many bytes came, whether the
  // chunk's stream ended, and whether they are sound (only the last chunk may come
  // short). nullopt when zlib cannot start.
  struct InflateResult {
    qsizetype produced;
    bool ended;
    bool sound;
  };
  std::optional<InflateResult> inflateChunk(size_t index, char* out, qsizetype capacity) const;

  QString path_;
  QFile file_;
  const uchar* data_ = nullptr;
  qint64 size_ = 0;
  quint32 chunkLength_ = 0;
  quint64 dataStart_ = 0;
  std::vector<quint64> chunkEnds_;  // end offset of each compressed chunk in the file
  // The last few inflated chunks, or their beginnings: neighbouring entries share
  // chunks, and inflating stops at the entry read.
  struct Inflated {
    size_t index;
    QByteArray bytes;
    bool whole;  // the chunk's end was reached
  };
  mutable std::vector<Inflated> cache_;
  mutable std::unique_ptr<CacheFile> plainFile_;  // the decompressed bytes, when kept and sound
  quint64 plainSize_ = 0;
};

// A dictd .index (headword TAB base64 offset TAB base64 length, sorted bytewise),
// searched by binary search over a memory map.
class DictdIndex {
 public:
  struct Entry {
    quint64 offset = 0;
    quint64 length = 0;
  };
  static std::unique_ptr<DictdIndex> open(const QString& path, QString* error);
  // Entries whose headword is exactly key (already lower-cased UTF-8), in file order.
  QList<Entry> find(const QByteArray& key) const;
  // Every line in file order; dictd's own "00database…" entries included.
  void forEach(const std::function<void(const QByteArray& headword, Entry entry)>& visit) const;

 private:
  DictdIndex() = default;
  QFile file_;
  const char* data_ = nullptr;
  qint64 size_ = 0;
};

// dictd's base64 number ("vXI" → offset); nullopt on a foreign character.
std::optional<quint64> decodeDictdNumber(QByteArrayView digits);

// Whether a label or remark ("[ugs.]", "_разг.", "(archaic)") names a register: a
// style, period or region of speech rather than the neutral word.
bool isRegisterLabel(QString label);

// How a dictionary writes its entry bodies.
enum class DictdStyle {
  freedict,  // "house /haus/ <n>\n1. maison, …"
  ding,      // "Haus\n {n}\n   house; home"
  mueller,   // "house\n   1. _n. [haʊs]\n      1) дом; жилище"
};

// One sense of an entry: its items with pronunciation, grammar tags, remarks,
// argument placeholders ("etw.", "sth.") and examples removed.
struct DictdSense {
  QStringList items;
  // A label or note marks the sense: a subject field ([zool.], Note: carpentry) or a
  // register ([ugs.], _разг.).
  bool tagged = false;
  // Per item: it carries a register label of its own ("cocoa pan [coll.]"); the
  // sense's leading register label counts for every item.
  QList<bool> restricted;
  // Quoted usage examples given with the sense: dictionaries illustrate the senses
  // people use.
  int examples = 0;
  // Three or more items in alphabetical order (as FreeDict often lists them): their
  // order says nothing about which is the usual word.
  bool alphabetical = false;
  bool isRestricted(qsizetype item) const { return restricted.value(item); }
};

// An entry body taken apart.
struct DictdEntry {
  QString headword;  // as the body writes it ("Haus"), without pronunciation or tags
  QString pronunciation;  // the first /…/ of the headword line, without the slashes
  bool phrase = false;  // the entry is for a longer phrase that starts with the headword
  QList<DictdSense> senses;
  // "color … = colour": the headword whose entry holds the senses; empty otherwise.
  QString reference;
  // The first item of the first sense: the short gloss; empty when there is none.
  QString gloss() const;
};

DictdEntry parseDictdEntry(const QString& body, DictdStyle style);

// A dictionary: index plus dictzip data.
class DictdDictionary {
 public:
  // Opens name.index and name.dict.dz in folder; nullptr (and *error) when unreadable.
  // plainCopy: where the data is kept decompressed (see DictzipFile); empty: nowhere.
  static std::unique_ptr<DictdDictionary> open(const QString& folder, const QString& name, DictdStyle style,
                                               QString* error, const QString& plainCopy = {});
  QString name() const { return name_; }
  DictdStyle style() const { return style_; }
  // The index and data files it reads.
  QStringList files() const { return files_; }
  // The entries of a word (looked up lower-cased), parsed, in file order. Entries
  // that are the remnant of a longer phrase (FreeDict lists "good day" under "good",
  // pronounced /guddei/ beside its own /gud/) are marked as phrases. Parsed entries
  // are cached, so a word looked up again costs no decompression or parsing.
  QList<DictdEntry> lookup(const QString& word) const;
  // Visits every entry's headword (as indexed) and parsed body, skipping entries in damaged chunks.
  void forEachEntry(const std::function<void(const QString& headword, const DictdEntry& entry)>& visit) const;

 private:
  DictdDictionary() = default;
  QString name_;
  QStringList files_;
  DictdStyle style_ = DictdStyle::freedict;
  std::unique_ptr<DictdIndex> index_;
  std::unique_ptr<DictzipFile> data_;
  mutable QMutex cacheMutex_;
  mutable QHash<QByteArray, QList<DictdEntry>> cache_;
};

// Marks the entries of one headword that another's pronunciation shows to be the
// remnant of a longer phrase: /guddei/ extends /gud/.
void markPhraseRemnants(QList<DictdEntry>& entries);

}  // namespace gm
