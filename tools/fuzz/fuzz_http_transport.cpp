// Fuzz target of HTTP answers through the transport (engine::Http over loopback): the input's
// first byte chooses an answer in memory or a download to a file, the rest is sent back as the
// whole answer, status line, headers and body, before the connection closes. Every request
// completes exactly once; a transport error carries no status body and leaves no file; an
// answer is a three-digit status with a body within the request's limit, and a download
// leaves exactly its file when the status is 2xx, nothing otherwise, never a temporary file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/net/http.hpp"
#include "engine/system/files.hpp"
#include "tools/fuzz/fuzz_loopback.hpp"
#include "tools/fuzz/fuzz_support.hpp"

namespace {

constexpr size_t kLimit = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchDir scratch;
    static fuzz::RawAnswerServer server;
    static engine::Http http;
    static engine::Files files(engine::Directories{scratch.path(), scratch.path(), scratch.path()});
    if (size == 0) return 0;
    fuzz::Run run;
    const bool download = data[0] & 1;
    const auto file = scratch.path() / "picture.jpg";

    int calls = 0;
    engine::HttpResponse got;
    engine::HttpRequest request{.url = server.url("/answer"), .timeoutMs = 4000, .maxBodyBytes = kLimit};
    if (download) request.downloadTo = file;
    http.send(std::move(request), [&](const engine::HttpResponse& r) {
        ++calls;
        got = r;
    });
    run.check(server.serve(http, fuzz::textOf(data + 1, size - 1), [&] { return calls > 0; }),
              "the request completes");
    http.poll();
    run.check(calls == 1, "a request completes exactly once");
    run.check(got.body.size() <= kLimit, "no body past the request's limit");
    const std::vector<std::string> left = files.list(scratch.path());
    if (got.isError) {
        run.check(!got.errorMessage.empty(), "an error says what went wrong");
        run.check(got.body.empty() && !got.downloadedTo, "an error carries no body and no file");
        run.check(left.empty(), "a failed download leaves nothing");
    } else {
        run.check(got.status >= 100 && got.status <= 999, "an answer has a three-digit status");
        if (download) {
            const bool wanted = got.status >= 200 && got.status < 300;
            run.check(got.downloadedTo.has_value() == wanted, "only a 2xx answer becomes the file");
            run.check(left == (wanted ? std::vector<std::string>{"picture.jpg"} : std::vector<std::string>{}),
                      "a download leaves its file alone, never a temporary one");
            if (wanted) {
                const engine::Files::Read read = engine::Files::readUpTo(file, kLimit);
                run.check(read.status == engine::Files::Read::Status::ok, "the file is within the limit");
            }
        }
    }
    files.remove(file);
    return 0;
}
