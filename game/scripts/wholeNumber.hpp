#pragma once
// Whole numbers read from stored records and the backend's answers, which write them in more
// than one way: 250, 250.0, 2.5e2, "250" and " 250 " all mean 250.

#include <cstdint>
#include <optional>

#include "engine/system/json.hpp"

namespace game {

/// The whole number in `value`: a JSON number, or a text holding one (spaces around and a
/// leading '+' allowed, exponents taken). Fractions are rounded down. Nothing for any other
/// value, and for a number beyond int64_t.
std::optional<int64_t> wholeNumberOf(const engine::Json& value);

}  // namespace game
