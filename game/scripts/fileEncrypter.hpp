#pragma once
// The save-file scrambler. A record (object or list) is written as JSON text whose bytes are
// hidden behind a running XOR: the byte at position i (counting from 1) is stored as the
// number byte XOR (base + i), and the file holds the JSON array of those numbers. The sum
// base + i is not reduced modulo 256, so positions past 255 - base store numbers above 255.
// It keeps casual editing out of the save files; it is not encryption.
//
// Files live in the documents directory and are replaced atomically, so a crash during a save
// leaves the previous file whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/system/json.hpp"

namespace engine {
class Files;
}

namespace game {

class FileEncrypter {
public:
    /// The base value of the scrambler. Changing it makes every existing save unreadable.
    static constexpr std::uint8_t kDefaultBase = 37;
    /// Suffix of a file that could not be read back and was moved out of the way.
    static constexpr std::string_view kUnreadableSuffix = ".unreadable";

    /// Save files are far smaller (a profile is about 2 KB); a larger one is damaged and is
    /// not read at all.
    static constexpr size_t kMaxFileBytes = 1u << 20;

    enum class ReadStatus {
        ok,
        missing,
        /// There, but its contents are no record (or it is larger than kMaxFileBytes).
        unreadable,
        /// There, but it could not be opened or read (a permission, a folder in its place):
        /// nothing is known of its contents. Such a file is never saved over by this object.
        unopened,
    };

    /// What read() found. `record` is set only for ok; `problem` says why a file is unreadable.
    struct ReadResult {
        ReadStatus status = ReadStatus::missing;
        std::optional<engine::Json> record;
        std::string problem;
    };

    /// `files` must outlive this object.
    explicit FileEncrypter(const engine::Files& files, std::uint8_t base = kDefaultBase);

    std::uint8_t base() const { return base_; }

    /// The scrambled form of `text`: the JSON array of byte XOR (base + position).
    static std::string scramble(std::string_view text, std::uint8_t base);
    /// The text hidden in `scrambled`, or nothing when it is not a JSON array of numbers that
    /// unscramble to bytes; `problem`, when given, receives the reason.
    static std::optional<std::string> unscramble(std::string_view scrambled, std::uint8_t base,
                                                 std::string* problem = nullptr);

    /// Encodes `record` as JSON, scrambles it and replaces the file `fileName` of the
    /// documents directory with it. False (and one log line) when it could not be written;
    /// the previous file then stays as it was. A file that read() found unopened is not
    /// written (false, no log line: the read said it).
    bool encodeAndSave(const engine::Json& record, const std::string& fileName) const;
    /// The record read back from `fileName`, or nothing when the file is missing or cannot
    /// be read back.
    std::optional<engine::Json> openAndDecrypt(const std::string& fileName) const;
    /// Like openAndDecrypt(), but tells a missing file from one that exists and is unreadable.
    ReadResult read(const std::string& fileName) const;
    /// Moves an unreadable `fileName` to `fileName` + ".unreadable" (replacing an older one)
    /// and logs one line with `problem`. True when the file was moved.
    bool setAside(const std::string& fileName, std::string_view problem) const;

    /// Where `fileName` lives.
    std::filesystem::path pathOf(const std::string& fileName) const;

private:
    const engine::Files& files_;
    std::uint8_t base_;
    // Files found there but not readable: what they hold may be the player's only copy.
    mutable std::set<std::string> unopened_;
};

}  // namespace game
