/*
 * Wraps OpenSSL's digests, comparison and random bytes; binary results pass through hex(), so
 * callers get lower-case text, and a failed digest or random fill throws instead of giving a
 * partial result.
 */
#include "server/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace server {

namespace {

std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
    return out;
}

std::string digest(const EVP_MD* md, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    // Set by EVP_Digest to the real length, since the buffer has room for the longest digest: 16
    // for MD5, hence 32 digits.
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr) != 1) {
        throw std::runtime_error("digest failed");
    }
    return hex(out.data(), size);
}

}  // namespace

std::string md5Hex(std::string_view data) { return digest(EVP_md5(), data); }

std::string sha256Hex(std::string_view data) { return digest(EVP_sha256(), data); }

bool constantTimeEqual(std::string_view a, std::string_view b) {
    // CRYPTO_memcmp reads the same count from both sides, so unequal lengths must be turned away
    // before it.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string randomToken() {
    std::array<unsigned char, 16> bytes{};
    // Checked because the array starts as zeros, and a failed fill would otherwise become a
    // predictable token.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("the system's random generator failed");
    }
    return hex(bytes.data(), bytes.size());
}

}  // namespace server
