// soak-profile DIR: reads the game's "1.bin" (profile) and "2.bin" (local scores) in the data
// folder DIR the way the game does, and prints one JSON line saying whether each could be read
// and, for the profile, the figures the soak checks (coins, plays, social mode).
//   {"profile": {"status": "ok", "numCoins": 12, ...}, "scores": {"status": "missing"}}
// Exit status 0 when neither file is unreadable, 1 otherwise, 2 for a wrong command line.
#include <cstdio>
#include <string>
#include <utility>

#include "engine/system/files.hpp"
#include "engine/system/json.hpp"
#include "game/scripts/fileEncrypter.hpp"

namespace {

const char* statusName(game::FileEncrypter::ReadStatus s) {
    switch (s) {
        case game::FileEncrypter::ReadStatus::ok: return "ok";
        case game::FileEncrypter::ReadStatus::missing: return "missing";
        case game::FileEncrypter::ReadStatus::unreadable: return "unreadable";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "Usage: soak-profile DATA_DIR\n");
        return 2;
    }
    engine::Directories dirs;
    dirs.documents = argv[1];
    engine::Files files(dirs);
    game::FileEncrypter encrypter(files);
    engine::Json out = engine::Json::object();
    bool ok = true;
    for (const auto& [file, key] : {std::pair{"1.bin", "profile"}, std::pair{"2.bin", "scores"}}) {
        auto r = encrypter.read(file);
        engine::Json entry = {{"status", statusName(r.status)}};
        if (r.status == game::FileEncrypter::ReadStatus::unreadable) {
            entry["problem"] = r.problem;
            ok = false;
        }
        if (r.record && r.record->is_object()) {
            for (const char* field : {"numCoins", "numPlays", "totalPlays", "playTimestamp", "usingFacebook", "fbuid"})
                if (r.record->contains(field)) entry[field] = (*r.record)[field];
        } else if (r.record && std::string(key) == "profile") {
            entry["status"] = "unreadable";
            entry["problem"] = "not a record";
            ok = false;
        }
        out[key] = entry;
    }
    std::printf("%s\n", out.dump().c_str());
    return ok ? 0 : 1;
}
