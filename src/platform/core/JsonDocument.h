#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace gm {

// Nesting no file of this program reaches (its deepest values are a list in an
// object, or an object in a list); room is left for values a later version adds.
inline constexpr int kMaxStoredJsonDepth = 16;

// The whole of `bytes` as one JSON document, or none with a description in
// `error`. Unlike nlohmann::json::parse, a NUL byte anywhere is an error (its
// lexer takes one for the end of the input and ignores what follows), and so is
// nesting deeper than `maxDepth`, found while parsing so that a hostile file
// costs neither stack nor memory.
std::optional<nlohmann::json> parseJsonDocument(const QByteArray& bytes, std::string& error,
                                                int maxDepth = kMaxStoredJsonDepth);

}  // namespace gm
