// The push service's registration and the store: the promoted game's page and the game's icon.

#include <httplib.h>

#include <tuple>

#include "devnet/service.hpp"

namespace devnet {

namespace {

using nlohmann::json;

// The body carries its own code beside the HTTP status: 200 for success and 210 for any other
// status, so a 400 answer says 210 inside.
void pushAnswer(httplib::Response& res, int status, const std::string& message) {
    res.status = status;
    res.set_content(json{{"status_code", status == 200 ? 200 : 210}, {"status_message", message}, {"response", nullptr}}.dump(),
                    "application/json; charset=UTF-8");
}

// The type is tested first because get would throw on another type. size() counts bytes, so
// letters outside ASCII use up the limit faster.
bool shortText(const json& v, size_t max) { return v.is_string() && !v.get<std::string>().empty() && v.get<std::string>().size() <= max; }

}  // namespace

// The handler keeps a reference to cx, which must outlive the server. Its checks go from the
// outside in, and each failure answers and returns, so only a complete registration reaches the
// record.
void addPushRoutes(httplib::Server& server, Context& cx) {
    server.Post("/json/1.3/registerDevice", [&cx](const httplib::Request& req, httplib::Response& res) {
        json body;
        try {
            body = json::parse(req.body);
        } catch (const json::exception&) {
            pushAnswer(res, 400, "The body is not JSON");
            return;
        }
        // A body that isn't an object and a missing request both become null here, so the single
        // test below catches both; calling value on a non-object would throw.
        const json r = body.is_object() ? body.value("request", json()) : json();
        if (!r.is_object()) {
            pushAnswer(res, 400, "The body must be an object with a request object");
            return;
        }
        // r is const, and reading a missing key of a const object is not allowed, so contains has
        // to come before each r[key].
        if (!r.contains("application") || r["application"] != cx.world.app().pushApplicationCode) {
            pushAnswer(res, 400, "Unknown application code");
            return;
        }
        for (const auto& [key, max] : {std::pair{"push_token", size_t{512}}, {"hwid", size_t{128}}, {"language", size_t{35}}}) {
            if (!r.contains(key) || !shortText(r[key], max)) {
                pushAnswer(res, 400, std::string(key) + " must be a text of 1 to " + std::to_string(max) + " characters");
                return;
            }
        }
        // Accepts offsets from -50400 to 50400, which is 14 hours in seconds either way.
        if (!r.contains("timezone") || !r["timezone"].is_number_integer() || std::abs(r["timezone"].get<int64_t>()) > 14 * 3600 ||
            !r.contains("device_type") || !r["device_type"].is_number_integer()) {
            pushAnswer(res, 400, "timezone and device_type must be whole numbers");
            return;
        }
        // The record shows enough of the device's token to tell devices apart, not the token.
        const std::string token = r["push_token"];
        cx.world.record({cx.world.now(), "push", "",
                         {{"hwid", r["hwid"]}, {"language", r["language"]}, {"timezone", r["timezone"]},
                          {"device_type", r["device_type"]}, {"push_token", token.substr(0, 8) + "…"}}});
        pushAnswer(res, 200, "OK");
    });
}

void addStoreRoutes(httplib::Server& server, Context& cx) {
    // The handler runs long after this function has returned and must be copyable, which a mutex
    // is not, so the map and its lock live behind shared pointers.
    auto icons = std::make_shared<std::map<int, std::string>>();
    auto iconsMutex = std::make_shared<std::mutex>();

    server.Get(R"(/images/quillow-bingo-(\d{1,4})\.png)", [icons, iconsMutex](const httplib::Request& req, httplib::Response& res) {
        // The pattern allows at most four digits, so stoi can't overflow. Sizes are clamped, not
        // refused: 5 is served as 16 and 9999 as 1024, which limits the cache to 1009 entries.
        const int size = std::clamp(std::stoi(req.matches[1]), 16, 1024);
        // The lock is held while drawing, so a second request for the same icon waits for the
        // first picture and doesn't draw it again.
        std::lock_guard lock(*iconsMutex);
        // A new entry starts empty, and empty means not drawn yet; if encoding fails it stays
        // empty and the next request tries again.
        auto& png = (*icons)[size];
        if (png.empty()) {
            Rgb tangerine;
            parseColour("tangerine", tangerine);
            // The fixed seed keeps one face at all sizes, since the shapes are laid out in unit
            // space.
            png = encodePng(drawAvatar({tangerine, 7}, size, size));
        }
        res.set_header("Cache-Control", "public, max-age=86400");
        res.set_content(png, "image/png");
    });

    auto promoted = [&cx](const httplib::Request&, httplib::Response& res) {
        // Name and description are read at each request, so a change in the world shows on the
        // next load.
        const std::string name = cx.world.promotedName();
        std::string body = "<div class=\"card\"><div class=\"row\"><img alt=\"\" width=\"110\" height=\"110\" "
                           "style=\"border-radius:24px;border:3px solid #6b3fa0\" src=\"/images/promoted.png\"><div><h1 "
                           "id=\"promoted-name\">" +
                           html(name) + "</h1><div class=\"muted\">Veldmoss &middot; free</div></div></div><p>" +
                           html(cx.world.promotedAbout()) +
                           "</p><p><span class=\"button primary\">Install</span> <span class=\"muted\">(this is the "
                           "development store: nothing is installed)</span></p></div>";
        res.set_content(page(name, body), "text/html; charset=UTF-8");
    };
    server.Get("/games/promoted", promoted);
    server.Get("/", promoted);
    // The promoted game's and the maker's pictures: quillows of their own colours.
    for (const auto& [path, colour, seed] : {std::tuple{"/images/promoted.png", "sky", 11}, {"/images/maker.png", "lilac", 5}}) {
        // The captures copy the colour and seed, because the handler outlives the loop. Unlike the
        // icons, these pictures are drawn afresh per request and rely on the cache header to keep
        // that rare.
        server.Get(path, [colour = std::string(colour), seed = seed](const httplib::Request&, httplib::Response& res) {
            Rgb rgb;
            parseColour(colour, rgb);
            res.set_header("Cache-Control", "public, max-age=86400");
            res.set_content(encodePng(drawAvatar({rgb, static_cast<uint64_t>(seed)}, 220, 220)), "image/png");
        });
    }
}

}  // namespace devnet
