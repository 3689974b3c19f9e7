// The records' writer against the straightforward form files have always been
// written in (each string through QString::toUtf8, then escaped byte by byte):
// the bytes must be the same, so files written before and after read alike.
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/Uuid.h"
#include "records/JSONArrayFile.h"
#include "records/Records.h"

using namespace gm;
using json = nlohmann::json;

namespace {

namespace reference {

// Works on bytes after conversion, so every byte of a multi-byte character is 0x80 or more and
// reaches the last branch, where it is copied unchanged. The escapes therefore touch only ASCII.
// 0x7F is copied too, since only values below 0x20 are escaped.
void string(std::string& out, const QString& value) {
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

// Without a precision argument, to_chars gives the shortest text that reads back as the same
// double, at most 24 characters. The value must be finite, as JSON has no infinity or NaN.
void date(std::string& out, double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string text(buffer, end);
  out += text;
  // Keeps a whole number a floating-point one for a JSON reader: 10 becomes 10.0 and -0.0 becomes
  // -0.0, while 1e+16 already has an exponent and stays as it is.
  if (text.find_first_of(".eE") == std::string::npos) out += ".0";
}

// The first call opens the object and later calls put a comma, so each record must write at least
// one key before its closing brace is added. Names go out unescaped and must be plain ASCII
// without quotes or backslashes.
void key(std::string& out, bool& first, const char* name) {
  out += first ? "{\"" : ",\"";
  first = false;
  out += name;
  out += "\":";
}

// The order of the keys is part of what is compared, so a field moved here or in the writer fails
// the tests. An absent optional field leaves out its key and value together: the comma operator
// makes both one statement under the if.
std::string of(const ReviewCard& c) {
  std::string out;
  bool first = true;
  key(out, first, "id"), string(out, uuidString(c.id));
  key(out, first, "sourceText"), string(out, c.sourceText);
  key(out, first, "translation"), string(out, c.translation);
  if (c.targetLanguage) key(out, first, "targetLanguage"), string(out, *c.targetLanguage);
  if (c.direction) key(out, first, "direction"), string(out, rawValue(*c.direction));
  if (c.context) key(out, first, "context"), string(out, *c.context);
  key(out, first, "status"), string(out, rawValue(c.status));
  key(out, first, "nextNotificationDate"), date(out, c.nextNotificationDate);
  if (c.lastShownDate) key(out, first, "lastShownDate"), date(out, *c.lastShownDate);
  key(out, first, "dateAdded"), date(out, c.dateAdded);
  return out + "}";
}

std::string of(const ConfusionLogEntry& e) {
  std::string out;
  bool first = true;
  key(out, first, "word"), string(out, e.word);
  key(out, first, "translation"), string(out, e.translation);
  // Counts are written as integers, without the .0 that dates get, so the 64-bit extremes keep all
  // their digits.
  key(out, first, "seenCount"), out += std::to_string(e.seenCount);
  key(out, first, "lastSeen"), date(out, e.lastSeen);
  if (e.appContext) key(out, first, "appContext"), string(out, *e.appContext);
  return out + "}";
}

std::string of(const UsageEvent& e) {
  std::string out;
  bool first = true;
  key(out, first, "type"), string(out, rawValue(e.type));
  key(out, first, "date"), date(out, e.date);
  return out + "}";
}

// The overload of of() is picked by the element type. An empty list gives [] with nothing between
// the brackets.
template <typename T>
std::string array(const std::vector<T>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + of(list[i]);
  return out + "]";
}

}  // namespace reference

// Takes UTF-16 code units as they are, with no check of pairing, so that lone surrogates can be
// put into a string.
QString units(std::initializer_list<char16_t> codes) {
  QString s;
  for (char16_t c : codes) s.append(QChar(c));
  return s;
}

// Appends one unit at a time because the first is U+0000, which would end a C string. The result
// has 33 units: 0 to 0x1F, which must be escaped, and 0x7F, which must not.
QString allControlCharacters() {
  QString s;
  for (char16_t c = 0; c < 0x20; ++c) s.append(QChar(c));
  return s + QChar(0x7f);
}

// Texts a store may be handed: from other programs' selections, OCR and hand-edited files.
struct Text {
  const char* name;
  QString value;
  bool wellFormed = true;  // false: unpaired surrogates, which UTF-8 cannot carry
};

std::vector<Text> oddTexts() {
  QString longText;
  // Each round adds 9 UTF-16 units that become 17 bytes once escaped: a and b take 2, the three
  // escapes 6, and the other characters 2, 3 and 4. The whole is 180,000 units and 340,000 bytes,
  // so output is nearly twice the input length.
  for (int i = 0; i < 20000; ++i) longText += QStringLiteral("ab\"\\\n\u00e9\u94f6") + QChar(0xD83D) + QChar(0xDE00);
  // In the last entry only the first unit is unpaired, since the second and third form a valid
  // character. A writer must replace the one and still keep the other.
  return {
      {"empty", QString()},
      {"plain", QStringLiteral("house")},
      {"quotes and backslashes", QStringLiteral("say \"hi\" \\ back \\\"")},
      {"every control character", allControlCharacters()},
      {"two- and three-byte", QString::fromUtf8("déjà vu — 银行 ߿ࠀ \u2028\u2029 \ufeff")},
      {"highest BMP values", units({0xFFFD, 0xFFFE, 0xFFFF})},
      {"non-BMP", QString::fromUtf8("\U0001F1EB\U0001F1F7 \U00010000 \U0010FFFF")},
      {"long", longText},
      {"high surrogate at the end", units({'a', 0xD83D}), false},
      {"high surrogate before a letter", units({0xD83D, 'a'}), false},
      {"low surrogate alone", units({'a', 0xDE00, 'b'}), false},
      {"pair reversed", units({0xDE00, 0xD83D}), false},
      {"two high surrogates then a low one", units({0xD83D, 0xD83D, 0xDE00}), false},
  };
}

const double kDates[] = {0.0,
                         -0.0,
                         -1.0,
                         1.0 / 3.0,
                         7.0e8 + 0.000123,
                         1.0e16,
                         123456789012345680.0,
                         1.0e300,
                         std::numeric_limits<double>::denorm_min(),
                         -std::numeric_limits<double>::max()};

// What decoding makes of a record: a card without a direction reads as English to the target.
template <typename T>
std::vector<T> asDecoded(std::vector<T> list) {
  // The branch must be constexpr because the other record types have no direction member and would
  // not compile. The list is a copy, so the caller's records keep their absent direction.
  if constexpr (std::is_same_v<T, ReviewCard>) {
    for (ReviewCard& c : list) c.direction = c.direction.value_or(DetectedDirection::EnglishToTarget);
  }
  return list;
}

// Checks the bytes first, then that they decode, then that the decoded records encode to the
// reference bytes. A failed ASSERT leaves only this function, so a calling loop goes on with its
// next text.
template <typename T>
void expectSameBytesAndDecodes(const std::vector<T>& list, bool wellFormed, const std::string& what) {
  const QByteArray bytes = encodeJSONArray(list);
  const std::string expected = reference::array(list);
  ASSERT_EQ(bytes.toStdString(), expected) << what;
  std::vector<T> back;
  std::string error;
  ASSERT_TRUE(decodeJSONArray(bytes, back, error)) << what << ": " << error;
  // Unpaired surrogates are replaced on writing, so such texts cannot come back equal. For them
  // only the bytes and the second encoding are compared.
  if (wellFormed) {
    EXPECT_EQ(back, asDecoded(list)) << what;
  }
  // What is read back is written again the same way.
  EXPECT_EQ(encodeJSONArray(back).toStdString(), reference::array(back)) << what;
}

}  // namespace

TEST(RecordEncoding, CardsMatchTheReferenceForOddTextsDatesAndAbsentFields) {
  // The ids cover the null value, all bits set, and a mix with leading zeros and letters, where
  // padding or letter case could go wrong.
  QUuid allOnes;
  allOnes.data1 = 0xFFFFFFFF, allOnes.data2 = 0xFFFF, allOnes.data3 = 0xFFFF;
  std::fill(std::begin(allOnes.data4), std::end(allOnes.data4), 0xFF);
  const QUuid ids[] = {QUuid(), allOnes, QUuid::fromString(QStringLiteral("0123abcd-4567-89ef-0a1b-2c3d4e5f6789"))};

  for (const Text& text : oddTexts()) {
    std::vector<ReviewCard> deck;
    ReviewCard full;
    full.id = newUuid();
    full.sourceText = text.value;
    // Doubling also makes new neighbours. The reversed pair DE00 D83D becomes DE00 D83D DE00 D83D,
    // whose middle two units are now a valid pair between two lone ones.
    full.translation = text.value + text.value;
    full.targetLanguage = text.value;
    full.direction = DetectedDirection::TargetToEnglish;
    full.context = text.value;
    full.status = CardStatus::ReviewAgain;
    full.nextNotificationDate = 7.0e8;
    full.lastShownDate = 6.5e8 + 0.5;
    full.dateAdded = 6.0e8;
    deck.push_back(full);
    ReviewCard bare;  // every optional field absent
    bare.id = ids[deck.size() % std::size(ids)];
    bare.sourceText = text.value;
    bare.translation = text.value;
    bare.status = CardStatus::KnowIt;
    deck.push_back(bare);
    expectSameBytesAndDecodes(deck, text.wellFormed, text.name);
  }

  std::vector<ReviewCard> dated;
  for (size_t i = 0; i < std::size(kDates); ++i) {
    ReviewCard c;
    c.id = ids[i % std::size(ids)];
    c.sourceText = QStringLiteral("w");
    c.translation = QStringLiteral("t");
    c.direction = DetectedDirection::EnglishToTarget;
    // Each date field runs through the whole list from a different start. For i = 0 the card gets
    // 0.0, the lowest double and one third.
    c.nextNotificationDate = kDates[i];
    c.lastShownDate = kDates[std::size(kDates) - 1 - i];
    c.dateAdded = kDates[(i + 3) % std::size(kDates)];
    dated.push_back(c);
  }
  expectSameBytesAndDecodes(dated, true, "dates");
}

TEST(RecordEncoding, EntriesAndEventsMatchTheReference) {
  std::vector<ConfusionLogEntry> log;
  // The extremes of qint64 cannot pass through a double unharmed, so they show whether counts stay
  // integers all the way.
  const qint64 counts[] = {0, 1, -1, std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
  bool wellFormed = true;
  size_t i = 0;
  for (const Text& text : oddTexts()) {
    wellFormed = wellFormed && text.wellFormed;
    const std::optional<QString> context = i % 2 ? std::nullopt : std::optional<QString>(text.value);
    log.push_back({text.value, text.value, counts[i % std::size(counts)], kDates[i % std::size(kDates)], context});
    ++i;
  }
  // All texts share one list, including those with unpaired surrogates, so equality after decoding
  // is not asked for.
  expectSameBytesAndDecodes(log, false, "confusion log");

  std::vector<UsageEvent> events;
  // The size is read before the push, so the types alternate, beginning with Lookup.
  for (double d : kDates) events.push_back({events.size() % 2 ? UsageEventType::Review : UsageEventType::Lookup, d});
  expectSameBytesAndDecodes(events, true, "usage events");
  expectSameBytesAndDecodes(std::vector<UsageEvent>{}, true, "no events");
}

// Random texts over the characters that take each path of the writer.
TEST(RecordEncoding, RandomTextsMatchTheReference) {
  // Mostly the values on either side of a boundary: 0x7F and 0x80 for one or two bytes, 0x7FF and
  // 0x800 for two or three, and the first and last of both surrogate ranges with their outer
  // neighbours.
  const char16_t alphabet[] = {0x00, 0x08, 0x09, 0x0A, 0x1F, '"', '\\', '/', 'a', '~', 0x7F, 0x80, 0x7FF, 0x800,
                               0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
  // A fixed seed makes a failure repeat with the same texts.
  QRandomGenerator random(2026);
  std::vector<ConfusionLogEntry> log;
  for (int n = 0; n < 3000; ++n) {
    QString s;
    const int length = static_cast<int>(random.bounded(12));
    for (int k = 0; k < length; ++k) s.append(QChar(alphabet[random.bounded(int(std::size(alphabet)))]));
    log.push_back({s, QStringLiteral("t"), n, n + 0.5, std::nullopt});
  }
  const QByteArray bytes = encodeJSONArray(log);
  ASSERT_EQ(bytes.toStdString(), reference::array(log));
  // A second opinion from the JSON library, which throws on raw control characters and on invalid
  // UTF-8, so it would catch a mistake shared by writer and reference.
  EXPECT_NO_THROW(json::parse(bytes.cbegin(), bytes.cend()));
}

namespace {
// Everything derives from n, the id included, so the same n gives an equal card. card(5) has dates
// 700000005 and 700000001.25. The quotes in the translation make sure remembered text contains
// escapes.
ReviewCard card(int n) {
  ReviewCard c;
  c.id = QUuid(static_cast<uint>(n), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  c.sourceText = QStringLiteral("word %1").arg(n);
  c.translation = QStringLiteral("mot \"%1\"").arg(n);
  c.targetLanguage = QStringLiteral("fr");
  c.direction = DetectedDirection::EnglishToTarget;
  c.nextNotificationDate = 7.0e8 + n;
  c.dateAdded = 7.0e8 + n / 4.0;
  return c;
}

std::vector<ReviewCard> deckOf(int n) {
  std::vector<ReviewCard> deck;
  for (int i = 0; i < n; ++i) deck.push_back(card(i));
  return deck;
}
}  // namespace

// Each case: a deck encoded once, edited as a store may edit it, encoded again.
TEST(RecordEncoding, RememberedTextFollowsEveryKindOfEdit) {
  struct Case {
    const char* name;
    std::function<void(std::vector<ReviewCard>&)> edit;
  };
  // The edits run left to right within a case. After erasing index 2, d[2] is the former fourth
  // card, so the change lands right behind the gap. Cards 100 and 200 cannot equal one of the ten
  // already there.
  const Case cases[] = {
      {"unchanged", [](auto&) {}},
      {"one changed in the middle", [](auto& d) { d[5].translation = "changé"; }},
      {"same length, other text", [](auto& d) { d[3].sourceText = "word X"; }},
      {"date to the other zero", [](auto& d) { d[0].dateAdded = 0.0, d[1].dateAdded = -0.0; }},
      {"optional field dropped", [](auto& d) { d[2].targetLanguage.reset(), d[2].direction.reset(); }},
      {"appended", [](auto& d) { d.push_back(card(100)); }},
      {"first removed", [](auto& d) { d.erase(d.begin()); }},
      {"middle removed", [](auto& d) { d.erase(d.begin() + 4); }},
      {"last removed", [](auto& d) { d.pop_back(); }},
      {"two adjacent removed", [](auto& d) { d.erase(d.begin() + 2, d.begin() + 4); }},
      {"removed and the next changed", [](auto& d) { d.erase(d.begin() + 2), d[2].status = CardStatus::KnowIt; }},
      {"inserted in the middle", [](auto& d) { d.insert(d.begin() + 3, card(200)); }},
      {"one of two equal records removed", [](auto& d) { d[4] = d[5], d.erase(d.begin() + 4); }},
      {"reversed", [](auto& d) { std::reverse(d.begin(), d.end()); }},
      {"emptied", [](auto& d) { d.clear(); }},
  };
  for (const Case& c : cases) {
    std::vector<ReviewCard> deck = deckOf(10);
    // Prepares the zero case: card 1 goes from 0.0 to -0.0, which compare equal although their
    // texts differ. Reusing text on the strength of == alone would leave the old 0.0 in place.
    deck[1].dateAdded = 0.0;
    EncodedArray<ReviewCard> encoded;
    ASSERT_EQ(encoded.encode(deck), encodeJSONArray(deck)) << c.name;
    c.edit(deck);
    EXPECT_EQ(encoded.encode(deck), encodeJSONArray(deck)) << c.name;
    // Encoding again without an edit checks what was remembered from the edited list, not just
    // what was returned for it.
    EXPECT_EQ(encoded.encode(deck), encodeJSONArray(deck)) << c.name << " (again)";
  }
}

TEST(RecordEncoding, FailedEncodingKeepsTheRememberedText) {
  std::vector<ReviewCard> deck = deckOf(5);
  EncodedArray<ReviewCard> encoded;
  encoded.encode(deck);
  std::vector<ReviewCard> broken = deck;
  broken[4].dateAdded = std::numeric_limits<double>::infinity();
  // This change comes before the card that cannot be written, so a front-to-back encoder has met
  // it by the time it throws. The next encoding must not show "new".
  broken[1].translation = "new";
  EXPECT_THROW(encoded.encode(broken), RecordEncodingError);
  // The removal makes the encoder match its remembered text against shifted records, where
  // leftovers of the failed attempt would show up.
  deck.erase(deck.begin() + 2);
  EXPECT_EQ(encoded.encode(deck), encodeJSONArray(deck));
}

// Random edits of every kind, saved through the file after each: the file always
// holds what a fresh encoding of the list gives.
TEST(RecordEncoding, FileAfterRandomEditsIsAFreshEncoding) {
  QTemporaryDir dir;
  // One file object serves all steps, so anything it keeps between saves is carried through the
  // whole chain of edits.
  JSONArrayFile file(dir.filePath("log.json"), "Test");
  QRandomGenerator random(7);
  std::vector<ConfusionLogEntry> log;
  for (int step = 0; step < 300; ++step) {
    const int n = static_cast<int>(log.size());
    const int at = n ? static_cast<int>(random.bounded(n)) : 0;
    switch (random.bounded(5)) {
      // Two of the five choices append and one removes, so the list tends to grow. The other
      // choices do nothing while it is empty.
      case 0:
      case 1: log.push_back({QStringLiteral("w%1").arg(step), "t", 1, step + 0.5, std::nullopt}); break;
      case 2:
        if (n) log[at].seenCount += 1, log[at].appContext = QStringLiteral("Mail");
        break;
      case 3:
        if (n) log.erase(log.begin() + at);
        break;
      case 4:
        if (n) log[at].lastSeen = random.bounded(2) ? 0.0 : -0.0;
        break;
    }
    file.save(log);
    // Reads through a separate QFile, so the comparison is with what is on disk after save returns
    // and not with anything held in memory.
    QFile f(file.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ASSERT_EQ(f.readAll(), encodeJSONArray(log)) << "step " << step;
  }
}
