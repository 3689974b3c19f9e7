/*
 * Checks which JSON objects the records accept, what they fill in for absent fields, and what they
 * write back. Most rejection cases start from one valid object and change a single thing, so the
 * outcome rests on that change alone. Tests of the rules only ask whether decoding succeeds, while
 * the round-trip tests keep the decoded record and compare its fields or its text.
 */
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "platform/core/Uuid.h"
#include "records/JSONArrayFile.h"
#include "records/Records.h"

using namespace gm;
using json = nlohmann::json;

namespace {
// Upper case with hyphens is also the form toJson writes, which lets the round trip compare its
// output with this constant directly.
const char* kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Holds the required keys and two dates, with direction, context, targetLanguage and lastShownDate
// left out. Each call builds a new object, so edits do not carry over.
json baseCard() {
  return json{{"id", kId}, {"sourceText", "house"}, {"translation", "maison"}, {"status", "new"},
              {"nextNotificationDate", 1.5}, {"dateAdded", 2.25}};
}

// Drops the record and the error text, leaving only the verdict. T appears in no parameter, so
// callers must name it.
template <typename T>
bool decodes(const json& j) {
  T out;
  std::string error;
  return fromJson(j, out, error);
}
}  // namespace

TEST(RecordJson, CardDecodingRules) {
  struct Case {
    const char* name;
    std::function<void(json&)> edit;
    bool ok;
  };
  // A required field fails when missing or null. An optional one may be null, which counts as
  // absent, but a wrong type or unknown name still fails the card. Ids may be in either letter
  // case but need hyphens and no braces, a stricter rule than QUuid's own parsing, which takes
  // braces.
  const Case cases[] = {
      {"complete", [](json&) {}, true},
      {"missing id", [](json& j) { j.erase("id"); }, false},
      {"null sourceText", [](json& j) { j["sourceText"] = nullptr; }, false},
      {"missing translation", [](json& j) { j.erase("translation"); }, false},
      {"missing status", [](json& j) { j.erase("status"); }, false},
      {"unknown status", [](json& j) { j["status"] = "learned"; }, false},
      {"status wrong type", [](json& j) { j["status"] = 1; }, false},
      {"unknown direction", [](json& j) { j["direction"] = "both"; }, false},
      {"null direction", [](json& j) { j["direction"] = nullptr; }, true},
      {"lower-case id", [](json& j) { j["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"; }, true},
      {"braced id", [](json& j) { j["id"] = std::string("{") + kId + "}"; }, false},
      {"id without hyphens", [](json& j) { j["id"] = "E621E1F8C36C495A93FC0C247A3E6E5F"; }, false},
      {"id as number", [](json& j) { j["id"] = 5; }, false},
      {"date as string", [](json& j) { j["dateAdded"] = "2020-01-01"; }, false},
      {"lastShownDate null", [](json& j) { j["lastShownDate"] = nullptr; }, true},
      {"lastShownDate string", [](json& j) { j["lastShownDate"] = "x"; }, false},
      {"targetLanguage number", [](json& j) { j["targetLanguage"] = 3; }, false},
      {"context kept", [](json& j) { j["context"] = "a note"; }, true},
      {"unknown key", [](json& j) { j["extra"] = {1, 2}; }, true},
      {"not an object", [](json& j) { j = json::array(); }, false},
  };
  for (const auto& c : cases) {
    json j = baseCard();
    c.edit(j);
    EXPECT_EQ(decodes<ReviewCard>(j), c.ok) << c.name;
  }
}

TEST(RecordJson, CardDefaultsAndRoundTrip) {
  // Must be in place before fromJson runs, because the two erased dates are filled from the
  // current time and are expected to be exactly 1234.5.
  test::FixedClock clock(1234.5);
  json j = baseCard();
  j.erase("nextNotificationDate");
  j.erase("dateAdded");
  j["lastShownDate"] = nullptr;
  j["context"] = "kept";
  j["unknown"] = true;
  ReviewCard card;
  std::string error;
  ASSERT_TRUE(fromJson(j, card, error)) << error;
  EXPECT_EQ(card.direction, DetectedDirection::EnglishToTarget);
  EXPECT_EQ(card.nextNotificationDate, 1234.5);
  EXPECT_EQ(card.dateAdded, 1234.5);
  EXPECT_FALSE(card.lastShownDate.has_value());

  // The object is const, where operator[] on a missing key is undefined, so absent keys are tested
  // with contains instead.
  const json out = toJson(card);
  EXPECT_EQ(out["direction"], "englishToTarget");
  EXPECT_EQ(out["context"], "kept");
  EXPECT_EQ(out["id"], kId);
  EXPECT_FALSE(out.contains("lastShownDate"));
  EXPECT_FALSE(out.contains("unknown"));
  EXPECT_FALSE(out.contains("targetLanguage"));
}

TEST(RecordJson, NewCardObjectHasExactlyItsKeys) {
  ReviewCard card;
  card.id = newUuid();
  card.sourceText = "house";
  card.translation = "maison";
  card.targetLanguage = "fr";
  card.direction = DetectedDirection::EnglishToTarget;
  card.nextNotificationDate = 10;
  card.dateAdded = 10;
  const json o = toJson(card);
  // Comparing whole sets catches an extra key as well as a missing one. The unset context and
  // lastShownDate must not appear, while status must, although the test leaves it at its default.
  std::set<std::string> keys;
  for (auto it = o.begin(); it != o.end(); ++it) keys.insert(it.key());
  EXPECT_EQ(keys, (std::set<std::string>{"id", "sourceText", "translation", "targetLanguage", "direction", "status",
                                         "nextNotificationDate", "dateAdded"}));
  const std::string text = o.dump();
  // Absent fields are left out and not written as null. None of the values set above contains that
  // word, so a plain text search is enough.
  EXPECT_EQ(text.find("null"), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(o["id"].get<std::string>(), uuidString(card.id).toStdString());
}

TEST(RecordJson, DatesKeepFullPrecisionAndStayNumbers) {
  for (double d : {0.0, -1.0, 123456789.123456789, 1.0 / 3.0, 7.0e8 + 0.000123}) {
    UsageEvent e{UsageEventType::Review, d};
    const QByteArray text = encodeJSONArray(std::vector<UsageEvent>{e});
    std::vector<UsageEvent> back;
    std::string error;
    ASSERT_TRUE(decodeJSONArray(text, back, error)) << error;
    ASSERT_EQ(back.size(), 1u);
    // Exact equality is meant here: the written digits must restore the same double, even for one
    // third.
    EXPECT_EQ(back[0].date, d) << text.toStdString();
    // A whole value such as -1.0 must keep its fraction in the text, since a bare -1 would be
    // parsed as an integer.
    EXPECT_TRUE(json::parse(text.cbegin(), text.cend())[0]["date"].is_number_float()) << text.toStdString();
  }
}

TEST(RecordJson, EntryAndEventRules) {
  // Each change below starts again from this object, so refusals do not build on one another. A
  // count must be a JSON integer: both "2" and 2.5 are refused.
  const json entry{{"word", "Haus"}, {"translation", "house"}, {"seenCount", 2}, {"lastSeen", 5.5}};
  EXPECT_TRUE(decodes<ConfusionLogEntry>(entry));
  json e = entry;
  e["seenCount"] = "2";
  EXPECT_FALSE(decodes<ConfusionLogEntry>(e));
  e = entry;
  e["seenCount"] = 2.5;
  EXPECT_FALSE(decodes<ConfusionLogEntry>(e));
  e = entry;
  e["appContext"] = nullptr;
  EXPECT_TRUE(decodes<ConfusionLogEntry>(e));
  e = entry;
  e.erase("lastSeen");
  EXPECT_FALSE(decodes<ConfusionLogEntry>(e));

  ConfusionLogEntry decoded;
  std::string error;
  ASSERT_TRUE(fromJson(entry, decoded, error));
  EXPECT_FALSE(decoded.appContext.has_value());
  EXPECT_TRUE(toJson(decoded)["seenCount"].is_number_integer());
  EXPECT_FALSE(toJson(decoded).contains("appContext"));

  // A date may be read from an integer, although the writer puts a fraction or exponent in every
  // date.
  EXPECT_TRUE(decodes<UsageEvent>(json{{"type", "lookup"}, {"date", 1}}));
  EXPECT_FALSE(decodes<UsageEvent>(json{{"type", "share"}, {"date", 1}}));
  EXPECT_FALSE(decodes<UsageEvent>(json{{"type", "review"}}));
  EXPECT_FALSE(decodes<UsageEvent>(json{{"date", 1}}));
}

TEST(RecordJson, EnumerationRawValues) {
  // These names are stored in the files, so changing one would make existing records unreadable.
  // Matching is case-sensitive, and an unknown or empty name gives nullopt instead of a default.
  EXPECT_EQ(rawValue(CardStatus::KnowIt), "knowIt");
  EXPECT_EQ(rawValue(CardStatus::ReviewAgain), "reviewAgain");
  EXPECT_EQ(rawValue(DetectedDirection::TargetToEnglish), "targetToEnglish");
  EXPECT_EQ(rawValue(UsageEventType::Lookup), "lookup");
  EXPECT_EQ(cardStatusFromRaw("KnowIt"), std::nullopt);
  EXPECT_EQ(detectedDirectionFromRaw("englishToTarget"), DetectedDirection::EnglishToTarget);
  EXPECT_EQ(usageEventTypeFromRaw(""), std::nullopt);
}

TEST(RecordJson, TextsSurviveEscaping) {
  const QString texts[] = {
      QString::fromUtf8("say \"hi\" \\ back"), QString::fromUtf8("line\nbreak\ttab\r\b\f"),
      QString(QChar(0x01)) + QChar(0x1f) + "x", QString::fromUtf8("déjà vu — 银行 \U0001F1EB\U0001F1F7"),
      QString(QChar(0x2028)) + "sep", QString()};
  for (const QString& t : texts) {
    // The same text goes into the optional field too. For the last sample that field is present
    // but empty, and must come back so and not as absent.
    ConfusionLogEntry e{t, t, 3, 12.5, t};
    const QByteArray text = encodeJSONArray(std::vector<ConfusionLogEntry>{e});
    std::vector<ConfusionLogEntry> back;
    std::string error;
    ASSERT_TRUE(decodeJSONArray(text, back, error)) << error << " " << text.toStdString();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], e) << text.toStdString();
    // Newlines inside texts are escaped and the writer adds none of its own, so the array stays on
    // one line.
    EXPECT_FALSE(text.contains('\n'));
  }
}
