/*
 * Walks a JSON tree depth first and logs each leaf under the path built on the way down. A secret
 * flag travels with the path, so everything beneath a key that names a credential is redacted too.
 */
#include "game/scripts/TablePrinter.hpp"

#include <algorithm>
#include <cctype>

#include "engine/core/log.hpp"

namespace game {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Taking unsigned char matters: tolower is undefined for negative values other than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Matches anywhere in the key and in either case, so "sessionToken" counts.
bool namesSecret(std::string_view key) {
    const std::string k = lower(key);
    return k.find("token") != std::string::npos || k.find("secret") != std::string::npos ||
           k.find("password") != std::string::npos;
}

std::string childPath(const std::string& path, const std::string& key) {
    if (!key.empty() && std::isalpha(static_cast<unsigned char>(key.front())) != 0) {
        return path + "." + key;
    }
    return path + "[\"" + key + "\"]";
}

std::string leafText(const engine::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return engine::toJson(value);
}

void walk(const engine::Json& value, const std::string& path, bool secret) {
    if (value.is_object()) {
        for (const auto& [key, child] : value.items()) {
            walk(child, childPath(path, key), secret || namesSecret(key));
        }
    } else if (value.is_array()) {
        // An index begins with a digit, so entry 0 of "a" is logged as a["0"].
        for (size_t i = 0; i < value.size(); ++i) walk(value[i], childPath(path, std::to_string(i)), secret);
    } else {
        engine::log(path + " = " + (secret ? std::string("<redacted>") : leafText(value)));
    }
}

}  // namespace

void TablePrinter::printTable(const engine::Json& value, std::string_view name) {
    walk(value, std::string(name), false);
}

}  // namespace game
