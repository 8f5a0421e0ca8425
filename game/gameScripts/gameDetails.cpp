#include "game/gameScripts/gameDetails.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace game {

namespace {

std::optional<int> toWholeNumber(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::round(value);
    if (rounded < std::numeric_limits<int>::min() || rounded > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(rounded);
}

// The backend sends numbers either as JSON numbers or as texts such as "90000".
std::optional<int> numberFrom(const engine::Json& value) {
    if (value.is_number()) return toWholeNumber(value.get<double>());
    if (!value.is_string()) return std::nullopt;
    std::string_view text = value.get_ref<const std::string&>();
    constexpr std::string_view kSpace = " \t\r\n";
    const auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(kSpace) - first + 1);
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return toWholeNumber(parsed);
}

void setField(const engine::Json& settings, const char* name, int& field) {
    const auto it = settings.find(name);
    if (it == settings.end()) return;
    if (const auto number = numberFrom(*it)) field = *number;
}

}  // namespace

void GameDetails::setFromResponse(const engine::Json& gameSettings) {
    if (!gameSettings.is_array() || gameSettings.empty() || !gameSettings.front().is_object()) {
        return;
    }
    const engine::Json& settings = gameSettings.front();
    setField(settings, "timeBonusPerSecond", timeBonusPerSecond);
    setField(settings, "completedRowBonus", completedRowBonus);
    setField(settings, "completedCardBonus", completedCardBonus);
    setField(settings, "roundLengthMS", roundLengthMS);
    setField(settings, "roundLengthExtraMS", roundLengthExtraMS);
    setField(settings, "bonusDurationMS", bonusDurationMS);
    setField(settings, "bonusDurationExtraMS", bonusDurationExtraMS);
}

}  // namespace game
