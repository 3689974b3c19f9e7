#include <QFile>
#include <map>
#include <mutex>
#include <hunspell/hunspell.hxx>

#include "platform/language/SpellChecker.h"

namespace gm {
namespace {

// Hunspell file names for the program's language codes, preferred first.
QStringList dictionaryNames(const QString& code) {
  const QString base = code.section('-', 0, 0).section('_', 0, 0).toLower();
  if (base == u"en") return {"en_US", "en_GB"};
  if (base == u"fr") return {"fr_FR", "fr"};
  if (base == u"de") return {"de_DE", "de_AT", "de_CH"};
  if (base == u"it") return {"it_IT"};
  if (base == u"pt") return {"pt_BR", "pt_PT"};
  if (base == u"ru") return {"ru_RU"};
  if (base == u"es") return {"es_ES", "es_MX", "es"};
  if (base == u"ko") return {"ko_KR", "ko"};
  return {};
}

class HunspellSpellChecker final : public SpellChecker {
 public:
  explicit HunspellSpellChecker(QStringList folders) : folders_(std::move(folders)) {}

  bool hasDictionary(const QString& code) override {
    std::lock_guard lock(mutex_);
    return dictionary(code) != nullptr;
  }

  bool isCorrect(const QString& word, const QString& code) override {
    std::lock_guard lock(mutex_);
    Hunspell* h = dictionary(code);
    return h && !word.isEmpty() && h->spell(word.toStdString());
  }

  QStringList suggestions(const QString& word, const QString& code) override {
    std::lock_guard lock(mutex_);
    QStringList out;
    Hunspell* h = dictionary(code);
    if (!h || word.isEmpty()) return out;
    for (const std::string& s : h->suggest(word.toStdString())) out.append(QString::fromStdString(s));
    return out;
  }

  QStringList stems(const QString& word, const QString& code) override {
    std::lock_guard lock(mutex_);
    QStringList out;
    Hunspell* h = dictionary(code);
    if (!h || word.isEmpty()) return out;
    for (const std::string& s : h->stem(word.toStdString())) {
      const QString stem = QString::fromStdString(s);
      if (!out.contains(stem)) out.append(stem);
    }
    return out;
  }

 private:
  Hunspell* dictionary(const QString& code) {
    const QString key = code.section('-', 0, 0).toLower();
    auto it = loaded_.find(key);
    if (it != loaded_.end()) return it->second.get();
    std::unique_ptr<Hunspell> h;
    for (const QString& name : dictionaryNames(code)) {
      for (const QString& folder : folders_) {
        const QString aff = folder + "/" + name + ".aff";
        const QString dic = folder + "/" + name + ".dic";
        if (QFile::exists(aff) && QFile::exists(dic)) {
          // Debian's dictionaries are all UTF-8, so words pass through as UTF-8.
          h = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
          break;
        }
      }
      if (h) break;
    }
    Hunspell* raw = h.get();
    loaded_.emplace(key, std::move(h));
    return raw;
  }

  // The recogniser also reads dictionaries from the text-recognition worker.
  std::mutex mutex_;
  QStringList folders_;
  std::map<QString, std::unique_ptr<Hunspell>> loaded_;
};

}  // namespace

std::unique_ptr<SpellChecker> makeHunspellSpellChecker(const QStringList& folders) {
  return std::make_unique<HunspellSpellChecker>(folders);
}

QStringList hunspellDictionaryFolders() {
  return {"/usr/share/hunspell", "/usr/share/myspell/dicts", "/usr/share/myspell"};
}

SpellChecker& sharedSpellChecker() {
  static std::unique_ptr<SpellChecker> shared = makeHunspellSpellChecker(hunspellDictionaryFolders());
  return *shared;
}

}  // namespace gm
