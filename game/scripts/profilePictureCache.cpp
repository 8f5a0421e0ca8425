/*
 * Answers a user id with a picture: find settles at once for the default picture or a cached file,
 * and otherwise queues the caller's callback on a download of that id. inFlight_ ties the steps
 * together, holding one entry per id from the request until finished, so later lookups join it and
 * prune can tell whether a download is running. When the HTTP answer comes, the file is checked by
 * refusal, and finished passes the outcome to the queued callbacks.
 */
#include "game/scripts/profilePictureCache.hpp"

#include <algorithm>

#include "engine/core/log.hpp"
#include "engine/display/image_header.hpp"
#include "engine/net/http.hpp"
#include "engine/system/files.hpp"

namespace fs = std::filesystem;

namespace game {

ProfilePictureCache::ProfilePictureCache(Services services, double contentScale)
    : services_(std::move(services)), size_(pictureSize(contentScale)) {}

// The flag drops before the cancels, so a callback that still runs during or after them returns
// before touching a member.
ProfilePictureCache::~ProfilePictureCache() {
    *alive_ = false;
    for (auto& [id, transfer] : inFlight_) services_.http.cancel(transfer.id);
}

// Matches 50 points to device pixels: at 0.5 points per pixel they cover 50 / 0.5 = 100 pixels,
// hence 100.
int ProfilePictureCache::pictureSize(double contentScale) {
    if (contentScale <= 0.3) return 150;
    if (contentScale <= 0.6) return 100;
    return 50;
}

std::optional<std::string> ProfilePictureCache::userId(const engine::Json& fbuid) {
    if (fbuid.is_number_unsigned() || fbuid.is_number_integer()) {
        const int64_t n = fbuid.get<int64_t>();
        // An unsigned value beyond int64_t turns negative in the conversion, so this test drops it
        // too.
        if (n <= 0) return std::nullopt;
        return std::to_string(n);
    }
    if (!fbuid.is_string()) return std::nullopt;
    const std::string& text = fbuid.get_ref<const std::string&>();
    if (text.empty() || text.size() > kMaxIdLength) return std::nullopt;
    // Digits alone leave no '/' or '.' that could lead the path out of the folder. Leading zeros
    // stay, so "007" and 7 get separate files.
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    return text;
}

fs::path ProfilePictureCache::folder() const { return services_.files.temporaryDir() / kFolder; }

fs::path ProfilePictureCache::fileFor(const std::string& id) const { return folder() / (id + ".jpg"); }

int ProfilePictureCache::prune() {
    const engine::Files& files = services_.files;
    const fs::path dir = folder();
    const bool existed = files.isDirectory(dir);
    files.createDirectory(dir);
    if (!existed) return 0;
    // A running download may own a file that looks like a leftover, so the sweep waits until none
    // is in flight.
    if (inFlight_.empty()) files.removeLeftovers(dir);
    const int64_t cutOff = services_.localTime() - kMaxAgeSeconds;
    int removed = 0;
    for (const std::string& name : files.list(dir)) {
        if (removed >= kMaxRemovals) break;
        if (name.empty() || name[0] == '.') continue;
        const fs::path file = dir / name;
        if (files.isDirectory(file)) continue;
        const std::optional<int64_t> modified = files.modificationTime(file);
        // With the clock at 200000 the cut-off is 113600: a file of 113599 goes, one of 113600
        // stays. Files without a readable time stay, and failed removals don't count towards the
        // limit.
        if (modified && *modified < cutOff && files.remove(file)) ++removed;
    }
    return removed;
}

ProfilePictureCache::Lookup ProfilePictureCache::find(const engine::Json& fbuid, Downloaded done) {
    const std::optional<std::string> id = userId(fbuid);
    if (!id) return Lookup{Lookup::Source::defaultPicture, kDefaultPicture};
    const fs::path file = fileFor(*id);
    if (services_.files.exists(file)) return Lookup{Lookup::Source::cached, file};

    auto it = inFlight_.find(*id);
    if (it != inFlight_.end()) {
        it->second.waiting.push_back(std::move(done));
        return Lookup{Lookup::Source::downloading, {}};
    }
    services_.files.createDirectory(folder());
    // The entry and its first callback exist before the request is sent, because finished looks up
    // the id here to find whom to tell.
    Transfer& transfer = inFlight_[*id];
    transfer.waiting.push_back(std::move(done));
    const std::weak_ptr<bool> alive = alive_;
    transfer.id = services_.http.send(
        engine::HttpRequest{.url = services_.pictureUrl(*id, size_), .downloadTo = file, .maxBodyBytes = kMaxPictureBytes},
        [this, alive, userId = *id](const engine::HttpResponse& r) {
            const auto a = alive.lock();
            // Must precede any use of `this`, which may be gone by now; the weak pointer is
            // captured separately for that reason.
            if (!a || !*a) return;
            bool ok = !r.isError && r.downloadedTo.has_value();
            if (!ok) {
                engine::log("Profile picture of " + userId + " not downloaded: " +
                            (r.isError ? r.errorMessage : "status " + std::to_string(r.status)));
            } else if (const std::string why = refusal(*r.downloadedTo); !why.empty()) {
                engine::log("Profile picture of " + userId + " refused: " + why);
                // A refused file left in place would be found by the next lookup and served as
                // cached.
                services_.files.remove(*r.downloadedTo);
                ok = false;
            }
            finished(userId, ok);
        });
    return Lookup{Lookup::Source::downloading, {}};
}

std::string ProfilePictureCache::refusal(const fs::path& file) const {
    // The header is all that is needed; the file itself is no larger than kMaxPictureBytes.
    const engine::Files::Read read = engine::Files::readUpTo(file, kMaxPictureBytes);
    if (read.status != engine::Files::Read::Status::ok) return "cannot read it back";
    const std::optional<engine::ImageHeader> header = engine::readImageHeader(read.bytes);
    if (!header) return "not a PNG or JPEG picture";
    // Exactly 1024 x 1024 still passes; 2000 x 600 makes 1200000 pixels, over the limit of
    // 1048576.
    if (header->pixels() > kMaxPicturePixels) {
        return std::to_string(header->width) + "x" + std::to_string(header->height) + " pixels, more than " +
               std::to_string(kMaxPicturePixels);
    }
    return {};
}

void ProfilePictureCache::finished(const std::string& userId, bool ok) {
    auto it = inFlight_.find(userId);
    if (it == inFlight_.end()) return;
    // The callbacks are moved out and the entry erased before any runs, so one that calls find for
    // the same id can start a new download without changing the list being walked.
    std::vector<Downloaded> waiting = std::move(it->second.waiting);
    inFlight_.erase(it);
    const std::optional<fs::path> file = ok ? std::optional<fs::path>(fileFor(userId)) : std::nullopt;
    for (Downloaded& d : waiting)
        if (d) d(file);
}

}  // namespace game
