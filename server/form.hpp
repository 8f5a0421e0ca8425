#pragma once
// Form bodies (application/x-www-form-urlencoded) as the game sends them, read within limits.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct FormLimits {
    std::size_t maxFields = 64;
    std::size_t maxFieldBytes = 8 * 1024;  // a decoded name or value
};

struct Form {
    std::vector<std::pair<std::string, std::string>> fields;

    /// The value of the only field called `name`; absent when there is none.
    const std::string* find(std::string_view name) const;
    /// How many fields are called `name`.
    std::size_t count(std::string_view name) const;
};

/// The form in `body`, or the reason it is not one within `limits` (too many fields, a field
/// too long, a broken percent escape, a field without "=").
struct FormResult {
    std::optional<Form> form;
    std::string error;
};
FormResult parseForm(std::string_view body, const FormLimits& limits);

/// Decodes percent escapes and "+" (a space); absent when an escape is broken.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace server
