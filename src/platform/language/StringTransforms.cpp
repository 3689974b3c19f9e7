/*
 * Turns Chinese text into pinyin, Latin text into hiragana, and Japanese text into tokens with
 * readings. The pinyin road splits the text into words, looks each Han word up in CC-CEDICT, falls
 * back on ICU for what the dictionary lacks, and copies the text between words unchanged. The ICU
 * transforms and the MeCab tokenizer are process-wide objects built on first use and guarded by
 * their own locks. When one cannot be built this is logged, and callers get nullopt or an empty
 * list.
 */
#include "platform/language/StringTransforms.h"

#include <QDir>
#include <QFile>
#include <memory>
#include <mecab.h>
#include <mutex>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include "platform/core/Log.h"
#include "platform/core/RuntimeLibrary.h"
#include "platform/language/Cedict.h"
#include "platform/language/TextBoundaries.h"

namespace gm {
namespace {

// Copies the text; the explicit length keeps NUL characters inside it.
icu::UnicodeString toIcu(const QString& s) {
  return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), static_cast<int32_t>(s.size()));
}

QString fromIcu(const icu::UnicodeString& u) {
  return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

// ICU transliterators are not safe for concurrent use; each is kept with its lock.
class Transform {
 public:
  explicit Transform(const char* id) {
    UErrorCode status = U_ZERO_ERROR;
    t_.reset(icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status));
    // A failed creation leaves the transform empty for the life of the object, and apply() then
    // answers nullopt.
    if (U_FAILURE(status)) t_.reset();
    if (!t_) logLine(QStringLiteral("[StringTransforms] ICU transform %1 is unavailable").arg(QString::fromLatin1(id)));
  }
  std::optional<QString> apply(const QString& text) {
    if (!t_) return std::nullopt;
    // The pointer is set only in the constructor, so it can be tested before the lock; the
    // transliteration itself needs it.
    std::lock_guard lock(mutex_);
    icu::UnicodeString u = toIcu(text);
    t_->transliterate(u);
    return fromIcu(u);
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<icu::Transliterator> t_;
};

// This transform and the two below are built on their first call. C++ makes other threads wait for
// that construction, so it happens once.
Transform& hanLatin() {
  static Transform t("Han-Latin");
  return t;
}
Transform& numericPinyinToMarks() {
  static Transform t("NumericPinyin-Latin");
  return t;
}
Transform& latinHiragana() {
  static Transform t("Latin-Hiragana");
  return t;
}

// Covers the main ideograph block, Extension A, the compatibility ideographs and the supplementary
// range. Kana and Hangul lie outside.
bool isHan(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x20000 && c <= 0x2FA1F) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

bool hasHan(const QString& s) {
  // Decoding to UCS-4 joins surrogate pairs; the ideographs from U+20000 up would not be
  // recognised as single UTF-16 units.
  for (char32_t c : s.toUcs4())
    if (isHan(c)) return true;
  return false;
}

// The reading of a dictionary entry: common words before proper nouns
// (银行 yin2 hang2 before the surname readings).
const CedictEntry* preferredEntry(const QList<const CedictEntry*>& entries) {
  for (const CedictEntry* e : entries)
    if (!e->pinyin.isEmpty() && e->pinyin.at(0).isLower()) return e;
  return entries.isEmpty() ? nullptr : entries.first();
}

// "lu:4 se4" → "lǜ sè"
std::optional<QString> markedPinyin(const QString& numbered) {
  // Lowering the case first also turns "U:" into "u:", so one replacement is enough. "Bei3 jing1"
  // ends as "běi jīng".
  QString s = numbered.toLower();
  s.replace(QStringLiteral("u:"), QStringLiteral("ü"));
  return numericPinyinToMarks().apply(s);
}

// Pinyin syllables of one word of Han characters: the whole word from the
// dictionary, else its longest known pieces, else ICU character by character.
std::optional<QString> pinyinOfWord(const QString& word, const Cedict* dict) {
  QStringList parts;
  int i = 0;
  while (i < word.size()) {
    const CedictEntry* entry = nullptr;
    int len = 0;
    if (dict) {
      // Tries the longest piece first. With four units left and a longest headword of three, it
      // tries 3, 2, then 1; on a match `len` keeps the matched length, by which the outer loop
      // advances.
      for (len = std::min<int>(word.size() - i, dict->longestHeadword()); len > 0; --len) {
        if ((entry = preferredEntry(dict->lookup(word.mid(i, len))))) break;
      }
    }
    if (entry) {
      const auto marked = markedPinyin(entry->pinyin);
      if (!marked) return std::nullopt;
      parts.append(*marked);
      i += len;
    } else {
      // A surrogate pair is passed to ICU whole, since half of one is not a character.
      const int n = word.at(i).isHighSurrogate() && i + 1 < word.size() ? 2 : 1;
      const auto latin = hanLatin().apply(word.mid(i, n));
      if (!latin) return std::nullopt;
      // Spaces around ICU's result are removed so that the join below puts a single space between
      // syllables.
      parts.append(latin->trimmed());
      i += n;
    }
  }
  return parts.join(u' ');
}

}  // namespace

// MeCab's C API, typed by its header.
struct JapaneseTokenizer::Library {
  // Functions after the first missing one stay null, so library.ok() must be checked before
  // calling through these pointers.
  explicit Library(const QString& file) : library(file) {
    // The first missing function ends the resolving; the library's error names it.
    static_cast<void>(GM_RESOLVE(library, *this, mecab_new2) && GM_RESOLVE(library, *this, mecab_sparse_tonode2) &&
                      GM_RESOLVE(library, *this, mecab_strerror) && GM_RESOLVE(library, *this, mecab_destroy));
  }
  RuntimeLibrary library;
  decltype(&::mecab_new2) mecab_new2 = nullptr;
  decltype(&::mecab_sparse_tonode2) mecab_sparse_tonode2 = nullptr;
  decltype(&::mecab_strerror) mecab_strerror = nullptr;
  decltype(&::mecab_destroy) mecab_destroy = nullptr;
};

JapaneseTokenizer::JapaneseTokenizer(const QString& libraryFile) : library_(std::make_unique<Library>(libraryFile)) {
  if (!library_->library.ok()) {
    logLine(QStringLiteral("[StringTransforms] MeCab is unavailable: %1").arg(library_->library.error()));
    return;
  }
  QByteArray args;
  for (const char* dir : {"/var/lib/mecab/dic/ipadic-utf8", "/usr/lib/x86_64-linux-gnu/mecab/dic/ipadic-utf8"}) {
    // The first folder that holds a sys.dic is used. With neither, no folder is named and MeCab
    // follows its own configuration.
    if (QFile::exists(QString::fromLatin1(dir) + "/sys.dic")) {
      args = QByteArray("-d ") + dir;
      break;
    }
  }
  tagger_ = library_->mecab_new2(args.constData());
  if (!tagger_) {
    // With no tagger to ask, a null argument makes MeCab report the error of the failed creation.
    logLine(QStringLiteral("[StringTransforms] MeCab is unavailable: %1")
                .arg(QString::fromUtf8(library_->mecab_strerror(nullptr))));
  }
}

JapaneseTokenizer::~JapaneseTokenizer() {
  // Must run in the destructor's body, while library_ still holds the function it calls.
  if (tagger_) library_->mecab_destroy(tagger_);
}

QList<JapaneseToken> JapaneseTokenizer::tokens(const QString& text) {
  QList<JapaneseToken> out;
  // The nodes belong to the tagger and are overwritten by its next parse, so the lock is held
  // until they have all been copied.
  std::lock_guard lock(mutex_);
  if (!tagger_) return out;
  // The nodes' surfaces point into this buffer, which therefore has to outlive the loop.
  const QByteArray utf8 = text.toUtf8();
  for (const mecab_node_t* n = library_->mecab_sparse_tonode2(tagger_, utf8.constData(), utf8.size()); n;
       n = n->next) {
    if (n->stat == MECAB_BOS_NODE || n->stat == MECAB_EOS_NODE) continue;
    JapaneseToken t;
    // The surface is not NUL-terminated, hence the length, which leaves out whitespace before the
    // token.
    t.text = QString::fromUtf8(n->surface, n->length);
    // Features: class, 3 subclasses, conjugation type and form, base form, reading, pronunciation.
    const QStringList features = QString::fromUtf8(n->feature).split(u',');
    // For 猫 the features are 名詞,一般,*,*,*,*,猫,ネコ,ネコ and index 7 gives ネコ. Unknown words have a
    // shorter list, so the size is tested first.
    if (features.size() > 7 && features[7] != u"*") t.transcription = features[7];
    // Set for words found in the dictionary; other tokens keep the default cost.
    if (n->stat == MECAB_NOR_NODE) t.cost = n->wcost;
    out.append(t);
  }
  return out;
}

namespace {
JapaneseTokenizer& sharedTokenizer() {
  static JapaneseTokenizer tokenizer(QStringLiteral(GLOSSMERE_MECAB_LIBRARY));
  return tokenizer;
}
}  // namespace

// Returns nullopt when an ICU transform that is needed is unavailable, and the text itself when it
// has no Han word.
std::optional<QString> mandarinToLatin(const QString& text) {
  // Held to the end: the shared dictionary may be let go meanwhile.
  const std::shared_ptr<const Cedict> held = Cedict::shared();
  const Cedict* dict = held.get();
  QString out;
  int at = 0;
  bool lastWasPinyin = false;
  for (const TextRange& r : wordRanges(text)) {
    const QString word = text.mid(r.start, r.length);
    // A word without Han is not copied here: `at` stays put, so the word becomes part of the next
    // `between` or of the tail.
    if (!hasHan(word)) continue;
    const QString between = text.mid(at, r.start - at);
    const auto pinyin = pinyinOfWord(word, dict);
    if (!pinyin) return std::nullopt;
    out += between;
    // If 北京银行 is split into 北京 and 银行, nothing lies between them and a space is added: "běi jīng
    // yín háng". If the text has a space there already, it is copied and not doubled.
    if (lastWasPinyin && between.isEmpty()) out += u' ';
    out += *pinyin;
    lastWasPinyin = true;
    at = r.end();
  }
  // A converted word ends past 0, so 0 means that none was converted.
  if (at == 0) return text;
  out += text.mid(at);
  return out;
}

// The two blocks run in parallel 0x60 apart: ァ (U+30A1) becomes ぁ (U+3041). The long vowel mark ー
// (U+30FC) is outside the range and stays.
QString katakanaToHiragana(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() >= 0x30A1 && c.unicode() <= 0x30F6) c = QChar(c.unicode() - 0x60);
  return out;
}

std::optional<QString> latinToHiragana(const QString& text) {
  const auto latin = latinHiragana().apply(text);
  if (!latin) return std::nullopt;
  return katakanaToHiragana(*latin);
}

QList<JapaneseToken> japaneseTokens(const QString& text) {
  // Returning early keeps an empty text from loading MeCab.
  if (text.isEmpty()) return {};
  return sharedTokenizer().tokens(text);
}

// The results are dropped on purpose: the calls build the shared objects, so that later requests
// find them ready. Other languages need nothing from here.
void prepareStringTransforms(const QString& languageCode) {
  if (languageCode.startsWith(u"zh")) {
    Cedict::shared();
    hanLatin();
    numericPinyinToMarks();
  } else if (languageCode == u"ja") {
    latinHiragana();
    sharedTokenizer();
  }
}

}  // namespace gm
