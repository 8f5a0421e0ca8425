#pragma once
// Friends' profile pictures for the home screen's weekly table, fetched from the social
// network once and kept in the folder "fbProfilePics" of the app's temporary (cache)
// directory, one file per user named by the user id and ".jpg". Pictures older than a day are
// pruned a few at a time, so a friend's new picture shows up at the latest a day later.
//
// A user id becomes a file name and part of an address only when it is all digits; any other
// id (an answer of the network we do not trust) gets the default picture and no download.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/system/json.hpp"

namespace engine {
class Files;
class Http;
}  // namespace engine

namespace game {

class ProfilePictureCache {
public:
    static constexpr const char* kFolder = "fbProfilePics";
    static constexpr const char* kDefaultPicture = "assets/images/defaultProfilePic.png";
    /// Pictures last written longer ago than this (seconds) are due for pruning.
    static constexpr int64_t kMaxAgeSeconds = 86400;
    /// At most this many pictures are removed by one prune().
    static constexpr int kMaxRemovals = 10;
    /// User ids longer than this are not ids.
    static constexpr size_t kMaxIdLength = 32;
    /// A download larger than this (bytes) is refused; a 150 x 150 picture is about 10 KB.
    static constexpr size_t kMaxPictureBytes = 1u << 20;
    /// A downloaded picture must be a PNG or JPEG of at most this many pixels (1024 x 1024,
    /// far above the 150 x 150 asked for); any other is removed and the default stands.
    static constexpr uint64_t kMaxPicturePixels = 1024u * 1024u;

    /// The address of the picture of `fbuid` at `size` x `size` pixels.
    using PictureUrl = std::function<std::string(const std::string& fbuid, int size)>;

    struct Services {
        engine::Files& files;
        engine::Http& http;
        PictureUrl pictureUrl;
        /// The device clock in whole seconds (getLocalTime).
        std::function<int64_t()> localTime;
    };

    /// `contentScale` is content points per device pixel; it sets the size asked for.
    ProfilePictureCache(Services services, double contentScale);
    /// Downloads in flight are abandoned; their callbacks never run.
    ~ProfilePictureCache();
    ProfilePictureCache(const ProfilePictureCache&) = delete;
    ProfilePictureCache& operator=(const ProfilePictureCache&) = delete;

    /// The side of the picture asked for, in pixels: 150 at a content scale of 0.3 or less,
    /// 100 at 0.6 or less, else 50 (the picture is drawn at 50 x 50 points).
    static int pictureSize(double contentScale);
    /// The id as text when it is a usable user id: a non-empty text of digits, or a positive
    /// whole number. Nothing for a missing id (null, empty, 0) and for anything else.
    static std::optional<std::string> userId(const engine::Json& fbuid);

    /// The cache folder (under the temporary directory).
    std::filesystem::path folder() const;
    /// The cache file of a usable id.
    std::filesystem::path fileFor(const std::string& id) const;

    /// Creates the folder; only when it was already there, removes the files (not those whose
    /// names begin with ".") last modified more than a day before the device clock, at most
    /// ten, and, while nothing downloads, what downloads cut off by a kill left behind.
    /// Answers how many pictures were removed.
    int prune();

    /// Where a record's picture comes from.
    struct Lookup {
        enum class Source { defaultPicture, cached, downloading };
        Source source = Source::defaultPicture;
        /// The file to show for defaultPicture (a resource path) and cached.
        std::filesystem::path file;
    };
    /// Called when a download ends: the picture's file, or nothing when it failed (the
    /// default picture stands in).
    using Downloaded = std::function<void(const std::optional<std::filesystem::path>& file)>;
    /// The picture of a record with `fbuid`: the default picture for a missing or unusable
    /// id, the cached file when there is one, else a download to the cache (one per id at a
    /// time; `done` runs when it ends, from the HTTP poll). A download larger than
    /// kMaxPictureBytes, or that is not a PNG or JPEG of at most kMaxPicturePixels, fails.
    Lookup find(const engine::Json& fbuid, Downloaded done);

    /// Downloads in flight.
    size_t downloading() const { return inFlight_.size(); }

private:
    struct Transfer {
        uint64_t id = 0;
        std::vector<Downloaded> waiting;
    };
    void finished(const std::string& userId, bool ok);
    // Why a downloaded file is no picture to keep, or empty when it is one.
    std::string refusal(const std::filesystem::path& file) const;

    Services services_;
    int size_;
    std::map<std::string, Transfer> inFlight_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace game
