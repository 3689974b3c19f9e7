#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/JsonDocument.h"
#include "records/Records.h"

namespace gm {

// One store's file: a JSON array of records, read once and rewritten whole.
//
// Saves are atomic and checked (writeFileAtomically); a failed one keeps the
// previous file and logs why. Once the file has loaded, the temporary files of
// its interrupted saves are deleted.
//
// A file that cannot be read or decoded is moved aside as "<name>.corrupt-<UUID>"
// and the store starts empty. When even that move fails, the damaged file stays
// in place: every later save first tries the move again and leaves the file
// untouched while it keeps failing, so the user's data is never overwritten.
class JSONArrayFile {
 public:
  JSONArrayFile(QString path, QString label) : path_(std::move(path)), label_(std::move(label)) {}

  template <typename T>
  std::optional<std::vector<T>> load();

  template <typename T>
  void save(const std::vector<T>& list);

  const QString& path() const { return path_; }
  const QString& label() const { return label_; }
  bool damagedFileInPlace() const { return damagedInPlace_; }

 private:
  // Non-template parts.
  enum class ReadOutcome { Missing, Read, Failed };
  ReadOutcome readAll(QByteArray& bytes, std::string& error) const;
  // Moves the damaged file aside; logs the matching line. True when it was moved.
  // With `moveError`, a failed move is not logged but described there.
  bool moveAside(const std::string& decodeError, QString* moveError = nullptr);
  void logEncodingFailure(const char* error) const;
  void writeAll(QByteArray text);
  // Deletes what interrupted saves of this file left beside it.
  void removeLeftovers() const;

  QString path_;
  QString label_;
  bool damagedInPlace_ = false;
  std::string pendingDecodeError_;
  qsizetype lastSize_ = 0;
};

// Decodes a whole file's bytes; one failing element fails the whole array.
template <typename T>
bool decodeJSONArray(const QByteArray& bytes, std::vector<T>& out, std::string& error) {
  const std::optional<nlohmann::json> document = parseJsonDocument(bytes, error);
  if (!document) return false;
  const nlohmann::json& j = *document;
  if (!j.is_array()) {
    error = "the top-level value is not an array";
    return false;
  }
  std::vector<T> list;
  list.reserve(j.size());
  size_t index = 0;
  for (const auto& element : j) {
    T record;
    std::string elementError;
    if (!fromJson(element, record, elementError)) {
      error = "element " + std::to_string(index) + ": " + elementError;
      return false;
    }
    list.push_back(std::move(record));
    ++index;
  }
  out = std::move(list);
  return true;
}

// `sizeHint` is the size the text is expected to have (the last save's), so that
// the buffer is allocated once.
template <typename T>
QByteArray encodeJSONArray(const std::vector<T>& list, qsizetype sizeHint = 0) {
  QByteArray out;
  out.reserve(std::max<qsizetype>(sizeHint + sizeHint / 8, static_cast<qsizetype>(list.size()) * 160) + 2);
  out.push_back('[');
  bool first = true;
  for (const auto& record : list) {
    if (!first) out.push_back(',');
    first = false;
    appendJson(out, record);
  }
  out.push_back(']');
  return out;
}

template <typename T>
std::optional<std::vector<T>> JSONArrayFile::load() {
  QByteArray bytes;
  std::string error;
  switch (readAll(bytes, error)) {
    case ReadOutcome::Missing: return std::nullopt;
    case ReadOutcome::Failed: moveAside(error); return std::nullopt;
    case ReadOutcome::Read: break;
  }
  std::vector<T> list;
  if (!decodeJSONArray(bytes, list, error)) {
    moveAside(error);
    return std::nullopt;
  }
  removeLeftovers();
  return list;
}

template <typename T>
void JSONArrayFile::save(const std::vector<T>& list) {
  QByteArray text;
  try {
    text = encodeJSONArray(list, lastSize_);
  } catch (const RecordEncodingError& e) {
    logEncodingFailure(e.what());  // the file keeps its previous content
    return;
  }
  lastSize_ = text.size();
  writeAll(std::move(text));
}

// The generic routines by their usual names.
template <typename T>
std::optional<std::vector<T>> loadJSONFile(const QString& path, const QString& label) {
  JSONArrayFile file(path, label);
  return file.load<T>();
}

template <typename T>
void saveJSONFile(const std::vector<T>& list, const QString& path, const QString& label) {
  JSONArrayFile file(path, label);
  file.save(list);
}

}  // namespace gm
