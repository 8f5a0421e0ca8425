#pragma once
// The server's clock: the system's UTC clock in whole seconds plus an offset. The offset is
// fixed at start (--clock-offset) or read from a file (--clock-file) that may be rewritten
// while the server runs, so that tests can move the server across a week's end. The file
// holds an offset in seconds ("-3600"), or "@" and a time at which the clock stands still
// ("@1767787200").

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace server {

class ServerClock {
public:
    explicit ServerClock(int64_t offsetSeconds = 0,
                         std::optional<std::filesystem::path> offsetFile = std::nullopt);

    /// Whole UTC seconds since the Unix epoch, offset.
    int64_t now() const;
    /// The offset in force now: the file's when it exists and holds one (or a still time),
    /// else the fixed one.
    int64_t offset() const;

private:
    std::optional<std::string> fileText() const;
    static int64_t systemNow();
    static std::optional<int64_t> frozenTime(const std::string& text);

    int64_t fixedOffset_;
    std::optional<std::filesystem::path> file_;
};

/// A whole number of seconds from text such as "-3600" or "604800"; absent otherwise.
std::optional<int64_t> parseSeconds(const std::string& text);

}  // namespace server
