#pragma once
// MD5 digests for request signing and cache keys (not for security).

#include <string>
#include <string_view>

namespace engine {

/// The MD5 digest of `data` as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view data);

}  // namespace engine
