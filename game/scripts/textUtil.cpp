#include "game/scripts/textUtil.hpp"

namespace game {

std::vector<std::string> TextUtil::strtok(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        if (!text.empty()) pieces.emplace_back(text);
        return pieces;
    }
    size_t start = 0;
    for (size_t found = text.find(delimiter); found != std::string_view::npos;
         found = text.find(delimiter, start)) {
        // Only an empty piece at the very beginning is dropped; empty ones further on stay.
        if (found > start || start > 0) pieces.emplace_back(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    if (start < text.size()) pieces.emplace_back(text.substr(start));
    return pieces;
}

std::string TextUtil::positionToString(int64_t place) {
    // The last digit and the last two of the place's magnitude pick the suffix, so -1 reads
    // "-1st" rather than falling through the signed remainder.
    const uint64_t magnitude = place < 0 ? 0 - static_cast<uint64_t>(place) : static_cast<uint64_t>(place);
    const uint64_t d = magnitude % 10;
    const uint64_t h = magnitude % 100;
    const char* suffix = "th";
    if (d == 1 && h != 11) {
        suffix = "st";
    } else if (d == 2 && h != 12) {
        suffix = "nd";
    } else if (d == 3 && h != 13) {
        suffix = "rd";
    }
    return std::to_string(place) + suffix;
}

std::string TextUtil::scoreToCommaString(int64_t score) {
    const bool negative = score < 0;
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(score) : static_cast<uint64_t>(score);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (negative) out += '-';
    // The first group holds what is left over after the groups of three on the right.
    const size_t firstGroup = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    out.append(digits, 0, firstGroup);
    for (size_t i = firstGroup; i < digits.size(); i += 3) {
        out += ',';
        out.append(digits, i, 3);
    }
    return out;
}

}  // namespace game
