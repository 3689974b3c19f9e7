/*
 * Parses bytes into a JSON tree by passing each parser event on to nlohmann's tree builder while
 * counting the open objects and arrays. A handler that returns false ends the parse, which is how
 * excessive nesting stops it early. Both that case and a syntax error leave their description in
 * the caller's string, and no partial tree is returned.
 */
#include "platform/core/JsonDocument.h"

namespace gm {
namespace {

using json = nlohmann::json;

// Builds the tree as nlohmann's own parser does, stopping at the first level too deep.
class DepthLimitedBuilder : public nlohmann::json_sax<json> {
 public:
  DepthLimitedBuilder(json& result, int maxDepth, std::string& error)
      : dom_(result, false), maxDepth_(maxDepth), error_(error) {}

  bool null() override { return dom_.null(); }
  bool boolean(bool v) override { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) override { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override { return dom_.number_float(v, s); }
  bool string(string_t& v) override { return dom_.string(v); }
  bool binary(binary_t& v) override { return dom_.binary(v); }
  bool key(string_t& v) override { return dom_.key(v); }
  // The depth is checked first, so the tree builder never hears of a level that is refused.
  bool start_object(std::size_t n) override { return enter() && dom_.start_object(n); }
  bool end_object() override {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) override { return enter() && dom_.start_array(n); }
  bool end_array() override {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = e.what();
    return false;
  }

 private:
  // With a limit of 2, "[[1]]" passes, while the third bracket of "[[[" raises the depth to 3 and
  // fails. The parser does not call parse_error for a refusal by a handler, so the reason is set
  // here.
  bool enter() {
    if (++depth_ <= maxDepth_) return true;
    error_ = "the document is nested deeper than " + std::to_string(maxDepth_) + " levels";
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  int depth_ = 0;
  const int maxDepth_;
  std::string& error_;
};

}  // namespace

std::optional<json> parseJsonDocument(const QByteArray& bytes, std::string& error, int maxDepth) {
  const qsizetype nul = bytes.indexOf('\0');
  if (nul >= 0) {
    error = "the file holds a NUL byte at offset " + std::to_string(nul);
    return std::nullopt;
  }
  json result;
  bool ok = false;
  {
    // The builder refers to `result` and `error`, so both are declared outside its scope and
    // outlive it.
    DepthLimitedBuilder builder(result, maxDepth, error);
    try {
      ok = json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder);
    } catch (const json::exception& e) {
      error = e.what();
      ok = false;
    }
  }
  if (!ok) {
    if (error.empty()) error = "the document could not be parsed";
    return std::nullopt;  // `result` and its partial tree are freed here
  }
  return result;
}

}  // namespace gm
