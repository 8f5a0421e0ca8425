#pragma once
// Digests and random tokens for request signing and sessions.

#include <string>
#include <string_view>

namespace server {

/// MD5 of `data` as 32 lower-case hexadecimal digits (the peer's request signature).
std::string md5Hex(std::string_view data);
/// SHA-256 of `data` as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view data);
/// True when both texts are equal; the time taken depends only on their lengths.
bool constantTimeEqual(std::string_view a, std::string_view b);
/// 128 bits from the system's cryptographic generator as 32 lower-case hexadecimal digits.
std::string randomToken();

}  // namespace server
