#include "records/Records.h"

#include <cmath>

#include "platform/core/Uuid.h"

namespace gm {

using json = nlohmann::json;

QString rawValue(CardStatus status) {
  switch (status) {
    case CardStatus::New: return QStringLiteral("new");
    case CardStatus::KnowIt: return QStringLiteral("knowIt");
    case CardStatus::ReviewAgain: return QStringLiteral("reviewAgain");
  }
  return {};
}

QString rawValue(UsageEventType type) {
  return type == UsageEventType::Lookup ? QStringLiteral("lookup") : QStringLiteral("review");
}

QString rawValue(DetectedDirection direction) {
  return direction == DetectedDirection::EnglishToTarget ? QStringLiteral("englishToTarget")
                                                         : QStringLiteral("targetToEnglish");
}

std::optional<CardStatus> cardStatusFromRaw(const QString& raw) {
  if (raw == u"new") return CardStatus::New;
  if (raw == u"knowIt") return CardStatus::KnowIt;
  if (raw == u"reviewAgain") return CardStatus::ReviewAgain;
  return std::nullopt;
}

std::optional<UsageEventType> usageEventTypeFromRaw(const QString& raw) {
  if (raw == u"lookup") return UsageEventType::Lookup;
  if (raw == u"review") return UsageEventType::Review;
  return std::nullopt;
}

std::optional<DetectedDirection> detectedDirectionFromRaw(const QString& raw) {
  if (raw == u"englishToTarget") return DetectedDirection::EnglishToTarget;
  if (raw == u"targetToEnglish") return DetectedDirection::TargetToEnglish;
  return std::nullopt;
}

namespace {

std::string str(const QString& s) { return s.toStdString(); }

// A field reader over one object: null counts as missing; a present value of the
// wrong type is an error.
class Reader {
 public:
  Reader(const json& j, std::string& error) : j_(j), error_(error) {}

  bool isObject() {
    if (!j_.is_object()) return fail("expected an object");
    return true;
  }

  const json* find(const char* key) const {
    auto it = j_.find(key);
    if (it == j_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  bool requiredString(const char* key, QString& out) {
    const json* v = find(key);
    if (!v) return missing(key);
    return readString(key, *v, out);
  }

  bool optionalString(const char* key, std::optional<QString>& out) {
    out.reset();
    const json* v = find(key);
    if (!v) return true;
    QString s;
    if (!readString(key, *v, s)) return false;
    out = s;
    return true;
  }

  bool requiredDate(const char* key, Date& out) {
    const json* v = find(key);
    if (!v) return missing(key);
    return readNumber(key, *v, out);
  }

  bool optionalDate(const char* key, std::optional<Date>& out) {
    out.reset();
    const json* v = find(key);
    if (!v) return true;
    Date d = 0;
    if (!readNumber(key, *v, d)) return false;
    out = d;
    return true;
  }

  bool requiredInt64(const char* key, qint64& out) {
    const json* v = find(key);
    if (!v) return missing(key);
    if (v->is_number_integer() && !v->is_number_unsigned()) {
      out = v->get<std::int64_t>();
      return true;
    }
    if (v->is_number_unsigned()) {
      const auto u = v->get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return fail(std::string("\"") + key + "\" is out of range");
      out = static_cast<qint64>(u);
      return true;
    }
    if (v->is_number_float()) {
      // An integral number written with a fraction (3.0) is still that integer.
      const double d = v->get<double>();
      if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18) {
        out = static_cast<qint64>(d);
        return true;
      }
      return fail(std::string("\"") + key + "\" is not an integer");
    }
    return typeError(key, "an integer");
  }

  bool requiredUuid(const char* key, QUuid& out) {
    QString s;
    if (!requiredString(key, s)) return false;
    auto uuid = parseUuid(s);
    if (!uuid) return fail(std::string("\"") + key + "\" is not a UUID: " + str(s));
    out = *uuid;
    return true;
  }

  bool fail(const std::string& message) {
    error_ = message;
    return false;
  }

 private:
  bool missing(const char* key) { return fail(std::string("missing required key \"") + key + "\""); }
  bool typeError(const char* key, const char* expected) {
    return fail(std::string("\"") + key + "\" is not " + expected);
  }
  bool readString(const char* key, const json& v, QString& out) {
    if (!v.is_string()) return typeError(key, "a string");
    out = QString::fromStdString(v.get<std::string>());
    return true;
  }
  bool readNumber(const char* key, const json& v, double& out) {
    if (!v.is_number()) return typeError(key, "a number");
    out = v.get<double>();
    return true;
  }

  const json& j_;
  std::string& error_;
};

}  // namespace

json toJson(const ReviewCard& card) {
  json o = json::object();
  o["id"] = str(uuidString(card.id));
  o["sourceText"] = str(card.sourceText);
  o["translation"] = str(card.translation);
  if (card.targetLanguage) o["targetLanguage"] = str(*card.targetLanguage);
  if (card.direction) o["direction"] = str(rawValue(*card.direction));
  if (card.context) o["context"] = str(*card.context);
  o["status"] = str(rawValue(card.status));
  o["nextNotificationDate"] = card.nextNotificationDate;
  if (card.lastShownDate) o["lastShownDate"] = *card.lastShownDate;
  o["dateAdded"] = card.dateAdded;
  return o;
}

json toJson(const ConfusionLogEntry& entry) {
  json o = json::object();
  o["word"] = str(entry.word);
  o["translation"] = str(entry.translation);
  o["seenCount"] = static_cast<std::int64_t>(entry.seenCount);
  o["lastSeen"] = entry.lastSeen;
  if (entry.appContext) o["appContext"] = str(*entry.appContext);
  return o;
}

json toJson(const UsageEvent& event) {
  json o = json::object();
  o["type"] = str(rawValue(event.type));
  o["date"] = event.date;
  return o;
}

bool fromJson(const json& j, ReviewCard& out, std::string& error) {
  Reader r(j, error);
  if (!r.isObject()) return false;
  ReviewCard c;
  if (!r.requiredUuid("id", c.id)) return false;
  if (!r.requiredString("sourceText", c.sourceText)) return false;
  if (!r.requiredString("translation", c.translation)) return false;
  if (!r.optionalString("targetLanguage", c.targetLanguage)) return false;
  std::optional<QString> direction;
  if (!r.optionalString("direction", direction)) return false;
  if (direction) {
    c.direction = detectedDirectionFromRaw(*direction);
    if (!c.direction) return r.fail("\"direction\" has an unknown value: " + str(*direction));
  } else {
    c.direction = DetectedDirection::EnglishToTarget;
  }
  if (!r.optionalString("context", c.context)) return false;
  QString status;
  if (!r.requiredString("status", status)) return false;
  auto parsed = cardStatusFromRaw(status);
  if (!parsed) return r.fail("\"status\" has an unknown value: " + str(status));
  c.status = *parsed;
  std::optional<Date> next;
  if (!r.optionalDate("nextNotificationDate", next)) return false;
  if (!r.optionalDate("lastShownDate", c.lastShownDate)) return false;
  std::optional<Date> added;
  if (!r.optionalDate("dateAdded", added)) return false;
  // Missing dates take the time of decoding, each read from the clock on its own.
  c.nextNotificationDate = next ? *next : dateNow();
  c.dateAdded = added ? *added : dateNow();
  out = std::move(c);
  return true;
}

bool fromJson(const json& j, ConfusionLogEntry& out, std::string& error) {
  Reader r(j, error);
  if (!r.isObject()) return false;
  ConfusionLogEntry e;
  if (!r.requiredString("word", e.word)) return false;
  if (!r.requiredString("translation", e.translation)) return false;
  if (!r.requiredInt64("seenCount", e.seenCount)) return false;
  if (!r.requiredDate("lastSeen", e.lastSeen)) return false;
  if (!r.optionalString("appContext", e.appContext)) return false;
  out = std::move(e);
  return true;
}

bool fromJson(const json& j, UsageEvent& out, std::string& error) {
  Reader r(j, error);
  if (!r.isObject()) return false;
  QString type;
  if (!r.requiredString("type", type)) return false;
  auto parsed = usageEventTypeFromRaw(type);
  if (!parsed) return r.fail("\"type\" has an unknown value: " + str(type));
  UsageEvent e;
  e.type = *parsed;
  if (!r.requiredDate("date", e.date)) return false;
  out = e;
  return true;
}

}  // namespace gm
