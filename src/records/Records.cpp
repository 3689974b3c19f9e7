#include "records/Records.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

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

namespace {

// A JSON string: quotes, backslashes and control characters escaped, everything
// else as UTF-8.
void appendString(std::string& out, const QString& value) {
  const QByteArray utf8 = value.toUtf8();
  out.push_back('"');
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// The shortest text that reads back as the same double, always with a fraction
// or an exponent so that a date never reads back as an integer.
void appendDate(std::string& out, double value) {
  // JSON has no infinities or NaN; writing anything else would not be the record.
  if (!std::isfinite(value)) throw RecordEncodingError("a date is not a finite number: " + std::to_string(value));
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string_view text(buffer, ec == std::errc() ? static_cast<size_t>(end - buffer) : 0);
  out += text;
  if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void appendKey(std::string& out, bool& first, const char* key) {
  if (!first) out.push_back(',');
  first = false;
  out.push_back('"');
  out += key;
  out += "\":";
}

void appendField(std::string& out, bool& first, const char* key, const QString& value) {
  appendKey(out, first, key);
  appendString(out, value);
}

void appendDateField(std::string& out, bool& first, const char* key, double value) {
  appendKey(out, first, key);
  appendDate(out, value);
}

}  // namespace

void appendJson(std::string& out, const ReviewCard& card) {
  bool first = true;
  out.push_back('{');
  appendField(out, first, "id", uuidString(card.id));
  appendField(out, first, "sourceText", card.sourceText);
  appendField(out, first, "translation", card.translation);
  if (card.targetLanguage) appendField(out, first, "targetLanguage", *card.targetLanguage);
  if (card.direction) appendField(out, first, "direction", rawValue(*card.direction));
  if (card.context) appendField(out, first, "context", *card.context);
  appendField(out, first, "status", rawValue(card.status));
  appendDateField(out, first, "nextNotificationDate", card.nextNotificationDate);
  if (card.lastShownDate) appendDateField(out, first, "lastShownDate", *card.lastShownDate);
  appendDateField(out, first, "dateAdded", card.dateAdded);
  out.push_back('}');
}

void appendJson(std::string& out, const ConfusionLogEntry& entry) {
  bool first = true;
  out.push_back('{');
  appendField(out, first, "word", entry.word);
  appendField(out, first, "translation", entry.translation);
  appendKey(out, first, "seenCount");
  out += std::to_string(entry.seenCount);
  appendDateField(out, first, "lastSeen", entry.lastSeen);
  if (entry.appContext) appendField(out, first, "appContext", *entry.appContext);
  out.push_back('}');
}

void appendJson(std::string& out, const UsageEvent& event) {
  bool first = true;
  out.push_back('{');
  appendField(out, first, "type", rawValue(event.type));
  appendDateField(out, first, "date", event.date);
  out.push_back('}');
}

namespace {
template <typename T>
json objectOf(const T& record) {
  std::string text;
  appendJson(text, record);
  return json::parse(text);
}
}  // namespace

json toJson(const ReviewCard& card) { return objectOf(card); }
json toJson(const ConfusionLogEntry& entry) { return objectOf(entry); }
json toJson(const UsageEvent& event) { return objectOf(event); }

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
