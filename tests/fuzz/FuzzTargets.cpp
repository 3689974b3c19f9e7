#include "FuzzTargets.h"

#include "CacheTargets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/UserDefaults.h"
#include "records/JSONArrayFile.h"

namespace gm::fuzz {
namespace {

// Decoding (the whole input or nothing), then the saved form of what was decoded, which must decode to the same.
template <typename T>
bool dataFile(const QByteArray& bytes) {
  std::vector<T> list;
  std::string error;
  if (!decodeJSONArray(bytes, list, error)) return !error.empty();
  // JSON text holds no NUL byte: one means more than the document is in the file.
  if (bytes.contains('\0')) return false;
  const QByteArray saved = encodeJSONArray(list);
  std::vector<T> again;
  if (!decodeJSONArray(saved, again, error)) return false;
  if (!(again == list && encodeJSONArray(again) == saved)) return false;
  // A save that remembers its last text gives the same bytes, also after a removal.
  EncodedArray<T> remembered;
  if (remembered.encode(list) != saved) return false;
  if (!list.empty()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(list.size() / 2));
  return remembered.encode(list) == encodeJSONArray(list);
}

// The preferences file as the program opens it; what loaded must survive a write.
bool preferences(const QByteArray& bytes) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Glossmere.json"));
  QDir(dir.path()).removeRecursively();
  QDir().mkpath(dir.path());
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return false;
  }
  QVariantMap loaded;
  {
    UserDefaults defaults(path);
    for (const QString& key : {QStringLiteral("targetLanguage"), QStringLiteral("notificationIntervalHours"),
                               QStringLiteral("customHotkeyKeyCode"), QStringLiteral("shownLookupMilestones")}) {
      defaults.boolForKey(key);
      defaults.doubleForKey(key);
      defaults.integerForKey(key);
      defaults.stringForKey(key);
      defaults.integerListForKey(key);
    }
    if (!QFile::exists(path)) return true;  // moved aside as unreadable
    if (bytes.contains('\0')) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    std::string error;
    const auto document = parseJsonDocument(f.readAll(), error);
    if (!document || !document->is_object()) return bytes.trimmed().isEmpty();
    for (auto it = document->begin(); it != document->end(); ++it) {
      const QString key = QString::fromStdString(it.key());
      if (defaults.storedObject(key).isValid()) loaded.insert(key, defaults.storedObject(key));
    }
    defaults.setBool(QStringLiteral("fuzzWritten"), true);
  }
  UserDefaults reopened(path);
  for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
    if (reopened.storedObject(it.key()) != it.value()) return false;
  }
  return reopened.boolForKey(QStringLiteral("fuzzWritten"));
}

}  // namespace

const std::vector<Target>& targets() {
  static const std::vector<Target> all = [] {
    std::vector<Target> list = {
        {"review_deck", dataFile<ReviewCard>},
        {"confusion_log", dataFile<ConfusionLogEntry>},
        {"usage_events", dataFile<UsageEvent>},
        {"preferences", preferences},
    };
    for (Target& t : cacheTargets()) list.push_back(std::move(t));
    return list;
  }();
  return all;
}

const Target* findTarget(const QString& name) {
  for (const Target& t : targets()) {
    if (name == QLatin1String(t.name)) return &t;
  }
  return nullptr;
}

}  // namespace gm::fuzz
