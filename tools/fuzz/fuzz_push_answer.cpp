// Fuzz target of the push service's answer to the registration, served over loopback as the
// body of a 200 answer: the registration hears exactly one answer and writes it to the log
// (its status, then the decoded reply, as a table) or, past the answer's limit, one failure.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/net/http.hpp"
#include "game/gameScripts/pushRegistration.hpp"
#include "tools/fuzz/fuzz_loopback.hpp"
#include "tools/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::RawAnswerServer server;
    static engine::Http http;
    fuzz::Run run;
    const std::string body(fuzz::textOf(data, size));
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    game::PushRegistration registration(http, {.serviceUrl = server.url(""),
                                               .applicationCode = "FUZZ-0001",
                                               .language = "en",
                                               .hwid = "device-fuzz",
                                               .timezoneOffset = [] { return int64_t{0}; }});
    int calls = 0;
    registration.registerFromEvent(engine::Json{{"token", "0f1e2d3c"}}, [&](const engine::HttpResponse&) { ++calls; });
    run.check(server.serve(http, answer, [&] { return calls > 0; }), "the registration hears its answer");
    http.poll();
    run.check(calls == 1, "exactly one answer");
    const bool fits = body.size() <= game::PushRegistration::kMaxAnswerBytes;
    // Lines that begin so: the reply's own text, printed after, may say anything.
    auto starting = [&run](std::string_view start) {
        int n = 0;
        for (const std::string& l : run.log().lines()) n += l.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    };
    run.check(starting("Push registration answer: status 200") == (fits ? 1 : 0), "a fitting answer is logged");
    run.check(starting("Push registration failed: ") == (fits ? 0 : 1), "an answer past the limit is a failure");
    return 0;
}
