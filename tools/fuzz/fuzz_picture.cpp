// Fuzz target of downloaded pictures through the image decoder: the input is a file as the
// social network might send it for a friend's picture. The header reader says PNG or JPEG and
// a size, or nothing; the decoder (Resources::decode, with the pictures' pixel limit) gives a
// bitmap only for a file the header reader accepts within the limit, and then of exactly the
// size the header says.

#include <cstddef>
#include <cstdint>

#include "engine/display/image_header.hpp"
#include "engine/display/resources.hpp"
#include "engine/system/files.hpp"
#include "game/scripts/profilePictureCache.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchDir scratch;
    static engine::Files files(engine::Directories{scratch.path(), scratch.path(), scratch.path()});
    fuzz::Run run;
    const auto file = scratch.path() / "1001.jpg";
    files.write(file, fuzz::textOf(data, size));
    const std::optional<engine::ImageHeader> header = engine::readImageHeader(fuzz::textOf(data, size));
    const auto bitmap = engine::Resources::decode(file, game::ProfilePictureCache::kMaxPicturePixels);
    if (bitmap) {
        run.check(header.has_value(), "only a file with a known header decodes");
        run.check(header->pixels() <= game::ProfilePictureCache::kMaxPicturePixels, "no picture past the limit");
        run.check(bitmap->width() == header->width && bitmap->height() == header->height,
                  "the picture has the size its header says");
    }
    if (header) run.check(header->width > 0 && header->height > 0, "a header's sides are positive");
    files.remove(file);
    return 0;
}
