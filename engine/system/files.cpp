/*
 * Picks the folders the game keeps its data in and does the file work, turning system errors into
 * return values and often a log line. Only the Directories are stored; each operation works on the
 * path it is given. writeAtomic() and removeLeftovers() belong together: the first writes under a
 * hidden temporary name, and the second finds such names through list() and isLeftoverName() when
 * a run was cut short before the rename. A change to the name pattern must therefore be made in
 * both places.
 */
#include "engine/system/files.hpp"

#include "engine/core/log.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAppFolder = "quillow-bingo";

std::string errnoText(int err) { return std::strerror(err); }

// An XDG base directory: the variable when it holds an absolute path (relative values are to
// be ignored), else the fallback under the home folder.
fs::path xdgDir(const char* variable, const char* fallbackUnderHome) {
    if (const char* v = std::getenv(variable); v && *v == '/') return fs::path(v);
    fs::path home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    } else {
        std::error_code ec;
        home = fs::temp_directory_path(ec);
    }
    return home / fallbackUnderHome;
}

void createOrLog(const fs::path& dir) {
    std::error_code ec;
    // The result is not used, since create_directories() answers false for a folder that already
    // exists. is_directory() decides instead, and also catches a plain file in the way.
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) log("Files: cannot create folder " + dir.string());
}

// Writes every byte to an open descriptor; false on any failure.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than asked: after 5 of 8, p moves on by 5 and 3 are left.
        // EINTR means a signal came before anything was written, so the call is repeated. On
        // false, errno still holds the cause for the caller.
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

Directories Directories::fromEnvironment(const std::optional<fs::path>& dataDir,
                                         const std::optional<fs::path>& resourceDir) {
    Directories d;
    // The build's asset tree is <build>/assets; the resource folder is the one holding it.
    d.resource = resourceDir.value_or(fs::path(QUILLOW_DEFAULT_ASSET_DIR).parent_path());
    // dataDir is used as it stands; the app folder is added only to the default.
    d.documents = dataDir.value_or(xdgDir("XDG_DATA_HOME", ".local/share") / kAppFolder);
    d.temporary = xdgDir("XDG_CACHE_HOME", ".cache") / kAppFolder;
    createOrLog(d.documents);
    createOrLog(d.temporary);
    return d;
}

Directories Directories::under(const fs::path& root, const fs::path& resourceDir) {
    // Filled in member order, resource first. All three are paths, so a swap would still compile.
    Directories d{resourceDir, root / "documents", root / "temporary"};
    createOrLog(d.documents);
    createOrLog(d.temporary);
    return d;
}

Files::Files(Directories dirs) : dirs_(std::move(dirs)) {}

std::optional<std::string> Files::read(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) log("Files: cannot read " + path.string() + ": " + errnoText(errno));
        return std::nullopt;
    }
    std::string out;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            // EISDIR lands here too: a folder is not a file to read.
            log("Files: cannot read " + path.string() + ": " + errnoText(errno));
            ::close(fd);
            return std::nullopt;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

Files::Read Files::readUpTo(const fs::path& path, size_t maxBytes) {
    Read result;
    // O_NONBLOCK matters for a pipe with no writer, where a plain open would wait. This way it
    // returns, and the file type check below refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) {
            result.status = Read::Status::failed;
            result.error = errnoText(errno);
        }
        return result;
    }
    // Failures after the open go through here, so the descriptor is closed and partly read bytes
    // are dropped. The error text is built before the call, so close() cannot change the errno it
    // is made from.
    auto fail = [&](Read::Status status, std::string error) {
        ::close(fd);
        result.status = status;
        result.error = std::move(error);
        result.bytes.clear();
        return result;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(Read::Status::failed, errnoText(errno));
    // A folder, a pipe or a device in place of the file is no file to read.
    if (!S_ISREG(st.st_mode)) return fail(Read::Status::failed, "not a regular file");
    // The limit itself is allowed: with maxBytes 100, a file of 100 bytes passes and one of 101 is
    // too large.
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        return fail(Read::Status::tooLarge, std::to_string(st.st_size) + " bytes, more than " +
                                                std::to_string(maxBytes));
    }
    result.bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(Read::Status::failed, errnoText(errno));
        }
        // The file can grow after fstat(), so the sum is tested before the piece is added.
        if (result.bytes.size() + static_cast<size_t>(n) > maxBytes) {
            return fail(Read::Status::tooLarge, "grew past " + std::to_string(maxBytes) + " bytes while read");
        }
        result.bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    result.status = Read::Status::ok;
    return result;
}

bool Files::write(const fs::path& path, std::string_view bytes) const {
    // O_TRUNC empties the old file at once, so a later failure leaves it empty or partly written;
    // writeAtomic() avoids that. The mode counts only when the file is created.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log("Files: cannot write " + path.string() + ": " + errnoText(errno));
        return false;
    }
    bool ok = writeAll(fd, bytes);
    // Saved now because close() may overwrite errno. close() can itself report a failed write, but
    // an earlier error takes precedence.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) log("Files: cannot write " + path.string() + ": " + errnoText(err));
    return ok;
}

bool Files::writeAtomic(const fs::path& path, std::string_view bytes) const {
    fs::path dir = path.parent_path();
    // A bare file name has an empty parent, and without the "." the folder sync at the end would
    // have no path to open. "save" gets a temporary name such as "./.save.Ab12Cd".
    if (dir.empty()) dir = ".";
    // A hidden name in the same folder, so the rename stays on one file system.
    std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    // mkostemp makes the file private to the user (0600), which suits saved games.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        log("Files: cannot write " + path.string() + ": " + errnoText(errno));
        return false;
    }
    // The bytes must be on disk before the rename, or a crash could leave the final name on a file
    // with missing contents.
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) {
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            ok = false;
            err = errno;
        }
    }
    if (!ok) {
        ::unlink(temp.c_str());
        log("Files: cannot write " + path.string() + ": " + errnoText(err));
        return false;
    }
    // Make the rename itself durable.
    if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool Files::isLeftoverName(std::string_view name) {
    // "." + a name of at least one character + "." + optional "part-" + six characters.
    constexpr size_t kRandom = 6;
    // Nine characters is the shortest match: ".a.Ab12Cd" has a dot, one letter, a dot and six
    // random characters.
    if (name.size() < 1 + 1 + 1 + kRandom || name[0] != '.') return false;
    std::string_view tail = name.substr(name.size() - kRandom);
    if (!std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return false;
    // For ".a.Ab12Cd" head is "a.", for ".a.part-Ab12Cd" it is "a.part-". The size tests below
    // require a name before the fixed part, so ".part-Ab12Cd" is refused.
    std::string_view head = name.substr(1, name.size() - 1 - kRandom);  // "name." or "name.part-"
    constexpr std::string_view kPart = ".part-";
    if (head.size() > kPart.size() && head.substr(head.size() - kPart.size()) == kPart) return true;
    return head.size() >= 2 && head.back() == '.';
}

int Files::removeLeftovers(const fs::path& dir) const {
    int removed = 0;
    for (const std::string& name : list(dir)) {
        if (!isLeftoverName(name)) continue;
        const fs::path file = dir / name;
        std::error_code ec;
        // symlink_status() looks at the entry itself, so a link or a folder with such a name
        // stays.
        if (!fs::is_regular_file(fs::symlink_status(file, ec))) continue;
        if (fs::remove(file, ec) && !ec) {
            log("Files: removed " + file.string() + ", left by a write that never finished");
            ++removed;
        } else if (ec) {
            log("Files: cannot remove " + file.string() + ": " + ec.message());
        }
    }
    return removed;
}

bool Files::exists(const fs::path& path) const {
    std::error_code ec;
    // A link counts even when its target is gone, because it is not followed. isDirectory() does
    // follow links.
    return fs::exists(fs::symlink_status(path, ec));
}

bool Files::isDirectory(const fs::path& path) const {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool Files::createDirectory(const fs::path& path) const {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (fs::is_directory(path, ec)) return true;
    log("Files: cannot create folder " + path.string());
    return false;
}

std::vector<std::string> Files::list(const fs::path& dir) const {
    std::vector<std::string> names;
    std::error_code ec;
    // An error during the walk ends the loop without a log line, and the names found so far are
    // still returned.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<int64_t> Files::modificationTime(const fs::path& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<int64_t>(st.st_mtime);
}

bool Files::remove(const fs::path& path) const {
    std::error_code ec;
    // A missing path gives false without an error, so nothing is logged; a folder that still has
    // entries sets ec and is logged.
    bool removed = fs::remove(path, ec);
    if (ec) log("Files: cannot remove " + path.string() + ": " + ec.message());
    return removed && !ec;
}

bool Files::rename(const fs::path& from, const fs::path& to) const {
    std::error_code ec;
    // Nothing is copied, so a move to another file system fails.
    fs::rename(from, to, ec);
    if (ec) log("Files: cannot rename " + from.string() + " to " + to.string() + ": " + ec.message());
    return !ec;
}

}  // namespace engine
