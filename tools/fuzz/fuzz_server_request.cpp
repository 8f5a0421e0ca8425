// Fuzz target of quillow-server's request handling (Backend::handle on a SQLite database of
// its own): the input's first byte chooses whether the request is signed as the game signs
// it (a fresh salt and its hashedKey) and whether its address carries the right API key; the
// first line of the rest is the method and its format ("ratedApp.json"), the next the
// content type, the rest the form body. Every request gets exactly one answer: an object with
// a response code and message, a refusal carrying its reason, an HTTP status that is a status;
// and neither the answer nor its log reason ever quotes the secret key.

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/backend.hpp"
#include "server/clock.hpp"
#include "server/crypto.hpp"
#include "server/database.hpp"
#include "server/graph.hpp"
#include "server/settings.hpp"
#include "tools/fuzz/fuzz_support.hpp"

namespace {

constexpr const char* kApiKey = "q8m2x7c4v9b1n6z3l5k0j8h2g4f6d1s7";
constexpr const char* kSecretKey = "w4r7t1y9SecretOfTheFuzzServer";

std::string line(std::string_view& rest) {
    const size_t nl = rest.find('\n');
    std::string out(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchDir scratch;
    static std::unique_ptr<server::db::Database> database =
        server::db::Database::open((scratch.path() / "fuzz.db").string(), {.synchronousFull = false, .maxConnections = 1});
    static server::ServerClock clock;
    // Nothing answers on port 9 of loopback: every Graph check fails at once.
    static server::GraphClient graph("http://127.0.0.1:9", 1, 1);
    static server::Backend backend(*database, clock, graph, server::ServerSettings{},
                                   {{kApiKey, kSecretKey}});
    static uint64_t salt = 1;
    if (size == 0) return 0;
    fuzz::Run run;
    const uint8_t flags = data[0];
    std::string_view rest = fuzz::textOf(data + 1, size - 1);
    const std::string file = line(rest);
    const std::string contentType = line(rest);
    std::string body(rest);
    if (flags & 1) {
        const std::string s = std::to_string(salt++);
        body = "hashedKey=" + server::md5Hex(kSecretKey + s) + "&salt=" + s + (body.empty() ? "" : "&" + body);
    }
    const server::IncomingRequest request{.httpMethod = (flags & 4) ? "GET" : "POST",
                                          .path = "/b2.2/" + std::string((flags & 2) ? "wrongkey" : kApiKey) + "/" + file,
                                          .contentType = contentType,
                                          .body = body};
    const server::Outgoing out = backend.handle(request);
    run.check(out.body.is_object() && out.body.contains("responseCode") && out.body.contains("responseMessage"),
              "every answer has a response code and message");
    run.check(out.httpStatus >= 200 && out.httpStatus <= 599, "the HTTP status is a status");
    const bool success = out.body["responseCode"] == 1;
    run.check(success || !out.reason.empty(), "a refusal says why");
    run.check(out.body.dump().find(kSecretKey) == std::string::npos && out.reason.find(kSecretKey) == std::string::npos,
              "the secret key is never quoted");
    return 0;
}
