#pragma once
// The app's three directories and the file operations the game uses on them. Failures are
// values: an absent result or false, with one log line naming the path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// Where the app keeps things. `resource` is the read-only folder that holds the `assets/`
/// tree; `documents` keeps what must survive (profile, scores); `temporary` is a cache the
/// system may clear.
struct Directories {
    std::filesystem::path resource, documents, temporary;

    /// The directories of a normal run: documents in $XDG_DATA_HOME/quillow-bingo (default
    /// ~/.local/share/quillow-bingo) unless `dataDir` overrides it, temporary in
    /// $XDG_CACHE_HOME/quillow-bingo (default ~/.cache/quillow-bingo), resource from
    /// `resourceDir` or the build's own asset tree. Documents and temporary are created when
    /// missing; a folder that cannot be made is logged once and later writes there fail.
    static Directories fromEnvironment(const std::optional<std::filesystem::path>& dataDir = std::nullopt,
                                       const std::optional<std::filesystem::path>& resourceDir = std::nullopt);

    /// Documents and temporary as subfolders of `root` (created), resource as given: for tests
    /// and headless runs that must not touch the user's folders.
    static Directories under(const std::filesystem::path& root, const std::filesystem::path& resourceDir);
};

/// File operations. Paths are used as given (callers join them onto one of the directories).
class Files {
public:
    explicit Files(Directories dirs);

    const std::filesystem::path& resourceDir() const { return dirs_.resource; }
    const std::filesystem::path& documentsDir() const { return dirs_.documents; }
    const std::filesystem::path& temporaryDir() const { return dirs_.temporary; }

    /// The whole file as bytes; nothing when it is missing or unreadable (missing is silent,
    /// other failures log one line). Needs none of the directories, so code that runs before
    /// the platform exists reads through it too.
    static std::optional<std::string> read(const std::filesystem::path& path);

    /// What readUpTo() found.
    struct Read {
        enum class Status {
            ok,        // `bytes` holds the whole file
            missing,   // nothing there
            failed,    // there, but it could not be opened or read (`error` says why)
            tooLarge,  // larger than the limit; nothing of it was read
        };
        Status status = Status::missing;
        std::string bytes;
        std::string error;
    };
    /// The whole file when it holds at most `maxBytes` bytes. The size is checked before
    /// anything is read (and again while reading, for a file that grows). Logs nothing: the
    /// caller says what the outcome means for it.
    static Read readUpTo(const std::filesystem::path& path, size_t maxBytes);
    /// Replaces the file's contents with `bytes` (created when missing). False on failure.
    bool write(const std::filesystem::path& path, std::string_view bytes) const;
    /// Like write(), but a crash or failure at any point leaves either the old file or the
    /// new one, never a mix: the bytes go to a temporary file in the same folder, are flushed
    /// to disk, and the temporary file is renamed over `path`. On failure the temporary file
    /// is removed and the old file is untouched.
    bool writeAtomic(const std::filesystem::path& path, std::string_view bytes) const;
    /// True for the name of a temporary file that writeAtomic() or a download (Http) leaves
    /// behind when the program is killed before the rename: "." + name + ".XXXXXX" or
    /// "." + name + ".part-XXXXXX", six letters or digits at the end.
    static bool isLeftoverName(std::string_view name);
    /// Removes the leftover temporary files (isLeftoverName) in folder `dir`, not its
    /// subfolders, with one log line each. For the start, before anything writes there.
    /// Answers how many were removed.
    int removeLeftovers(const std::filesystem::path& dir) const;
    /// True when something (file or folder) exists at `path`.
    bool exists(const std::filesystem::path& path) const;
    /// True when `path` is a folder.
    bool isDirectory(const std::filesystem::path& path) const;
    /// Creates the folder and any missing parents; true when it exists afterwards.
    bool createDirectory(const std::filesystem::path& path) const;
    /// The names (not paths) of the entries of folder `dir`, sorted, including names that
    /// begin with a dot; empty when the folder is missing or unreadable.
    std::vector<std::string> list(const std::filesystem::path& dir) const;
    /// Last modification of `path` in whole seconds since the Unix epoch; nothing when missing.
    std::optional<int64_t> modificationTime(const std::filesystem::path& path) const;
    /// Removes a file or an empty folder; false when nothing was removed.
    bool remove(const std::filesystem::path& path) const;
    /// Moves `from` to `to`, replacing a file at `to`; false on failure.
    bool rename(const std::filesystem::path& from, const std::filesystem::path& to) const;

private:
    Directories dirs_;
};

}  // namespace engine
