#pragma once
// The diagnostic log: plain lines on standard output, no levels. Tests capture lines to
// assert on them. Secrets never reach this function unredacted (see redact()).

#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Writes one line to standard output (a newline is added) and hands it to every live capture.
void log(std::string_view line);

/// Returns `text` with every occurrence of each secret replaced by "<redacted>".
/// Empty secrets are ignored.
std::string redact(std::string_view text, const std::vector<std::string>& secrets);

/// Collects every line logged while it lives. Captures nest; each receives every line.
/// With `quiet`, lines are not echoed to standard output while this capture lives.
class LogCapture {
public:
    explicit LogCapture(bool quiet = true);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    /// True when some line contains `fragment`.
    bool contains(std::string_view fragment) const;
    /// Number of lines that contain `fragment`.
    int count(std::string_view fragment) const;
    /// Every line joined with newlines.
    std::string text() const;
    void clear() { lines_.clear(); }

private:
    friend void log(std::string_view line);
    std::vector<std::string> lines_;
    bool quiet_;
};

}  // namespace engine
