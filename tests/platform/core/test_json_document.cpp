/*
 * Runs byte strings through parseJsonDocument and checks that each yields either a document or an
 * error containing the expected phrase.
 */
#include <gtest/gtest.h>

#include "platform/core/JsonDocument.h"

using namespace gm;

TEST(JsonDocument, TheWholeFileIsTheDocumentAndItsDepthIsBounded) {
  // nested(2) gives [[]], so depth is the count of open arrays. Wrapping the result in an object,
  // as one row does, adds a level.
  auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
  const struct {
    QByteArray bytes;
    const char* error;  // empty: parses
  } cases[] = {
      {" {\"a\": [1, {\"b\": null}]}\n", ""},
      {nested(kMaxStoredJsonDepth), ""},
      {nested(kMaxStoredJsonDepth + 1), "the document is nested deeper than 16 levels"},
      {"{\"a\":" + nested(1000000) + "}", "the document is nested deeper than 16 levels"},
      {QByteArray("[1]\0[2]", 7), "the file holds a NUL byte at offset 3"},
      {QByteArray("\"a\0b\"", 5), "the file holds a NUL byte at offset 2"},
      {"[1] [2]", "parse error"},
      {"", "parse error"},
      {"[1,", "parse error"},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto document = parseJsonDocument(c.bytes, error);
    EXPECT_EQ(document.has_value(), *c.error == '\0') << c.bytes.left(40).toStdString();
    // Finding an empty string succeeds at position 0, so the row that parses passes here whatever
    // the error holds; has_value() decides it.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  std::string error;
  const auto document = parseJsonDocument(R"({"a":[1,{"b":"c"}],"a":2})", error);
  ASSERT_TRUE(document);
  EXPECT_EQ(*document, nlohmann::json({{"a", 2}}));  // the last of a repeated key, as nlohmann::json::parse
}
