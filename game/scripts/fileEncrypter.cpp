/*
 * Keeps JSON records in the documents directory as scrambled lists of numbers. Saving serialises,
 * scrambles and writes atomically; read runs the steps backwards and reports how far it got. Both
 * directions must use the same base, or the text does not come back. They also share the set of
 * unopened names, which read fills and encodeAndSave consults before it writes.
 */
#include "game/scripts/fileEncrypter.hpp"

#include "engine/core/log.hpp"
#include "engine/system/files.hpp"

namespace game {

namespace {

// Save files are named by the game itself; anything that could leave the documents
// directory is refused rather than joined onto it.
bool isPlainName(const std::string& fileName) {
    // Without a slash the name is a single path component, and "." and ".." would name
    // directories. An embedded NUL would cut the name short in C file calls.
    return !fileName.empty() && fileName != "." && fileName != ".." &&
           fileName.find('/') == std::string::npos && fileName.find('\0') == std::string::npos;
}

}  // namespace

FileEncrypter::FileEncrypter(const engine::Files& files, std::uint8_t base)
    : files_(files), base_(base) {}

std::string FileEncrypter::scramble(std::string_view text, std::uint8_t base) {
    std::string out;
    // A growth hint only: four characters per byte cover values up to 999 with their comma, and
    // later positions may need more.
    out.reserve(text.size() * 4 + 2);
    out += '[';
    uint64_t position = 0;
    for (char c : text) {
        ++position;
        // Positions count from 1 and the sum is 64 bits wide, so it does not wrap at 256. With
        // base 10, "AA" becomes [74,77]: 65 ^ 11, then 65 ^ 12.
        uint64_t value = static_cast<unsigned char>(c) ^ (base + position);
        if (position > 1) out += ',';
        out += std::to_string(value);
    }
    out += ']';
    return out;
}

std::optional<std::string> FileEncrypter::unscramble(std::string_view scrambled, std::uint8_t base,
                                                     std::string* problem) {
    auto fail = [problem](std::string why) -> std::optional<std::string> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    std::optional<engine::Json> numbers = engine::parseJson(scrambled);
    if (!numbers) return fail("not JSON");
    if (!numbers->is_array()) return fail("not a list of numbers");

    std::string text;
    text.reserve(numbers->size());
    uint64_t position = 0;
    for (const engine::Json& element : *numbers) {
        ++position;
        // Only whole non-negative numbers were ever written; nlohmann keeps those unsigned.
        if (!element.is_number_unsigned()) {
            return fail("element " + std::to_string(position) + " is not a whole number");
        }
        // XOR with the same sum undoes scramble: with base 10, 74 at position 1 gives 74 ^ 11 =
        // 65, "A".
        uint64_t value = element.get<uint64_t>() ^ (base + position);
        // Tested before the cast, which would silently drop the high bits. A wrong number that
        // still yields a byte passes here and is left to the JSON parse in read.
        if (value > 255) {
            return fail("element " + std::to_string(position) + " does not hide a byte");
        }
        text += static_cast<char>(static_cast<unsigned char>(value));
    }
    return text;
}

std::filesystem::path FileEncrypter::pathOf(const std::string& fileName) const {
    return files_.documentsDir() / fileName;
}

bool FileEncrypter::encodeAndSave(const engine::Json& record, const std::string& fileName) const {
    if (!isPlainName(fileName)) {
        engine::log("FileEncrypter: refused to save to \"" + fileName + "\"");
        return false;
    }
    // A file that exists but could not be opened may still hold a good record, so it is not
    // overwritten.
    if (unopened_.count(fileName)) return false;
    // writeAtomic logs its own failure with the path and the reason.
    return files_.writeAtomic(pathOf(fileName), scramble(engine::toJson(record), base_));
}

FileEncrypter::ReadResult FileEncrypter::read(const std::string& fileName) const {
    ReadResult result;
    if (!isPlainName(fileName)) {
        engine::log("FileEncrypter: refused to read \"" + fileName + "\"");
        return result;
    }
    const std::filesystem::path path = pathOf(fileName);
    if (!files_.exists(path)) return result;

    engine::Files::Read file = engine::Files::readUpTo(path, kMaxFileBytes);
    switch (file.status) {
    case engine::Files::Read::Status::ok: break;
    case engine::Files::Read::Status::missing: return result;  // gone since exists()
    case engine::Files::Read::Status::failed:
        result.status = ReadStatus::unopened;
        result.problem = "cannot be opened: " + file.error;
        // From here on encodeAndSave refuses this name.
        unopened_.insert(fileName);
        return result;
    case engine::Files::Read::Status::tooLarge:
        result.status = ReadStatus::unreadable;
        result.problem = "too large: " + file.error;
        return result;
    }
    // Set ahead of the decoding steps so that each early return below reports unreadable; only
    // reaching the end changes it to ok.
    result.status = ReadStatus::unreadable;
    std::optional<std::string> text = unscramble(file.bytes, base_, &result.problem);
    if (!text) return result;
    std::optional<engine::Json> record = engine::parseJson(*text);
    if (!record) {
        result.problem = "the unscrambled text is not JSON";
        return result;
    }
    result.status = ReadStatus::ok;
    result.record = std::move(record);
    return result;
}

std::optional<engine::Json> FileEncrypter::openAndDecrypt(const std::string& fileName) const {
    // Drops the status and problem, so a caller who must tell a missing file from a damaged one
    // needs read instead.
    return read(fileName).record;
}

bool FileEncrypter::setAside(const std::string& fileName, std::string_view problem) const {
    if (!isPlainName(fileName)) return false;
    const std::string asideName = fileName + std::string(kUnreadableSuffix);
    // Renaming keeps the bytes under the suffixed name and frees the original name for a new save.
    bool moved = files_.rename(pathOf(fileName), pathOf(asideName));
    if (moved) {
        engine::log("Save file " + fileName + " cannot be read back (" + std::string(problem) +
                    "); moved it to " + asideName + " and kept the defaults");
    } else {
        engine::log("Save file " + fileName + " cannot be read back (" + std::string(problem) +
                    ") nor moved aside; kept the defaults");
    }
    return moved;
}

}  // namespace game
