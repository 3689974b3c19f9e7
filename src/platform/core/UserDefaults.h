#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace gm {

// The application's preferences: one JSON object of key → value in
// $XDG_CONFIG_HOME/Glossmere/Glossmere.json. JSON keeps the value types the
// program relies on (a Boolean false is not the text "false", 5 is not 5.0).
//
// Values are held as QVariant of bool, qlonglong, double, QString, QVariantList
// or QVariantMap. Registered defaults live in memory only and are never written.
// Every change rewrites the file at once, compactly and atomically; a failed
// write keeps the previous file and logs the reason. A file that cannot be read
// (bad JSON, a NUL byte, nesting deeper than any stored value) is moved aside
// and the preferences start empty.
class UserDefaults : public QObject {
  Q_OBJECT
 public:
  // The shared instance, backed by the standard file (created on first use).
  static UserDefaults& standard();
  // Drops the shared instance so the next standard() reopens the file (tests
  // that move XDG_CONFIG_HOME).
  static void resetStandard();
  static QString standardFilePath();

  explicit UserDefaults(const QString& filePath, QObject* parent = nullptr);
  ~UserDefaults() override;

  void registerDefaults(const QVariantMap& defaults);

  // The stored value, else the registered default, else an invalid QVariant.
  QVariant object(const QString& key) const;
  // Only a value actually stored in the file (registered defaults do not count).
  QVariant storedObject(const QString& key) const;

  // Absent reads false; numbers are true when non-zero; "true"/"yes"/"1" strings are true.
  bool boolForKey(const QString& key) const;
  // Absent or unreadable reads 0.
  double doubleForKey(const QString& key) const;
  // A whole number, or none when absent or not an integer (5.5, "5", true).
  std::optional<qint64> integerForKey(const QString& key) const;
  // A string, or none when absent or not a string (logged once until the value changes).
  std::optional<QString> stringForKey(const QString& key) const;
  // A list of whole numbers, or none when absent or any element is not one.
  std::optional<QList<qint64>> integerListForKey(const QString& key) const;

  void setValue(const QString& key, const QVariant& value);
  void setBool(const QString& key, bool value) { setValue(key, QVariant(value)); }
  void setDouble(const QString& key, double value) { setValue(key, QVariant(value)); }
  void setInteger(const QString& key, qint64 value) { setValue(key, QVariant(static_cast<qlonglong>(value))); }
  void setString(const QString& key, const QString& value) { setValue(key, QVariant(value)); }
  void setIntegerList(const QString& key, const QList<qint64>& values);
  void removeObject(const QString& key);

  QString filePath() const { return filePath_; }

 signals:
  // After every write or removal.
  void changed();

 private:
  void load();
  void persist();
  // Renames the file to "<name>.corrupt-<UUID>"; the new name, or none when that failed.
  std::optional<QString> moveAside() const;

  QString filePath_;
  mutable QMutex mutex_;  // the OCR worker reads preferences too
  QVariantMap stored_;
  QVariantMap registered_;
  mutable QSet<QString> reportedNonStrings_;
  bool damagedInPlace_ = false;
};

// Whole-number view of a JSON-typed value, when it holds one exactly.
std::optional<qint64> variantInteger(const QVariant& value);

}  // namespace gm
