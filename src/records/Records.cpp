/*
 * Turns the three record types into JSON text and back. Each appendJson() checks its dates, makes
 * room for the longest possible form with beginRecord(), moves a raw pointer along through the put
 * functions and trims the buffer in endRecord(). Each fromJson() fills a local record through
 * Reader and assigns it to the output only when every field was accepted. toJson() parses the
 * written text, so both forms share one encoder. sameStoredForm() tells EncodedArray whether the
 * bytes written earlier can be copied.
 */
#include "records/Records.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/core/Uuid.h"

namespace gm {

using json = nlohmann::json;

// These are the stored spellings. putStatus(), putDirection() and putType() repeat them as
// literals and the FromRaw functions read them back, so a change has to be made in all three
// places.
QString rawValue(CardStatus status) {
  switch (status) {
    case CardStatus::New: return QStringLiteral("new");
    case CardStatus::KnowIt: return QStringLiteral("knowIt");
    case CardStatus::ReviewAgain: return QStringLiteral("reviewAgain");
  }
  // Reached only by a value outside the enumeration, such as one made by a cast.
  return {};
}

QString rawValue(UsageEventType type) {
  return type == UsageEventType::Lookup ? QStringLiteral("lookup") : QStringLiteral("review");
}

QString rawValue(DetectedDirection direction) {
  return direction == DetectedDirection::EnglishToTarget ? QStringLiteral("englishToTarget")
                                                         : QStringLiteral("targetToEnglish");
}

// The match is exact, case included. For "KnowIt" the result is none; fromJson() then refuses the
// record, and decodeJSONArray() the whole array.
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
  // Keeps references only, so the json value and the error string must outlive the reader.
  Reader(const json& j, std::string& error) : j_(j), error_(error) {}

  // Each fromJson() calls this first. find() gives nothing on a value that is not an object, so an
  // array would otherwise be reported as a missing key.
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

  // Absence is a success: {} and {"context": null} both leave out empty and return true, while
  // {"context": 5} fails.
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
    // The JSON library stores a parsed non-negative integer as unsigned, and is_number_integer()
    // is true for both kinds, so among parsed values this branch takes the negative ones.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
      out = v->get<std::int64_t>();
      return true;
    }
    if (v->is_number_unsigned()) {
      const auto u = v->get<std::uint64_t>();
      // 9223372036854775807 passes; 9223372036854775808 is refused rather than wrapped to a
      // negative number.
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return fail(std::string("\"") + key + "\" is out of range");
      out = static_cast<qint64>(u);
      return true;
    }
    if (v->is_number_float()) {
      // An integral number written with a fraction (3.0) is still that integer.
      const double d = v->get<double>();
      // The bounds are -2^63 and 2^63, both exact as doubles. The upper one is excluded because it
      // no longer fits, and casting a double that is out of range is undefined. So 3.0 gives 3,
      // while 3.5 and 1e19 fail.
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
  // Integers are accepted as well, so a date written by hand as 5 reads as 5.0.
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

// The encoder writes through a raw cursor into room made for the record's
// longest possible form, so that no byte written checks the buffer's size.

// Bytes of a string's longest form: six per UTF-16 unit (a control character as
// \u001f; other units take at most three bytes, a surrogate pair four), and quotes.
qsizetype stringBound(const QString& s) { return 6 * s.size() + 2; }
qsizetype stringBound(const std::optional<QString>& s) { return s ? stringBound(*s) : 0; }
// Any key of a record with its quotes, colon and comma; a date or an integer.
constexpr qsizetype kKeyBound = 32;
// A qint64 takes at most 20 characters and a double in its shortest form at most 24, so 32 is
// enough even with ".0" added.
constexpr qsizetype kNumberBound = 32;

// Grows out by bound bytes and returns where the record starts. The pointer holds only until out
// is resized again, and the new bytes have no defined content until written, so endRecord() must
// follow.
char* beginRecord(QByteArray& out, qsizetype bound) {
  const qsizetype size = out.size();
  // Doubling keeps a whole file's appends linear.
  if (out.capacity() - size < bound) out.reserve(std::max(size + bound, 2 * out.capacity()));
  out.resize(size + bound);
  return out.data() + size;
}

// Cuts off the room the record did not use. The pointer must descend from the one beginRecord()
// returned for this same buffer.
void endRecord(QByteArray& out, const char* end) { out.resize(end - out.constData()); }

template <size_t N>
char* putLiteral(char* p, const char (&text)[N]) {
  // N counts the literal's terminating zero, which is left out.
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// Expects 0x80 or more; putString() writes smaller units itself. U+20AC takes the middle branch
// and gives E2 82 AC: 0xE0 | 2, 0x80 | 2, and 0x80 | 0x2C from the last step, which all lengths
// share.
char* putUtf8(char* p, char32_t c) {
  if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  *p++ = static_cast<char>(0x80 | (c & 0x3F));
  return p;
}

// A JSON string: quotes, backslashes and control characters escaped, everything
// else as UTF-8; an unpaired surrogate becomes '?', as QString::toUtf8 writes it.
char* putString(char* p, const QString& value) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char16_t* u = reinterpret_cast<const char16_t*>(value.utf16());
  const char16_t* const end = u + value.size();
  *p++ = '"';
  while (u < end) {
    const char16_t c = *u++;
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      *p++ = static_cast<char>(c);
    } else if (c < 0x80) {
      *p++ = '\\';
      switch (c) {
        case '"': *p++ = '"'; break;
        case '\\': *p++ = '\\'; break;
        case '\b': *p++ = 'b'; break;
        case '\f': *p++ = 'f'; break;
        case '\n': *p++ = 'n'; break;
        case '\r': *p++ = 'r'; break;
        case '\t': *p++ = 't'; break;
        default:
          p = putLiteral(p, "u00");
          *p++ = kHex[c >> 4];
          *p++ = kHex[c & 0xF];
      }
    } else if (!QChar::isSurrogate(c)) {
      p = putUtf8(p, c);
    } else if (QChar::isHighSurrogate(c) && u < end && QChar::isLowSurrogate(*u)) {
      // The increment consumes the low half as well: D83D DE00 becomes U+1F600, written as F0 9F
      // 98 80. A high surrogate at the very end of the text takes the '?' branch.
      p = putUtf8(p, QChar::surrogateToUcs4(c, *u++));
    } else {
      *p++ = '?';
    }
  }
  *p++ = '"';
  return p;
}

// As uuidString: upper-case hex digits in 8-4-4-4-12 groups.
char* putUuid(char* p, const QUuid& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Writes the highest digit first and keeps leading zeros: put(0xAB, 4) shifts by 12, 8, 4 and 0
  // and gives 00AB.
  auto put = [&p](quint64 value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) *p++ = kHex[(value >> shift) & 0xF];
  };
  *p++ = '"';
  put(id.data1, 8);
  *p++ = '-';
  put(id.data2, 4);
  *p++ = '-';
  put(id.data3, 4);
  *p++ = '-';
  // The fourth group is the first two bytes of data4, high byte first: 0x80 and 0x0A give 800A.
  put(quint64(id.data4[0]) << 8 | id.data4[1], 4);
  *p++ = '-';
  for (int i = 2; i < 8; ++i) put(id.data4[i], 2);
  *p++ = '"';
  return p;
}

// JSON has no infinities or NaN; writing anything else would not be the record.
// Checked before a record is written, so that a failure leaves no half object.
void requireFinite(double value) {
  if (!std::isfinite(value)) throw RecordEncodingError("a date is not a finite number: " + std::to_string(value));
}

// The shortest text that reads back as the same double, always with a fraction
// or an exponent so that a date never reads back as an integer.
char* putDate(char* p, double value) {
  const auto [end, ec] = std::to_chars(p, p + kNumberBound, value);
  if (ec != std::errc()) return p;  // cannot happen for a finite double in 32 bytes
  // to_chars writes 5.0 as "5", which gets ".0" added; "0.5" and "1e+30" stay as they are.
  if (std::string_view(p, static_cast<size_t>(end - p)).find_first_of(".eE") == std::string_view::npos) {
    return putLiteral(end, ".0");
  }
  return end;
}

char* putInteger(char* p, qint64 value) { return std::to_chars(p, p + kNumberBound, value).ptr; }

char* putStatus(char* p, CardStatus status) {
  switch (status) {
    case CardStatus::New: return putLiteral(p, "\"new\"");
    case CardStatus::KnowIt: return putLiteral(p, "\"knowIt\"");
    case CardStatus::ReviewAgain: return putLiteral(p, "\"reviewAgain\"");
  }
  // For a value outside the enumeration rawValue() is empty, so "" is written and the text remains
  // valid JSON.
  return putString(p, rawValue(status));
}

char* putDirection(char* p, DetectedDirection direction) {
  return direction == DetectedDirection::EnglishToTarget ? putLiteral(p, "\"englishToTarget\"")
                                                         : putLiteral(p, "\"targetToEnglish\"");
}

char* putType(char* p, UsageEventType type) {
  return type == UsageEventType::Lookup ? putLiteral(p, "\"lookup\"") : putLiteral(p, "\"review\"");
}

}  // namespace

void appendJson(QByteArray& out, const ReviewCard& card) {
  requireFinite(card.nextNotificationDate);
  if (card.lastShownDate) requireFinite(*card.lastShownDate);
  requireFinite(card.dateAdded);
  // One pair of bounds for each of the ten possible fields. The UUID's 38 characters exceed
  // kNumberBound alone, but with the six of {"id": they make 44 of the 64 bytes its pair allows.
  const qsizetype bound = 10 * (kKeyBound + kNumberBound) + stringBound(card.sourceText) +
                          stringBound(card.translation) + stringBound(card.targetLanguage) +
                          stringBound(card.context);
  char* p = beginRecord(out, bound);
  p = putUuid(putLiteral(p, "{\"id\":"), card.id);
  p = putString(putLiteral(p, ",\"sourceText\":"), card.sourceText);
  p = putString(putLiteral(p, ",\"translation\":"), card.translation);
  if (card.targetLanguage) p = putString(putLiteral(p, ",\"targetLanguage\":"), *card.targetLanguage);
  // Absent optionals are left out, not written as null. They read back as absent, except the
  // direction, for which fromJson() puts in EnglishToTarget.
  if (card.direction) p = putDirection(putLiteral(p, ",\"direction\":"), *card.direction);
  if (card.context) p = putString(putLiteral(p, ",\"context\":"), *card.context);
  p = putStatus(putLiteral(p, ",\"status\":"), card.status);
  p = putDate(putLiteral(p, ",\"nextNotificationDate\":"), card.nextNotificationDate);
  if (card.lastShownDate) p = putDate(putLiteral(p, ",\"lastShownDate\":"), *card.lastShownDate);
  p = putDate(putLiteral(p, ",\"dateAdded\":"), card.dateAdded);
  *p++ = '}';
  endRecord(out, p);
}

void appendJson(QByteArray& out, const ConfusionLogEntry& entry) {
  requireFinite(entry.lastSeen);
  const qsizetype bound = 5 * (kKeyBound + kNumberBound) + stringBound(entry.word) +
                          stringBound(entry.translation) + stringBound(entry.appContext);
  char* p = beginRecord(out, bound);
  p = putString(putLiteral(p, "{\"word\":"), entry.word);
  p = putString(putLiteral(p, ",\"translation\":"), entry.translation);
  p = putInteger(putLiteral(p, ",\"seenCount\":"), entry.seenCount);
  p = putDate(putLiteral(p, ",\"lastSeen\":"), entry.lastSeen);
  if (entry.appContext) p = putString(putLiteral(p, ",\"appContext\":"), *entry.appContext);
  *p++ = '}';
  endRecord(out, p);
}

void appendJson(QByteArray& out, const UsageEvent& event) {
  requireFinite(event.date);
  // Without strings the bound is fixed: 2 * (32 + 32) = 128 bytes.
  char* p = beginRecord(out, 2 * (kKeyBound + kNumberBound));
  p = putType(putLiteral(p, "{\"type\":"), event.type);
  p = putDate(putLiteral(p, ",\"date\":"), event.date);
  *p++ = '}';
  endRecord(out, p);
}

namespace {
// The == operator takes 0.0 and -0.0 as equal although putDate() writes them differently, "0.0"
// and "-0.0"; comparing the bits tells them apart.
bool sameBits(double a, double b) { return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b); }
bool sameBits(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || sameBits(*a, *b));
}
}  // namespace

// Has to notice a difference in any written field: one missed here makes EncodedArray copy the old
// bytes, and the change does not reach the file.
bool sameStoredForm(const ReviewCard& a, const ReviewCard& b) {
  return a == b && sameBits(a.nextNotificationDate, b.nextNotificationDate) &&
         sameBits(a.lastShownDate, b.lastShownDate) && sameBits(a.dateAdded, b.dateAdded);
}

bool sameStoredForm(const ConfusionLogEntry& a, const ConfusionLogEntry& b) {
  return a == b && sameBits(a.lastSeen, b.lastSeen);
}

bool sameStoredForm(const UsageEvent& a, const UsageEvent& b) { return a == b && sameBits(a.date, b.date); }

namespace {
template <typename T>
json objectOf(const T& record) {
  // Parsing the written text, instead of building the object field by field, keeps the choice of
  // fields and the date format in one place. A date that is not finite throws here as in
  // appendJson().
  QByteArray text;
  appendJson(text, record);
  return json::parse(text.cbegin(), text.cend());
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
    // A record without a direction counts as EnglishToTarget, and its next encoding writes that
    // value out.
    c.direction = DetectedDirection::EnglishToTarget;
  }
  if (!r.optionalString("context", c.context)) return false;
  QString status;
  if (!r.requiredString("status", status)) return false;
  auto parsed = cardStatusFromRaw(status);
  if (!parsed) return r.fail("\"status\" has an unknown value: " + str(status));
  c.status = *parsed;
  // Read through an optional, so that an absent date can be told from a stored 0.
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
  // Unlike the dates of a card, a missing count or time has no default here: it fails the entry,
  // and with it the whole array.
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
  // An event without its date is refused; the clock is not used in its place.
  if (!r.requiredDate("date", e.date)) return false;
  out = e;
  return true;
}

}  // namespace gm
