#pragma once
// JSON for the whole program: nlohmann/json, wrapped so that decoding outside data never
// throws and encoding never fails on bytes that are not valid UTF-8.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace engine {

using Json = nlohmann::json;

/// The deepest nesting of arrays and objects parseJson() takes. Copying, comparing and
/// encoding a value recurse once per level, so a deeper one could exhaust the stack later.
inline constexpr int kJsonMaxDepth = 256;

/// Decodes `text` as one JSON value. Answers nothing for any malformed input (truncated,
/// invalid UTF-8, trailing garbage, nested deeper than kJsonMaxDepth); never throws.
std::optional<Json> parseJson(std::string_view text);

/// Encodes `value` compactly (or indented by `indent` spaces when indent >= 0). Text members
/// that are not valid UTF-8 have their bad bytes replaced by U+FFFD rather than throwing.
std::string toJson(const Json& value, int indent = -1);

}  // namespace engine
