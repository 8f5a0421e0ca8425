/*
 * Reads a whole number from a JSON value by trying exact integer forms first and doubles last,
 * since a double can't hold every large int64_t exactly. Numbers and texts share fromDouble for
 * the range check and the rounding down.
 */
#include "game/scripts/wholeNumber.hpp"

#include <charconv>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

namespace game {

namespace {

std::optional<int64_t> fromDouble(double d) {
    // Past about 9.2e18 a double no longer converts to int64_t.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return std::nullopt;
    // Floor, not a plain cast, which would round towards zero: -2.5 gives -3.
    return static_cast<int64_t>(std::floor(d));
}

}  // namespace

std::optional<int64_t> wholeNumberOf(const engine::Json& value) {
    if (value.is_number_unsigned()) {
        const uint64_t u = value.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
        return static_cast<int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) return fromDouble(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
    // std::from_chars accepts a leading '-' but no '+'.
    if (begin < end && *begin == '+') ++begin;
    int64_t whole = 0;
    // The whole text must be used up: "250.0" stops at the '.', so it falls through to the double
    // parse below.
    if (auto [p, ec] = std::from_chars(begin, end, whole); ec == std::errc() && p == end) return whole;
    double d = 0;
    if (auto [p, ec] = std::from_chars(begin, end, d); ec == std::errc() && p == end) return fromDouble(d);
    return std::nullopt;
}

}  // namespace game
