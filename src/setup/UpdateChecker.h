#pragma once

#include <QByteArray>
#include <QDate>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace gm {

// A semantic version ("1.4.0", "2.0.0-rc.1", build metadata after "+").
struct SemanticVersion {
  qint64 major = 0;
  qint64 minor = 0;
  qint64 patch = 0;
  QStringList preRelease;  // identifiers after "-", empty for a release
  QString build;           // after "+"; never part of the order

  // Strict form: three numbers without leading zeros, optional pre-release and build.
  static std::optional<SemanticVersion> parse(const QString& text);
  QString toString() const;
  // Precedence: negative when this is older than `other`, 0 when equal, positive when newer.
  int compare(const SemanticVersion& other) const;
};

// The release feed: one JSON object naming the newest release.
//   {"version": "0.2.0", "releaseDate": "2026-12-01",
//    "releaseNotes": "…", "downloadPage": "https://…"}
struct ReleaseFeed {
  SemanticVersion version;
  QDate releaseDate;
  QString releaseNotes;  // plain text
  QUrl downloadPage;     // always https

  // The feed, or why it is not one.
  static std::variant<ReleaseFeed, QString> parse(const QByteArray& json);
};

// What one check found.
struct UpdateCheckOutcome {
  enum class Kind { upToDate, updateAvailable, failed };
  Kind kind = Kind::failed;
  SemanticVersion runningVersion;
  std::optional<ReleaseFeed> release;  // set unless the check failed
  QString failureReason;               // set when it failed
};

// Fetches the release feed over HTTPS and compares it with the running version.
// It only reads the feed: downloading and installing are left to the user's
// package manager, so nothing fetched from the network is ever run.
class UpdateChecker : public QObject {
  Q_OBJECT
 public:
  static constexpr qint64 kMaximumFeedBytes = 1024 * 1024;
  static constexpr std::chrono::milliseconds kDefaultTimeout{15000};
  static constexpr int kMaximumRedirects = 5;

  UpdateChecker(QUrl feedUrl, SemanticVersion runningVersion, QObject* parent = nullptr);

  QUrl feedUrl() const { return feedUrl_; }
  const SemanticVersion& runningVersion() const { return runningVersion_; }
  // The whole check, redirects included, must end within this time.
  void setTimeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }

  // One check; main thread. Never throws: every failure is an outcome.
  QCoro::Task<UpdateCheckOutcome> check();

 private:
  UpdateCheckOutcome failed(const QString& reason) const;

  QUrl feedUrl_;
  SemanticVersion runningVersion_;
  std::chrono::milliseconds timeout_ = kDefaultTimeout;
  QNetworkAccessManager network_;
};

}  // namespace gm
