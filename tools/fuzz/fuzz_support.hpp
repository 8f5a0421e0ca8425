#pragma once
// What the fuzz targets share: a scratch folder for the parsers that read files, and one run's
// checks, which stop the process with a line naming the broken promise (libFuzzer then keeps
// the input as a crash file; the replayer exits non-zero).

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <stdlib.h>

#include "engine/core/log.hpp"

namespace fuzz {

/// The input as text.
inline std::string_view textOf(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// A folder of its own, removed with everything in it when the process ends normally. It
/// lives in memory (/dev/shm) where there is one, so the saves' flushes cost nothing.
class ScratchDir {
public:
    ScratchDir() {
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
        std::string pattern = (base / "quillow-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            engine::log("fuzz: cannot make a scratch folder under " + base.string());
            std::abort();
        }
        root_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return root_; }

private:
    std::filesystem::path root_;
};

/// One run of a target. While it lives the code's log lines stay off the terminal and are
/// kept for the checks; a failed check lets its own line through and aborts.
class Run {
public:
    Run() { capture_.emplace(/*quiet=*/true); }

    const engine::LogCapture& log() const { return *capture_; }

    void check(bool kept, std::string_view promise) {
        if (!kept) fail(promise);
    }

    [[noreturn]] void fail(std::string_view promise) {
        const std::string lines = capture_->text();
        capture_.reset();
        engine::log("fuzz: broken promise: " + std::string(promise));
        if (!lines.empty()) engine::log("fuzz: the run logged:\n" + lines);
        std::abort();
    }

private:
    std::optional<engine::LogCapture> capture_;
};

}  // namespace fuzz
