#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "platform/language/TextBoundaries.h"

namespace gm {

enum class LexicalClass { Noun, Verb, Adjective, Adverb, Preposition, Conjunction, Pronoun, Determiner, Other };

// One word of a tagged text; punctuation and whitespace are not words.
struct TaggedWord {
  TextRange range;  // in the text that was tagged
  LexicalClass lexicalClass = LexicalClass::Other;
};

// The lexical class of each word of an English text, decided in context
// ("I book a flight": verb; "a good book": noun).
class LexicalTagger {
 public:
  virtual ~LexicalTagger() = default;
  // The words of the text in order. Resumes on the calling (main) thread; empty
  // when the tagger is unavailable or fails for this text.
  virtual QCoro::Task<QList<TaggedWord>> tagWords(const QString& text) = 0;
  // Pays the start-up cost now, without waiting for it, so the first request is quick.
  virtual void warmUp() {}
};

// The class of the first word that overlaps `range` of `text`, tagged in the
// context of the whole text; none when no word overlaps it or tagging failed.
QCoro::Task<std::optional<LexicalClass>> lexicalClassOfFirstWord(LexicalTagger& tagger, const QString& text,
                                                                 TextRange range);

// The process-wide tagger on Apertium's English analyser and HMM tagger; its
// pipeline starts on first use (or at warmUp()) and restarts after it dies.
// Main thread only.
LexicalTagger& sharedLexicalTagger();

// A tagger on the Apertium English data of the given folder, with its own pipeline.
// `timeoutMs` bounds the wait for one answer before the pipeline is restarted.
std::unique_ptr<LexicalTagger> makeApertiumLexicalTagger(
    const QString& dataFolder = QStringLiteral("/usr/share/apertium/apertium-eng-spa"), int timeoutMs = 3000);

// Apertium tag (the first of an analysis: "vblex", "n", ...) → lexical class.
LexicalClass lexicalClassForApertiumTag(const QString& tag);

}  // namespace gm
