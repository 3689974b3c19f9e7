#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace gm {

// A language as callers name it: an identifier such as "en", "ru" or "zh-Hans".
class LocaleLanguage {
 public:
  LocaleLanguage() = default;
  explicit LocaleLanguage(const QString& identifier);
  QString identifier() const { return identifier_; }
  // The lower-case language part ("zh" for "zh-Hans"); empty when there is none.
  QString languageCode() const { return languageCode_; }
  // The script part ("Hans"), empty when absent.
  QString script() const { return script_; }

 private:
  QString identifier_;
  QString languageCode_;
  QString script_;
};

// A failed availability query, session, preparation or translation. The description
// is meant for people (the setup guide shows it under "Download failed").
class TranslationError : public std::runtime_error {
 public:
  explicit TranslationError(const QString& description);
  QString description() const { return description_; }

 private:
  QString description_;
};

// The description of any error a translation call throws.
QString errorDescription(const std::exception& error);

// Whether a pair can translate: its data is installed, can be installed, or does not exist.
enum class LanguageAvailabilityStatus { installed, supported, unsupported };
QString describe(LanguageAvailabilityStatus status);

// One language pair, ready to translate. Used on the main thread only.
class TranslationSession {
 public:
  virtual ~TranslationSession() = default;
  // Installs what the pair still lacks; returns at once when it is all there. Throws
  // TranslationError when the data cannot be had.
  virtual QCoro::Task<void> prepareTranslation() = 0;
  // The translation of text; throws TranslationError when nothing can translate it.
  virtual QCoro::Task<QString> translate(QString text) = 0;
  // A sentence is about to be translated: start what translating it needs. Returns at once.
  virtual void prepareSentences() {}
};

// The platform's translator: availability per pair, sessions, preparation, translation.
class TranslationEngine {
 public:
  virtual ~TranslationEngine() = default;
  virtual QCoro::Task<LanguageAvailabilityStatus> status(LocaleLanguage source, LocaleLanguage target) = 0;
  // A new session for the pair; its data loads off the event loop and the task resumes
  // on the main thread. Throws TranslationError when no session can be made.
  virtual QCoro::Task<std::shared_ptr<TranslationSession>> makeSession(LocaleLanguage source,
                                                                       LocaleLanguage target) = 0;
};

// Where the engine finds its data (tests point it at their own folders).
struct TranslationDataPaths {
  QString dictdFolder = QStringLiteral("/usr/share/dictd");
  QString apertiumModesFolder = QStringLiteral("/usr/share/apertium/modes");
  // CC-CEDICT candidates, first readable wins; empty means the process-wide dictionary.
  QStringList cedictFiles;
  // Hunspell folders for the stem fallback; empty means the system's.
  QStringList hunspellFolders;
  // How common a candidate gloss is: SCOWL's size-graded English lists (scowl), or
  // failing those its small lists (wamerican-small, wbritish-small), and jieba's Chinese
  // word frequencies (python3-jieba).
  QString englishGradedLists = QStringLiteral("/usr/share/dict/scowl");
  QStringList englishWordLists{QStringLiteral("/usr/share/dict/american-english-small"),
                               QStringLiteral("/usr/share/dict/british-english-small")};
  QString chineseWordFrequencies = QStringLiteral("/usr/lib/python3/dist-packages/jieba/dict.txt");
};

// The Linux engine: dictd dictionaries and CC-CEDICT for words, Apertium for sentences,
// PackageKit's session interface for installing a pair's data.
std::shared_ptr<TranslationEngine> makeLinuxTranslationEngine(TranslationDataPaths paths = {});

}  // namespace gm
