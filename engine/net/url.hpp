#pragma once
// Building addresses and form bodies from outside values without changing their meaning.

#include <string>
#include <string_view>

namespace engine {

/// Percent-encodes every byte except the unreserved ones (A-Z a-z 0-9 - . _ ~) and those in
/// `keep`, as an address component or a form value needs.
std::string percentEncode(std::string_view text, std::string_view keep = {});

}  // namespace engine
