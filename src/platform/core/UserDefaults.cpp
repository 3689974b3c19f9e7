/*
 * Keeps settings in memory as two maps, stored values and registered defaults, and saves the
 * stored ones as one JSON object. The constructor loads the file; each change updates the map
 * under the mutex, hands a full copy of the settings to the shared FileWriter and then emits
 * changed(). Lookups try the stored value before the default, and the typed getters convert what
 * they find. A file that cannot be read is moved aside before anything is written in its place.
 */
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>
#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/core/AtomicFile.h"
#include "platform/core/FileWriter.h"
#include "platform/core/JsonDocument.h"
#include "platform/core/Log.h"
#include "platform/core/Uuid.h"

namespace gm {
namespace {

using json = nlohmann::json;

// Integers come back as qlonglong whatever their sign, so readers meet one integer type. Null
// gives an invalid QVariant.
QVariant toVariant(const json& j) {
  switch (j.type()) {
    case json::value_t::boolean: return QVariant(j.get<bool>());
    case json::value_t::number_integer: return QVariant(static_cast<qlonglong>(j.get<std::int64_t>()));
    case json::value_t::number_unsigned: {
      const auto u = j.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(INT64_MAX)) return QVariant(static_cast<qlonglong>(u));
      // Above INT64_MAX only a double can hold the size, at the cost of exact digits:
      // 9223372036854775809 becomes 9223372036854775808.
      return QVariant(static_cast<double>(u));
    }
    case json::value_t::number_float: return QVariant(j.get<double>());
    case json::value_t::string: return QVariant(QString::fromStdString(j.get<std::string>()));
    case json::value_t::array: {
      QVariantList list;
      for (const auto& e : j) list.append(toVariant(e));
      return list;
    }
    case json::value_t::object: {
      QVariantMap map;
      for (auto it = j.begin(); it != j.end(); ++it) map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
      return map;
    }
    default: return QVariant();
  }
}

// The counterpart of toVariant. A type without a case here becomes null.
json toJson(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::Long: return static_cast<std::int64_t>(v.toLongLong());
    case QMetaType::ULongLong: return static_cast<std::uint64_t>(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString: return v.toString().toStdString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      json a = json::array();
      for (const QVariant& e : v.toList()) a.push_back(toJson(e));
      return a;
    }
    case QMetaType::QVariantMap: {
      json o = json::object();
      const QVariantMap m = v.toMap();
      for (auto it = m.cbegin(); it != m.cend(); ++it) o[it.key().toStdString()] = toJson(it.value());
      return o;
    }
    default: return nullptr;
  }
}

std::string encodeSettings(const QVariantMap& map) {
  json o = json::object();
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    json v = toJson(it.value());
    // A null setting is left out, as load() would skip it anyway. Nulls inside a list stay, so the
    // other elements keep their positions.
    if (!v.is_null()) o[it.key().toStdString()] = std::move(v);
  }
  // Compact: indentation grows with the square of a nested value's depth.
  return o.dump() + "\n";
}

// Holds the instance in a pointer so that resetStandard() can destroy it and the next standard()
// reads the file anew. References taken before a reset are no longer valid after it.
std::unique_ptr<UserDefaults>& sharedInstance() {
  static std::unique_ptr<UserDefaults> instance;
  return instance;
}

}  // namespace

// Accepts integer types only: true, 3.0 and "3" all give none, as does an unsigned value above
// INT64_MAX.
std::optional<qint64> variantInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short: return value.toLongLong();
    case QMetaType::ULongLong:
      if (value.toULongLong() <= static_cast<qulonglong>(INT64_MAX)) return static_cast<qint64>(value.toULongLong());
      return std::nullopt;
    default: return std::nullopt;
  }
}

UserDefaults& UserDefaults::standard() {
  auto& instance = sharedInstance();
  if (!instance) instance = std::make_unique<UserDefaults>(standardFilePath());
  return *instance;
}

void UserDefaults::resetStandard() { sharedInstance().reset(); }

QString UserDefaults::standardFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/Glossmere/Glossmere.json");
}

UserDefaults::UserDefaults(const QString& filePath, QObject* parent) : QObject(parent), filePath_(filePath) {
  // A save makes its temporary file beside the target, so the folder has to exist.
  QDir().mkpath(QFileInfo(filePath).absolutePath());
  load();
}

// A missing or blank file means no settings. A file that cannot be opened, parsed or taken as an
// object is preserved under another name, and the settings start empty.
void UserDefaults::load() {
  QFile file(filePath_);
  if (!file.exists()) return;
  std::string error;
  std::optional<json> document;
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString().toStdString();
  } else {
    const QByteArray bytes = file.readAll();
    file.close();
    if (bytes.trimmed().isEmpty()) return;
    document = parseJsonDocument(bytes, error);
    if (document && !document->is_object()) {
      document.reset();
      error = "the top-level value is not an object";
    }
  }
  if (!document) {
    // Keep the unreadable file for the user rather than overwriting it at the next write.
    const QString reason = QString::fromStdString(error);
    if (const auto aside = moveAside()) {
      logLine(QStringLiteral("[UserDefaults] Could not read %1; preserved it at %2. Error: %3")
                  .arg(filePath_, *aside, reason));
    } else {
      // Makes persist() try the move again before it writes.
      damagedInPlace_ = true;
      logLine(QStringLiteral("[UserDefaults] Could not read %1 and could not move it aside. Error: %2")
                  .arg(filePath_, reason));
    }
    return;
  }
  for (auto it = document->begin(); it != document->end(); ++it) {
    // Null counts as not stored, so the registered default shows through.
    if (it.value().is_null()) continue;
    stored_.insert(QString::fromStdString(it.key()), toVariant(it.value()));
  }
  // Reached only after a good parse: while the file is damaged, a leftover may hold the better
  // copy.
  removeInterruptedSaves(filePath_);
}

// The new UUID gives each preserved file its own name, and QFile::rename does not overwrite an
// existing file.
std::optional<QString> UserDefaults::moveAside() const {
  const QString aside = filePath_ + QStringLiteral(".corrupt-") + uuidString(newUuid());
  if (!QFile::rename(filePath_, aside)) return std::nullopt;
  return aside;
}

UserDefaults::~UserDefaults() = default;

// Adds to earlier defaults, replacing those with the same key. Defaults are not written to the
// file.
void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  QMutexLocker lock(&mutex_);
  for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) registered_.insert(it.key(), it.value());
}

// Ignores the defaults, so an invalid result tells that the key itself is not stored.
QVariant UserDefaults::storedObject(const QString& key) const {
  QMutexLocker lock(&mutex_);
  return stored_.value(key);
}

QVariant UserDefaults::object(const QString& key) const {
  QMutexLocker lock(&mutex_);
  const QVariant stored = stored_.value(key);
  if (stored.isValid()) return stored;
  return registered_.value(key);
}

// Strings count as true when they read "true" or "yes" in any case, or as a nonzero number: "1" is
// true, "0" and "on" are false. A key with no value is false.
bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = object(key);
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool();
    case QMetaType::Double: return v.toDouble() != 0.0;
    case QMetaType::QString: {
      const QString s = v.toString().trimmed().toLower();
      if (s == u"true" || s == u"yes") return true;
      bool ok = false;
      const double d = s.toDouble(&ok);
      return ok && d != 0.0;
    }
    default:
      if (auto i = variantInteger(v)) return *i != 0;
      return false;
  }
}

// Text must be a number as a whole: " 12.5 " gives 12.5, "12px" gives 0. An unset key also gives
// 0, so only object() can tell the two apart.
double UserDefaults::doubleForKey(const QString& key) const {
  const QVariant v = object(key);
  switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? 1.0 : 0.0;
    case QMetaType::Double: return v.toDouble();
    case QMetaType::QString: {
      bool ok = false;
      const double d = v.toString().trimmed().toDouble(&ok);
      return ok ? d : 0.0;
    }
    default:
      if (auto i = variantInteger(v)) return static_cast<double>(*i);
      return 0.0;
  }
}

std::optional<qint64> UserDefaults::integerForKey(const QString& key) const { return variantInteger(object(key)); }

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
  const QVariant v = object(key);
  if (v.typeId() == QMetaType::QString) return v.toString();
  // A wrong type is logged, an unset key is not.
  if (v.isValid()) {
    // Said once until the value changes: some strings are read at every lookup.
    QMutexLocker lock(&mutex_);
    if (!reportedNonStrings_.contains(key)) {
      reportedNonStrings_.insert(key);
      logLine(QStringLiteral("[UserDefaults] The stored %1 is not a string; it is treated as not set").arg(key));
    }
  }
  return std::nullopt;
}

// All or nothing: [1, "2"] gives none, not a shortened list. A stored empty list gives an empty
// list, which differs from none.
std::optional<QList<qint64>> UserDefaults::integerListForKey(const QString& key) const {
  const QVariant v = object(key);
  if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
  QList<qint64> out;
  for (const QVariant& e : v.toList()) {
    auto i = variantInteger(e);
    if (!i) return std::nullopt;
    out.append(*i);
  }
  return out;
}

// The lock ends before persist(), which takes it itself, and before changed(), whose receivers may
// read settings. The signal is sent even when the value is the same or the save fails.
void UserDefaults::setValue(const QString& key, const QVariant& value) {
  {
    QMutexLocker lock(&mutex_);
    stored_.insert(key, value);
    reportedNonStrings_.remove(key);
  }
  persist();
  emit changed();
}

void UserDefaults::setIntegerList(const QString& key, const QList<qint64>& values) {
  QVariantList list;
  // The same type that load() produces, so the list reads alike before and after a restart.
  for (qint64 v : values) list.append(QVariant(static_cast<qlonglong>(v)));
  setValue(key, list);
}

// Lookups of the key fall back to its registered default afterwards.
void UserDefaults::removeObject(const QString& key) {
  {
    QMutexLocker lock(&mutex_);
    stored_.remove(key);
    reportedNonStrings_.remove(key);
  }
  persist();
  emit changed();
}

// Each save carries all stored settings, so a later one makes up for an earlier one that failed.
void UserDefaults::persist() {
  if (damagedInPlace_) {
    // The unreadable file is still where the new content would go.
    const QFileInfo info(filePath_);
    // exists() follows links and is false for a dangling one, hence the second test.
    if (info.exists() || info.isSymLink()) {
      const auto aside = moveAside();
      if (!aside) {
        logLine(QStringLiteral("[UserDefaults] Could not write %1: the unreadable file there could not be moved "
                               "aside, so it was left unchanged")
                    .arg(filePath_));
        // The change stays in memory, and the next one tries the move again.
        return;
      }
      logLine(QStringLiteral("[UserDefaults] Preserved the unreadable %1 at %2").arg(filePath_, *aside));
    }
    // Also cleared when the damaged file has gone in the meantime, as nothing is left to preserve.
    damagedInPlace_ = false;
  }
  std::string text;
  {
    QMutexLocker lock(&mutex_);
    // Encoded under the lock, so the text is one consistent state; the write works on this copy.
    text = encodeSettings(stored_);
  }
  // Written in order with the data files, off the event loop once the application runs.
  FileWriter::shared().write(
      filePath_, QByteArray::fromStdString(text),
      [](const QString& path, const QByteArray& bytes, QString* error) {
        return writeFileAtomically(path, bytes, error);
      },
      [path = filePath_](const QString& error) {
        // Uses a copy of the path, not the object, which may be gone when a background failure is
        // reported.
        logLine(QStringLiteral("[UserDefaults] Could not write %1: %2").arg(path, error));
      });
}

}  // namespace gm
