#pragma once
// Building addresses and form bodies from outside values without changing their meaning.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

/// Percent-encodes every byte except the unreserved ones (A-Z a-z 0-9 - . _ ~) and those in
/// `keep`, as an address component or a form value needs.
std::string percentEncode(std::string_view text, std::string_view keep = {});

/// The pairs as a form body or query ("a=1&b=x%20y"), names and values percent-encoded, in
/// the order given.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& pairs);

/// The name=value pairs of a form body or query, in order, percent-decoded ("+" is a space).
/// Absent when an escape is malformed ("%4" or "%zz").
std::optional<std::vector<std::pair<std::string, std::string>>> formDecode(std::string_view text);

}  // namespace engine
