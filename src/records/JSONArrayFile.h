#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <any>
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
// its interrupted saves are deleted. A save encodes only the records that changed
// since the last one (EncodedArray); the bytes are the same as a fresh encoding.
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
  std::any encoded_;  // the EncodedArray of the record type saved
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

template <typename T>
QByteArray encodeJSONArray(const std::vector<T>& list) {
  QByteArray out;
  out.reserve(static_cast<qsizetype>(list.size()) * 160 + 2);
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

// encodeJSONArray that remembers its last text and where each record lies in it:
// the next text copies the bytes of every record that would be written the same
// way, found by comparing the records themselves, and encodes only the others.
// A store changes one record at a time, so a save of a large list costs a copy
// of the last text rather than a new encoding of every record.
template <typename T>
class EncodedArray {
 public:
  // Throws RecordEncodingError, remembering the previous text as it was.
  QByteArray encode(const std::vector<T>& list) {
    QByteArray out;
    out.reserve(std::max<qsizetype>(text_.size() + text_.size() / 8, static_cast<qsizetype>(list.size()) * 160) + 2);
    std::vector<qsizetype> starts;
    starts.reserve(list.size());
    out.push_back('[');
    const size_t count = records_.size();
    // Remembered records waiting to be copied: consecutive ones go in one piece,
    // commas between them included.
    size_t runFirst = 0;
    size_t runCount = 0;
    auto copyRun = [&] {
      if (runCount == 0) return;
      const qsizetype from = starts_[runFirst];
      const qsizetype shift = out.size() - from;
      for (size_t k = runFirst; k < runFirst + runCount; ++k) starts.push_back(starts_[k] + shift);
      out.append(text_.constData() + from, end(runFirst + runCount - 1) - from);
      runCount = 0;
    };
    size_t j = 0;  // the remembered record in the place of list[i]
    for (size_t i = 0; i < list.size(); ++i, ++j) {
      bool same = j < count && sameStoredForm(list[i], records_[j]);
      if (!same && j + 1 < count && sameStoredForm(list[i], records_[j + 1])) {
        ++j;  // records_[j] was taken out: the rest are one place further on
        same = true;
      }
      if (same && runCount > 0 && j == runFirst + runCount) {
        ++runCount;
        continue;
      }
      copyRun();
      if (i > 0) out.push_back(',');
      if (same) {
        runFirst = j;
        runCount = 1;
      } else {
        starts.push_back(out.size());
        appendJson(out, list[i]);
      }
    }
    copyRun();
    out.push_back(']');
    records_ = list;
    starts_ = std::move(starts);
    text_ = out;  // shared with the writer, not copied
    return out;
  }

 private:
  qsizetype end(size_t j) const { return j + 1 < starts_.size() ? starts_[j + 1] - 1 : text_.size() - 1; }

  std::vector<T> records_;
  std::vector<qsizetype> starts_;
  QByteArray text_;
};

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
    auto* encoded = std::any_cast<EncodedArray<T>>(&encoded_);
    if (!encoded) encoded = &encoded_.emplace<EncodedArray<T>>();
    text = encoded->encode(list);
  } catch (const RecordEncodingError& e) {
    logEncodingFailure(e.what());  // the file keeps its previous content
    return;
  }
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
