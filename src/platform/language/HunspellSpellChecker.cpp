#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <type_traits>
#include <hunspell/hunspell.hxx>

#include "platform/core/FreedMemory.h"
#include "platform/language/SpellChecker.h"

namespace gm {
namespace {

// Hunspell file names for the program's language codes, preferred first.
QStringList dictionaryNames(const QString& code) {
  // Only the language part counts: "pt-BR" and "pt_PT" both become "pt" and so get the same list,
  // pt_BR first.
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

class HunspellChecker final : public HunspellSpellChecker {
 public:
  HunspellChecker(QStringList folders, int releaseAfterMs) : state_(std::make_shared<State>()) {
    state_->folders = std::move(folders);
    state_->releaseAfterMs = releaseAfterMs;
    state_->clock.start();
  }

  bool hasDictionary(const QString& code) override {
    return use(code, [](Hunspell* h) { return h != nullptr; });
  }

  bool isCorrect(const QString& word, const QString& code) override {
    return use(code, [&](Hunspell* h) { return h && !word.isEmpty() && h->spell(word.toStdString()); });
  }

  QStringList suggestions(const QString& word, const QString& code) override {
    return use(code, [&](Hunspell* h) {
      QStringList out;
      if (!h || word.isEmpty()) return out;
      for (const std::string& s : h->suggest(word.toStdString())) out.append(QString::fromStdString(s));
      return out;
    });
  }

  QStringList stems(const QString& word, const QString& code) override {
    return use(code, [&](Hunspell* h) {
      QStringList out;
      if (!h || word.isEmpty()) return out;
      for (const std::string& s : h->stem(word.toStdString())) {
        const QString stem = QString::fromStdString(s);
        if (!out.contains(stem)) out.append(stem);
      }
      return out;
    });
  }

  void setResidentLanguages(const QStringList& codes) override {
    std::lock_guard lock(state_->mutex);
    state_->resident.clear();
    for (const QString& c : codes) state_->resident.insert(keyOf(c));
    state_->releasing = true;
    // Dictionaries loaded before this call need a timer too. A sweep already pending is enough,
    // since it reads the new resident set when it runs.
    if (!state_->sweepScheduled) schedule(state_, state_->releaseAfterMs);
  }

  QStringList loadedLanguages() override {
    std::lock_guard lock(state_->mutex);
    QStringList out;
    for (const auto& [key, d] : state_->loaded)
      if (d->present) out.append(key);
    return out;
  }

 private:
  // One language's dictionary. Its own mutex is held while it loads and while it is
  // used (Hunspell is not thread-safe), so a dictionary is never released under a
  // caller and a use of one language never waits for another's load.
  struct Dictionary {
    std::mutex mutex;
    bool loaded = false;
    std::unique_ptr<Hunspell> hunspell;  // null once loaded: none installed (remembered, cheap)
    std::atomic<bool> present = false;   // hunspell is set; read without the mutex
    qint64 lastUse = 0;                  // under the state's mutex
  };
  // Shared with the release timer, which may fire after the checker is gone.
  struct State {
    // Guards the table and the release bookkeeping only; never held while a
    // dictionary loads or is used.
    std::mutex mutex;
    QStringList folders;
    int releaseAfterMs = 0;
    QElapsedTimer clock;
    std::map<QString, std::shared_ptr<Dictionary>> loaded;
    std::set<QString> resident;
    bool releasing = false;  // resident languages have been named
    // Keeps at most one sweep pending; set by schedule(), cleared when the sweep starts.
    bool sweepScheduled = false;
  };

  // Must cut a code the same way as dictionaryNames(), so that codes sharing a key also share
  // their files.
  static QString keyOf(const QString& code) { return code.section('-', 0, 0).section('_', 0, 0).toLower(); }

  // Runs a sweep on the application's thread after the delay. Called with the mutex held.
  static void schedule(const std::shared_ptr<State>& state, qint64 delayMs) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application no timer can run. The flag stays false, so a later use tries again.
    if (!app) return;
    state->sweepScheduled = true;
    std::weak_ptr<State> weak = state;
    // Queries may come from a worker thread without an event loop, so the timer is created on the
    // application's thread.
    QMetaObject::invokeMethod(
        app,
        [weak, delayMs] {
          QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(delayMs, 0)), QCoreApplication::instance(),
                             [weak] {
                               if (auto s = weak.lock()) sweep(*s, s);
                             });
        },
        Qt::QueuedConnection);
  }

  static void sweep(State& state, const std::shared_ptr<State>& self) {
    bool released = false;
    {
      std::lock_guard lock(state.mutex);
      state.sweepScheduled = false;
      const qint64 now = state.clock.elapsed();
      qint64 next = -1;  // the soonest a remaining dictionary falls due
      for (auto it = state.loaded.begin(); it != state.loaded.end();) {
        Dictionary& d = *it->second;
        if (state.resident.contains(it->first)) {
          ++it;
          continue;
        }
        const qint64 due = d.lastUse + state.releaseAfterMs;
        // One loading or in use now is looked at again later.
        std::unique_lock use(d.mutex, std::try_to_lock);
        const bool inUse = !use.owns_lock();
        if (due <= now && !inUse) {
          released = released || d.hunspell;
          d.hunspell.reset();
          d.present = false;
          use.unlock();
          it = state.loaded.erase(it);
          continue;
        }
        if (d.present || inUse) {
          const qint64 at = due > now ? due : now + std::max(state.releaseAfterMs, 1);
          if (next < 0 || at < next) next = at;
        }
        ++it;
      }
      if (next >= 0) schedule(self, next - now);
    }
    if (released) returnFreedMemorySoon();
  }

  // Calls f with the language's dictionary (loading it first when needed; null when
  // none is installed), holding only that dictionary's mutex meanwhile.
  template <class F>
  std::invoke_result_t<F, Hunspell*> use(const QString& code, F f) {
    State& state = *state_;
    const QString key = keyOf(code);
    std::shared_ptr<Dictionary> d;
    {
      std::lock_guard lock(state.mutex);
      std::shared_ptr<Dictionary>& slot = state.loaded[key];
      if (!slot) slot = std::make_shared<Dictionary>();
      d = slot;
      d->lastUse = state.clock.elapsed();
      if (state.releasing && !state.sweepScheduled && !state.resident.contains(key))
        schedule(state_, state.releaseAfterMs);
    }
    std::lock_guard lock(d->mutex);
    if (!d->loaded) {
      d->hunspell = load(code);
      d->loaded = true;
      d->present = d->hunspell != nullptr;
    }
    return f(d->hunspell.get());
  }

  // Each name is tried in every folder before the next name, so en_US in the last folder wins over
  // en_GB in the first. Both the .aff and the .dic file must exist.
  std::unique_ptr<Hunspell> load(const QString& code) const {
    for (const QString& name : dictionaryNames(code)) {
      for (const QString& folder : state_->folders) {
        const QString aff = folder + "/" + name + ".aff";
        const QString dic = folder + "/" + name + ".dic";
        if (QFile::exists(aff) && QFile::exists(dic)) {
          // Debian's dictionaries are all UTF-8, so words pass through as UTF-8.
          return std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
        }
      }
    }
    return nullptr;
  }

  std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<HunspellSpellChecker> makeHunspellSpellChecker(const QStringList& folders, int releaseAfterMs) {
  return std::make_unique<HunspellChecker>(folders, releaseAfterMs);
}

QStringList hunspellDictionaryFolders() {
  return {"/usr/share/hunspell", "/usr/share/myspell/dicts", "/usr/share/myspell"};
}

namespace {
// Built on the first call. Both functions below go through it, so the resident languages apply to
// the same checker that callers query.
HunspellSpellChecker& sharedHunspell() {
  static std::unique_ptr<HunspellSpellChecker> shared = makeHunspellSpellChecker(hunspellDictionaryFolders());
  return *shared;
}
}  // namespace

SpellChecker& sharedSpellChecker() { return sharedHunspell(); }

void setResidentSpellingLanguages(const QStringList& codes) { sharedHunspell().setResidentLanguages(codes); }

}  // namespace gm
