#pragma once
// Text helpers shared by every screen: splitting texts at "|" line breaks, English ordinals
// for places and thousands separators for scores.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class TextUtil {
public:
    /// Splits `text` at every `delimiter`. A leading delimiter gives no empty first piece and
    /// a trailing one no empty last piece, while two delimiters in a row further on give an
    /// empty piece: "a|b" -> {a, b}, "|a" -> {a}, "a|" -> {a}, "a||b" -> {a, "", b}, "" -> {}.
    /// An empty delimiter gives the whole text as one piece.
    static std::vector<std::string> strtok(std::string_view text, std::string_view delimiter);

    /// The place with its English ordinal suffix (in every language): 1st, 2nd, 3rd, 4th,
    /// 11th, 12th, 13th, 21st, 111th.
    static std::string positionToString(int64_t place);

    /// The score's digits with "," between groups of three from the right: 1234567 ->
    /// "1,234,567". A negative score keeps its sign in front of the digits.
    static std::string scoreToCommaString(int64_t score);
};

}  // namespace game
