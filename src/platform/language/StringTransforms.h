#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

struct mecab_t;

namespace gm {

// Chinese and Japanese readings: the string transforms and the Japanese word
// tokenizer the reading aid stands on. All functions are thread-safe; the
// dictionaries they use load on first use (warm them up with
// prepareStringTransforms(code) off the press path).

// Mandarin → pinyin with tone marks, syllables separated by spaces
// ("我去银行" → "wǒ qù yín háng"). Words come from ICU's word break and are read
// from CC-CEDICT, so polyphones read as in the word (银行 → yín háng); what the
// dictionary lacks is read character by character by ICU "Han-Latin". Other text
// passes through. None when no transform is available.
std::optional<QString> mandarinToLatin(const QString& text);

// Latin letters → hiragana (ICU "Latin-Hiragana"), and katakana → hiragana by
// shifting U+30A1…U+30F6 (so the long-vowel mark ー is kept, unlike ICU's
// "Katakana-Hiragana"). Other text passes through. None when ICU has no transform.
std::optional<QString> latinToHiragana(const QString& text);

// Katakana U+30A1…U+30F6 shifted to hiragana; everything else unchanged.
QString katakanaToHiragana(const QString& text);

// One word of Japanese text by MeCab with the IPA dictionary.
struct JapaneseToken {
  QString text;
  // The word's transcription: its katakana reading ("銀行" → "ギンコウ"); empty when
  // the dictionary does not know the word.
  QString transcription;
  // The dictionary's cost of the word: lower for more frequent words; 0 when unknown.
  int cost = 0;
};

// The words of a Japanese text in order; empty when MeCab is unavailable. Uses
// the process's tokenizer on the system's MeCab (GLOSSMERE_MECAB_LIBRARY), which
// is opened on first use.
QList<JapaneseToken> japaneseTokens(const QString& text);

// MeCab with the IPA dictionary, on the MeCab library in `libraryFile` opened at
// run time. A library that cannot be opened, lacks a function or finds no
// dictionary leaves it unavailable (one log line says why): no tokens.
class JapaneseTokenizer {
 public:
  explicit JapaneseTokenizer(const QString& libraryFile);
  ~JapaneseTokenizer();
  JapaneseTokenizer(const JapaneseTokenizer&) = delete;
  JapaneseTokenizer& operator=(const JapaneseTokenizer&) = delete;

  bool available() const { return tagger_ != nullptr; }
  QList<JapaneseToken> tokens(const QString& text);

 private:
  struct Library;
  std::unique_ptr<Library> library_;
  std::mutex mutex_;
  mecab_t* tagger_ = nullptr;
};

// Loads the dictionaries and transforms the readings of this learning language
// ("zh-Hans", "ja") need now. May run on a worker thread.
void prepareStringTransforms(const QString& languageCode);

}  // namespace gm
