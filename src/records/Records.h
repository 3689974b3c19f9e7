#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/Date.h"

namespace gm {

enum class CardStatus { New, KnowIt, ReviewAgain };
enum class UsageEventType { Lookup, Review };
enum class DetectedDirection { EnglishToTarget, TargetToEnglish };

// Raw values ("new", "knowIt", ...), which are also the stored forms.
QString rawValue(CardStatus status);
QString rawValue(UsageEventType type);
QString rawValue(DetectedDirection direction);
std::optional<CardStatus> cardStatusFromRaw(const QString& raw);
std::optional<UsageEventType> usageEventTypeFromRaw(const QString& raw);
std::optional<DetectedDirection> detectedDirectionFromRaw(const QString& raw);

struct ReviewCard {
  QUuid id;
  QString sourceText;
  QString translation;
  std::optional<QString> targetLanguage;
  std::optional<DetectedDirection> direction;
  std::optional<QString> context;
  CardStatus status = CardStatus::New;
  Date nextNotificationDate = 0;
  std::optional<Date> lastShownDate;
  Date dateAdded = 0;

  bool operator==(const ReviewCard&) const = default;
};

struct ConfusionLogEntry {
  QString word;
  QString translation;
  qint64 seenCount = 1;
  Date lastSeen = 0;
  std::optional<QString> appContext;

  bool operator==(const ConfusionLogEntry&) const = default;
};

struct UsageEvent {
  UsageEventType type = UsageEventType::Lookup;
  Date date = 0;

  bool operator==(const UsageEvent&) const = default;
};

// A record that JSON cannot hold as it is in memory (a date that is not finite).
struct RecordEncodingError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// JSON object forms. Encoding never writes null and leaves absent optionals out;
// it throws RecordEncodingError rather than write a value other than the record's.
// appendJson writes one compact object straight into `out` (the file writer's
// path: no intermediate JSON tree); toJson gives the same object as a value.
void appendJson(QByteArray& out, const ReviewCard& card);
void appendJson(QByteArray& out, const ConfusionLogEntry& entry);
void appendJson(QByteArray& out, const UsageEvent& event);
// True when both records are written as the same bytes: equal, with their dates
// the same bit for bit (0.0 and -0.0 are equal but written differently).
bool sameStoredForm(const ReviewCard& a, const ReviewCard& b);
bool sameStoredForm(const ConfusionLogEntry& a, const ConfusionLogEntry& b);
bool sameStoredForm(const UsageEvent& a, const UsageEvent& b);
// Decoding returns false with a description in `error` when the object does not
// satisfy the record's rules (required keys, types, canonical UUIDs, raw values).
nlohmann::json toJson(const ReviewCard& card);
nlohmann::json toJson(const ConfusionLogEntry& entry);
nlohmann::json toJson(const UsageEvent& event);
bool fromJson(const nlohmann::json& j, ReviewCard& out, std::string& error);
bool fromJson(const nlohmann::json& j, ConfusionLogEntry& out, std::string& error);
bool fromJson(const nlohmann::json& j, UsageEvent& out, std::string& error);

}  // namespace gm
