/*
 * Holds the parts of a record file that do not depend on the record type: reading the bytes,
 * moving a damaged file aside and handing new text to the shared writer. load() calls readAll()
 * and, when reading or decoding fails, moveAside(); save() ends in writeAll(). damagedInPlace_ and
 * pendingDecodeError_ carry a failed move over to later saves, which try it again before writing.
 */
#include "records/JSONArrayFile.h"

#include <QFile>
#include <QFileInfo>

#include "platform/core/AtomicFile.h"
#include "platform/core/FileWriter.h"
#include "platform/core/Log.h"
#include "platform/core/Uuid.h"

namespace gm {

JSONArrayFile::ReadOutcome JSONArrayFile::readAll(QByteArray& bytes, std::string& error) const {
  QFileInfo info(path_);
  // exists() follows symbolic links, so a link whose target is gone reports false. The second test
  // keeps such a link from counting as Missing; opening it then fails and is reported.
  if (!info.exists() && !info.isSymLink()) return ReadOutcome::Missing;
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString().toStdString();
    return ReadOutcome::Failed;
  }
  bytes = file.readAll();
  // readAll() has no failure result of its own, so a read that broke off part-way shows only here.
  if (file.error() != QFileDevice::NoError) {
    error = file.errorString().toStdString();
    return ReadOutcome::Failed;
  }
  return ReadOutcome::Read;
}

bool JSONArrayFile::moveAside(const std::string& decodeError, QString* moveError) {
  const QString recovery = path_ + QStringLiteral(".corrupt-") + uuidString(newUuid());
  QFile file(path_);
  const QString decode = QString::fromStdString(decodeError);
  if (file.rename(recovery)) {
    damagedInPlace_ = false;
    pendingDecodeError_.clear();
    logLine(QStringLiteral("[%1] Could not decode JSON; preserved the original at %2. Error: %3")
                .arg(label_, recovery, decode));
    return true;
  }
  damagedInPlace_ = true;
  pendingDecodeError_ = decodeError;
  if (moveError) {
    *moveError = file.errorString();
    return false;
  }
  logLine(QStringLiteral("[%1] Could not decode JSON or create a recovery copy. Decode error: %2; backup error: %3")
              .arg(label_, decode, file.errorString()));
  return false;
}

void JSONArrayFile::logEncodingFailure(const char* error) const {
  logLine(QStringLiteral("[%1] Failed to persist JSON: %2").arg(label_, QString::fromUtf8(error)));
}

void JSONArrayFile::writeAll(QByteArray text) {
  if (damagedInPlace_) {
    // The damaged original is still where the new content would go.
    QFileInfo info(path_);
    if (info.exists() || info.isSymLink()) {
      QString moveError;
      if (!moveAside(pendingDecodeError_, &moveError)) {
        logLine(QStringLiteral("[%1] Failed to persist JSON: %2")
                    .arg(label_, QStringLiteral("the unreadable file at %1 could not be moved aside (%2), so it "
                                                "was left unchanged")
                                     .arg(path_, moveError)));
        return;
      }
    } else {
      // The damaged file has left this path since, so there is nothing to move.
      damagedInPlace_ = false;
    }
  }
  // Written in order with every other data file, off the event loop once the application runs.
  FileWriter::shared().write(
      path_, std::move(text),
      [](const QString& path, const QByteArray& bytes, QString* error) {
        return writeFileAtomically(path, bytes, error);
      },
      [label = label_](const QString& error) {
        // The label is captured by value because this may run after the JSONArrayFile is gone, as
        // with the local one in saveJSONFile().
        logLine(QStringLiteral("[%1] Failed to persist JSON: %2").arg(label, error));
      });
}

void JSONArrayFile::removeLeftovers() const { removeInterruptedSaves(path_); }

}  // namespace gm
