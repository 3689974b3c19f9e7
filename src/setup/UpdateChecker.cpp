#include "setup/UpdateChecker.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include <qcoro/qcorosignal.h>

namespace gm {

// ---- SemanticVersion

namespace {

bool isNumericIdentifier(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^(0|[1-9][0-9]*)$"));
  return re.match(s).hasMatch();
}

bool isIdentifier(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^[0-9A-Za-z-]+$"));
  return re.match(s).hasMatch();
}

// Fifteen digits always fit in a qint64, so the conversion cannot overflow; a longer number makes
// the version invalid.
std::optional<qint64> number(const QString& s) {
  if (!isNumericIdentifier(s) || s.size() > 15) return std::nullopt;
  return s.toLongLong();
}

}  // namespace

// Cuts the text from the right: build first, since it may itself contain "-", then the pre-release
// at the first remaining "-". "1.0.0-rc-1+a-b" thus gives build "a-b", the single pre-release
// identifier "rc-1" and core "1.0.0".
std::optional<SemanticVersion> SemanticVersion::parse(const QString& text) {
  QString rest = text;
  SemanticVersion v;
  if (const qsizetype plus = rest.indexOf(u'+'); plus >= 0) {
    v.build = rest.mid(plus + 1);
    rest.truncate(plus);
    // split() keeps empty parts, so a bare trailing "+" or a doubled dot yields an empty
    // identifier and is rejected; the pre-release below behaves the same.
    const QStringList parts = v.build.split(u'.');
    for (const QString& p : parts) {
      if (!isIdentifier(p)) return std::nullopt;
    }
  }
  if (const qsizetype dash = rest.indexOf(u'-'); dash >= 0) {
    v.preRelease = rest.mid(dash + 1).split(u'.');
    rest.truncate(dash);
    for (const QString& p : v.preRelease) {
      if (!isIdentifier(p)) return std::nullopt;
      // A numeric identifier must not have leading zeros.
      const bool digits = std::all_of(p.begin(), p.end(), [](QChar c) { return c.isDigit(); });
      if (digits && !isNumericIdentifier(p)) return std::nullopt;
    }
  }
  const QStringList core = rest.split(u'.');
  if (core.size() != 3) return std::nullopt;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

QString SemanticVersion::toString() const {
  QString s = QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
  if (!preRelease.isEmpty()) s += u'-' + preRelease.join(u'.');
  if (!build.isEmpty()) s += u'+' + build;
  return s;
}

// The first difference decides, from major down to the pre-release identifiers. `build` is not
// consulted, so 1.0.0+a and 1.0.0+b compare as equal.
int SemanticVersion::compare(const SemanticVersion& other) const {
  auto sign = [](qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); };
  if (int c = sign(major, other.major)) return c;
  if (int c = sign(minor, other.minor)) return c;
  if (int c = sign(patch, other.patch)) return c;
  // A pre-release comes before its release.
  if (preRelease.isEmpty() || other.preRelease.isEmpty())
    return preRelease.isEmpty() == other.preRelease.isEmpty() ? 0 : (preRelease.isEmpty() ? 1 : -1);
  for (qsizetype i = 0; i < std::min(preRelease.size(), other.preRelease.size()); ++i) {
    const QString& a = preRelease[i];
    const QString& b = other.preRelease[i];
    const bool an = isNumericIdentifier(a), bn = isNumericIdentifier(b);
    int c = 0;
    if (an && bn) {
      // Pre-release numbers have no length limit, so they are compared without conversion: with no
      // leading zeros the longer one is larger, and equal lengths sort as text. rc.2 against rc.10
      // compares lengths 1 and 2, so rc.2 is older.
      c = a.size() != b.size() ? sign(a.size(), b.size()) : a.compare(b);
    } else if (an != bn) {
      c = an ? -1 : 1;  // numbers sort before words
    } else {
      c = a.compare(b);  // ASCII order
    }
    if (c) return c < 0 ? -1 : 1;
  }
  // All shared identifiers are equal here, so the longer list is newer: 1.0.0-rc comes before
  // 1.0.0-rc.1.
  return sign(preRelease.size(), other.preRelease.size());
}

// ---- ReleaseFeed

std::variant<ReleaseFeed, QString> ReleaseFeed::parse(const QByteArray& json) {
  // The last argument turns exceptions off; malformed or empty input gives a discarded value
  // instead.
  const auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (doc.is_discarded()) return QStringLiteral("it is not JSON");
  if (!doc.is_object()) return QStringLiteral("it is not a JSON object");
  // Testing the type before get() matters, because get() throws on a value that is not a string.
  auto text = [&](const char* key) -> std::optional<QString> {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
  };
  ReleaseFeed feed;
  const auto version = text("version");
  if (!version) return QStringLiteral("\"version\" is missing or not a string");
  const auto parsed = SemanticVersion::parse(*version);
  if (!parsed) return QStringLiteral("\"version\" is not a semantic version: %1").arg(version->left(40));
  feed.version = *parsed;

  const auto date = text("releaseDate");
  if (!date) return QStringLiteral("\"releaseDate\" is missing or not a string");
  feed.releaseDate = QDate::fromString(*date, Qt::ISODate);
  // The length test is needed because ISO parsing also takes a date followed by a time, such as
  // "2026-12-01T10:00".
  if (!feed.releaseDate.isValid() || date->size() != 10)
    return QStringLiteral("\"releaseDate\" is not a date (YYYY-MM-DD)");

  const auto notes = text("releaseNotes");
  if (!notes) return QStringLiteral("\"releaseNotes\" is missing or not a string");
  feed.releaseNotes = *notes;

  const auto page = text("downloadPage");
  if (!page) return QStringLiteral("\"downloadPage\" is missing or not a string");
  feed.downloadPage = QUrl(*page, QUrl::StrictMode);
  // The page is opened in the browser: only a secure web address is taken.
  if (!feed.downloadPage.isValid() || feed.downloadPage.scheme() != u"https" || feed.downloadPage.host().isEmpty())
    return QStringLiteral("\"downloadPage\" is not an https address");
  return feed;
}

// ---- UpdateChecker

UpdateChecker::UpdateChecker(QUrl feedUrl, SemanticVersion runningVersion, QObject* parent)
    : QObject(parent), feedUrl_(std::move(feedUrl)), runningVersion_(std::move(runningVersion)) {}

UpdateCheckOutcome UpdateChecker::failed(const QString& reason) const {
  UpdateCheckOutcome outcome;
  outcome.kind = UpdateCheckOutcome::Kind::failed;
  outcome.runningVersion = runningVersion_;
  outcome.failureReason = reason;
  return outcome;
}

QCoro::Task<UpdateCheckOutcome> UpdateChecker::check() {
  if (!feedUrl_.isValid() || feedUrl_.scheme() != u"https")
    co_return failed(QStringLiteral("The update feed address is not an https address."));

  // Receiver of every connection below: they end with this check.
  QObject scope;
  QNetworkReply* current = nullptr;
  QString reason;  // set when the check itself stops the transfer
  auto stop = [&](const QString& why) {
    if (!reason.isEmpty()) return;
    reason = why;
    if (current) current->abort();
  };
  // One deadline for the whole check, redirects included.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.setTimerType(Qt::PreciseTimer);
  connect(&deadline, &QTimer::timeout, &scope, [&, this] {
    stop(QStringLiteral("The update server did not answer within %1 seconds.").arg(timeout_.count() / 1000.0));
  });
  deadline.start(timeout_);

  // Redirects are followed here, one request each, so that each target is
  // checked before anything is sent to it.
  QUrl url = feedUrl_;
  QByteArray body;
  for (int redirects = 0;; ++redirects) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    QNetworkReply* reply = network_.get(request);
    reply->setParent(nullptr);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
    current = reply;
    QObject hop;
    body.clear();
    connect(reply, &QNetworkReply::metaDataChanged, &hop, [&, reply] {
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid() && length.toLongLong() > kMaximumFeedBytes)
        stop(QStringLiteral("The update feed is larger than 1 MB."));
    });
    connect(reply, &QNetworkReply::readyRead, &hop, [&, reply] {
      body += reply->read(kMaximumFeedBytes + 1 - body.size());
      if (body.size() > kMaximumFeedBytes) stop(QStringLiteral("The update feed is larger than 1 MB."));
    });
    if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
    current = nullptr;
    if (!reason.isEmpty()) co_return failed(reason);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    // Without a Location header Qt still gives a target: an empty address, which
    // would resolve to this one again.
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (redirect && (location.isEmpty() || !location.isValid()))
      co_return failed(
          QStringLiteral("The update server answered with a redirect (HTTP status %1) to no address.").arg(status));
    if (redirect) {
      const QUrl target = url.resolved(location);
      if (target.scheme() != u"https")
        co_return failed(
            QStringLiteral("The update server redirected to an address that is not https (%1); the redirect was refused.")
                .arg(target.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
      if (redirects >= kMaximumRedirects) co_return failed(QStringLiteral("The update server redirected too many times."));
      url = target;
      continue;
    }
    if (status > 0 && status != 200)
      co_return failed(QStringLiteral("The update server answered with HTTP status %1.").arg(status));
    if (reply->error() != QNetworkReply::NoError)
      co_return failed(QStringLiteral("Could not reach the update server: %1").arg(reply->errorString()));
    if (status != 200) co_return failed(QStringLiteral("The update server gave no HTTP answer."));
    body += reply->read(kMaximumFeedBytes + 1 - body.size());
    if (body.size() > kMaximumFeedBytes) co_return failed(QStringLiteral("The update feed is larger than 1 MB."));
    break;
  }
  deadline.stop();

  auto parsed = ReleaseFeed::parse(body);
  if (auto* why = std::get_if<QString>(&parsed))
    co_return failed(QStringLiteral("The update feed could not be read: %1.").arg(*why));
  UpdateCheckOutcome outcome;
  outcome.runningVersion = runningVersion_;
  outcome.release = std::get<ReleaseFeed>(std::move(parsed));
  outcome.kind = outcome.release->version.compare(runningVersion_) > 0 ? UpdateCheckOutcome::Kind::updateAvailable
                                                                       : UpdateCheckOutcome::Kind::upToDate;
  co_return outcome;
}

}  // namespace gm
