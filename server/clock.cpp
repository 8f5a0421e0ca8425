#include "server/clock.hpp"

#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>

namespace server {

std::optional<int64_t> parseSeconds(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::nullopt;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    if (*first == '+') ++first;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return value;
}

ServerClock::ServerClock(int64_t offsetSeconds, std::optional<std::filesystem::path> offsetFile)
    : fixedOffset_(offsetSeconds), file_(std::move(offsetFile)) {}

int64_t ServerClock::offset() const {
    if (!file_) return fixedOffset_;
    // Read on every call: the file is a few bytes, only tests use it, and a rewrite within
    // one tick of the file system's clock must still count.
    std::ifstream in(*file_);
    if (!in) return fixedOffset_;
    std::stringstream text;
    text << in.rdbuf();
    return parseSeconds(text.str()).value_or(fixedOffset_);
}

int64_t ServerClock::now() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since).count() + offset();
}

}  // namespace server
