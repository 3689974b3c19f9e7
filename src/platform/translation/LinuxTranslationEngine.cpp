#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QtConcurrent>
#include <algorithm>

#include <qcoro/qcorofuture.h>

#include "platform/core/FreedMemory.h"
#include "platform/language/Cedict.h"
#include "platform/language/SpellChecker.h"
#include "platform/translation/ApertiumPipeline.h"
#include "platform/translation/LanguagePairs.h"
#include "platform/translation/PackageKitInstaller.h"
#include "platform/translation/TranslationEngine.h"
#include "platform/translation/WordCommonness.h"
#include "platform/translation/WordGlossary.h"

namespace gm {
namespace {

// What a session loads off the event loop.
struct PairData {
  std::shared_ptr<WordGlossary> glossary;
  QList<std::pair<QString, QList<QStringList>>> modes;  // mode name → its programs
  QStringList problems;
};

PairData loadPairData(const LanguagePair& pair, const TranslationDataPaths& paths) {
  PairData data;
  WordGlossary::Sources sources;
  sources.sourceCode = pair.source;
  sources.targetCode = pair.target;
  // Derived files (decompressed and inverted dictionaries) are kept under the cache
  // folder and reused at later starts. The folder's hash keeps apart the same
  // dictionaries installed in different places.
  const QByteArray folder = QCryptographicHash::hash(
      QFile::encodeName(QFileInfo(paths.dictdFolder).absoluteFilePath()), QCryptographicHash::Sha1);
  auto cacheFile = [&](const QString& stem, const QString& extension) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Glossmere/") +
           stem + u'-' + QString::fromLatin1(folder.toHex().left(12)) + extension;
  };
  auto open = [&](const QList<PairComponent>& list, std::vector<std::shared_ptr<DictdDictionary>>& into) {
    for (const PairComponent& c : list) {
      if (!componentPresent(c, paths)) continue;
      QString error;
      if (auto d = DictdDictionary::open(paths.dictdFolder, c.name, c.style, &error,
                                         cacheFile(c.name, QStringLiteral(".dict")))) {
        into.push_back(std::move(d));
      } else {
        data.problems.append(error);
      }
    }
  };
  open(pair.forward, sources.forward);
  open(pair.reverse, sources.reverse);
  open(pair.opposite, sources.opposite);
  if (!sources.reverse.empty()) {
    QStringList names;
    for (const auto& d : sources.reverse) names.append(d->name());
    sources.invertedIndexFile = cacheFile(names.join(u'+'), QStringLiteral(".inverted"));
  }
  if (pair.target == u"en") {
    const QByteArray lists = QCryptographicHash::hash(QFile::encodeName(paths.englishGradedLists),
                                                      QCryptographicHash::Sha1);
    sources.commonness = WordCommonness::english(
        paths.englishWordLists, paths.englishGradedLists,
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Glossmere/english-") +
            QString::fromLatin1(lists.toHex().left(12)) + QStringLiteral(".grades"));
  } else if (pair.target == u"zh") {
    sources.commonness = WordCommonness::chinese(paths.chineseWordFrequencies);
  } else if (pair.target == u"ja") {
    sources.commonness = WordCommonness::japanese();
  }
  // Held by the glossary for its life (the shared dictionary is otherwise let go when unused).
  std::shared_ptr<const Cedict> cedict;
  if (pair.cedict) {
    const QString file = cedictFile(paths);
    if (paths.cedictFiles.isEmpty() || Cedict::searchPaths().contains(file)) {
      if (!file.isEmpty()) cedict = Cedict::shared();
    } else {
      // A dictionary of a test's own: kept for the life of the process.
      static QHash<QString, std::shared_ptr<const Cedict>> own;
      static QMutex mutex;
      QMutexLocker lock(&mutex);
      if (!own.contains(file)) own.insert(file, std::shared_ptr<const Cedict>(Cedict::load(file)));
      cedict = own.value(file);
    }
    sources.cedict = cedict.get();
    sources.traditionalChinese = pair.traditionalChinese;
  }
  // The system's dictionaries are the process's shared checker (the recogniser loads
  // English and the learning language there anyway); a test's folders get their own.
  std::shared_ptr<SpellChecker> stems =
      paths.hunspellFolders.isEmpty() ? std::shared_ptr<SpellChecker>(std::shared_ptr<void>(), &sharedSpellChecker())
                                      : std::shared_ptr<SpellChecker>(makeHunspellSpellChecker(paths.hunspellFolders));
  if (stems->hasDictionary(pair.source)) sources.stems = stems;  // loads it here, off the event loop
  // Only the forward dictionaries' candidates are spell-checked (ru → en has none).
  if (!sources.forward.empty() && stems->hasDictionary(pair.target)) sources.spelling = stems;
  data.glossary = std::shared_ptr<WordGlossary>(new WordGlossary(std::move(sources)),
                                               [cedict](WordGlossary* g) { delete g; });

  QList<PairComponent> needed = pair.modes + pair.programs;
  const bool haveAll = std::all_of(needed.begin(), needed.end(),
                                   [&](const PairComponent& c) { return componentPresent(c, paths); });
  if (haveAll && !pair.modes.isEmpty() &&
      componentPresent({PairComponent::Kind::apertiumProgram, QStringLiteral("apertium-wblank-mode"), {}, {}}, paths)) {
    for (const PairComponent& c : pair.modes) {
      QString error;
      QList<QStringList> commands =
          ApertiumPipeline::commandsForMode(paths.apertiumModesFolder + u'/' + c.name + QStringLiteral(".mode"), &error);
      if (commands.isEmpty()) {
        data.problems.append(error);
        data.modes.clear();
        break;
      }
      data.modes.append({c.name, commands});
    }
  }
  // Reading and inverting the dictionaries freed far more than the session keeps.
  returnFreedMemorySoon();
  return data;
}

// (Coroutines here keep to plain locals: g++ 12 mishandles const copies in their frames.)
QFuture<PairData> loadPairDataAsync(const LanguagePair& pair, const TranslationDataPaths& paths) {
  return QtConcurrent::run([pair, paths] { return loadPairData(pair, paths); });
}

// Sentences come with new words (their example) and passages only, and a stopped
// translator restarts in about 60 ms, well within the example's 0.3 s pause: its
// programs (tens of MB each) are let go soon after the last sentence.
constexpr int kSentenceIdleStopMs = 1000;

bool isOneWord(const QString& text) {
  return std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// The programs of one direction's Apertium modes, chained through Spanish where needed.
struct SentenceTranslator {
  std::vector<std::unique_ptr<ApertiumPipeline>> stages;
};

class LinuxTranslationSession final : public TranslationSession {
 public:
  LinuxTranslationSession(LanguagePair pair, TranslationDataPaths paths, PairData data)
      : pair_(std::move(pair)), paths_(std::move(paths)) {
    install(std::move(data));
  }

  QCoro::Task<void> prepareTranslation() override {
    QList<PairComponent> missing = missingComponents(pair_, paths_);
    if (missing.isEmpty()) co_return;
    QStringList packages, unpackaged;
    for (const PairComponent& c : missing) {
      if (c.package.isEmpty()) {
        unpackaged.append(c.name);
      } else if (!packages.contains(c.package)) {
        packages.append(c.package);
      }
    }
    if (!unpackaged.isEmpty()) throw TranslationError(unpackagedDescription(unpackaged));
    co_await installPackagesWithPackageKit(packages);
    QList<PairComponent> still = missingComponents(pair_, paths_);
    if (!still.isEmpty()) {
      QStringList names;
      for (const PairComponent& c : still) names.append(c.name);
      throw TranslationError(QStringLiteral("The language data is still missing after installing %1: %2.")
                                 .arg(packages.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))));
    }
    QFuture<PairData> loading = loadPairDataAsync(pair_, paths_);
    PairData data = co_await loading;
    install(std::move(data));
  }

  QCoro::Task<QString> translate(QString text) override {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) co_return QString();
    // Keep what this call uses alive across a reload by a concurrent preparation.
    std::shared_ptr<WordGlossary> glossary = glossary_;
    std::shared_ptr<SentenceTranslator> sentences = sentences_;
    bool oneWord = isOneWord(trimmed);
    if (oneWord && glossary) {
      if (auto gloss = glossary->translate(trimmed)) co_return *gloss;
    }
    if (!sentences) {
      if (oneWord) throw TranslationError(notFoundDescription(trimmed));
      throw TranslationError(
          QStringLiteral("Sentence translation from %1 to %2 is not available: Debian has no Apertium translator "
                         "for this pair, so only single words can be translated.")
              .arg(languageName(pair_.source), languageName(pair_.target)));
    }
    ApertiumOutput out{trimmed, false};
    // Started here when nothing asked for them earlier; they stop again when unused.
    bool unknown = false;
    for (const auto& stage : sentences->stages) {
      out = co_await stage->translate(out.text);
      unknown = unknown || out.hadUnknownWords;
    }
    if (oneWord && (unknown || out.text.isEmpty())) throw TranslationError(notFoundDescription(trimmed));
    co_return out.text;
  }

  void prepareSentences() override {
    if (std::shared_ptr<SentenceTranslator> s = sentences_)
      for (const auto& stage : s->stages) stage->start();
  }

 private:
  void install(PairData data) {
    glossary_ = data.glossary && data.glossary->hasData() ? data.glossary : nullptr;
    sentences_.reset();
    if (!data.modes.isEmpty()) {
      auto s = std::make_shared<SentenceTranslator>();
      for (auto& [name, commands] : data.modes) {
        // Started when a sentence is to be translated, stopped again when unused.
        s->stages.push_back(std::make_unique<ApertiumPipeline>(name, commands, nullptr, kSentenceIdleStopMs));
      }
      sentences_ = std::move(s);
    }
  }

  QString notFoundDescription(const QString& word) const {
    return QStringLiteral("“%1” is not in the %2–%3 dictionaries.")
        .arg(word, languageName(pair_.source), languageName(pair_.target));
  }

  QString unpackagedDescription(const QStringList& names) const {
    if (names.contains(QStringLiteral("CC-CEDICT")))
      return QStringLiteral("The Chinese dictionary CC-CEDICT is not installed and Debian has no package for it. "
                            "Run scripts/bootstrap.sh to install it.");
    return QStringLiteral("Missing language data with no package to install: %1.").arg(names.join(QStringLiteral(", ")));
  }

  LanguagePair pair_;
  TranslationDataPaths paths_;
  std::shared_ptr<WordGlossary> glossary_;
  std::shared_ptr<SentenceTranslator> sentences_;
};

// A pair with no data anywhere: it can be asked for but never prepared.
class UnsupportedSession final : public TranslationSession {
 public:
  UnsupportedSession(QString source, QString target) : source_(std::move(source)), target_(std::move(target)) {}
  QCoro::Task<void> prepareTranslation() override {
    throw TranslationError(description());
    co_return;
  }
  QCoro::Task<QString> translate(QString) override {
    throw TranslationError(description());
    co_return QString();
  }

 private:
  QString description() const {
    return QStringLiteral("On-device translation from %1 to %2 is not available: Debian has no dictionary or "
                          "translator for this pair.")
        .arg(languageName(source_), languageName(target_));
  }
  QString source_, target_;
};

QCoro::Task<std::shared_ptr<TranslationSession>> unsupportedSession(QString source, QString target) {
  co_return std::make_shared<UnsupportedSession>(source, target);
}

QCoro::Task<std::shared_ptr<TranslationSession>> loadedSession(LanguagePair pair, TranslationDataPaths paths) {
  QFuture<PairData> loading = loadPairDataAsync(pair, paths);
  PairData data = co_await loading;
  co_return std::make_shared<LinuxTranslationSession>(pair, paths, std::move(data));
}

class LinuxTranslationEngine final : public TranslationEngine {
 public:
  explicit LinuxTranslationEngine(TranslationDataPaths paths) : paths_(std::move(paths)) {}

  QCoro::Task<LanguageAvailabilityStatus> status(LocaleLanguage source, LocaleLanguage target) override {
    std::optional<LanguagePair> pair = languagePair(source.languageCode(), target.languageCode());
    if (!pair) co_return LanguageAvailabilityStatus::unsupported;
    QList<PairComponent> missing = missingComponents(*pair, paths_);
    if (missing.isEmpty()) co_return LanguageAvailabilityStatus::installed;
    for (const PairComponent& c : missing) {
      if (c.package.isEmpty()) co_return LanguageAvailabilityStatus::unsupported;
    }
    co_return LanguageAvailabilityStatus::supported;
  }

  QCoro::Task<std::shared_ptr<TranslationSession>> makeSession(LocaleLanguage source, LocaleLanguage target) override {
    std::optional<LanguagePair> pair = languagePair(source.languageCode(), target.languageCode());
    if (!pair) return unsupportedSession(source.languageCode(), target.languageCode());
    pair->traditionalChinese = target.languageCode() == u"zh" && target.script() == u"Hant";
    return loadedSession(*pair, paths_);
  }

 private:
  TranslationDataPaths paths_;
};

}  // namespace

std::shared_ptr<TranslationEngine> makeLinuxTranslationEngine(TranslationDataPaths paths) {
  return std::make_shared<LinuxTranslationEngine>(std::move(paths));
}

}  // namespace gm
