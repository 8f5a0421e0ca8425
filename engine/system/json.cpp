#include "engine/system/json.hpp"

namespace engine {

std::optional<Json> parseJson(std::string_view text) {
    // No exceptions: a parse error gives a "discarded" value instead.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string toJson(const Json& value, int indent) {
    return value.dump(indent, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace engine
