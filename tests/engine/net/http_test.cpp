/*
 * Exercises the HTTP client against servers on the loopback interface, from plain requests to
 * broken replies, time-outs, cancelling, downloads, body limits and TLS. A test sets up replies by
 * path, sends a request and then polls, since completions are delivered from polling and not from
 * sending. The fixture's fetch wraps that cycle for a single request; tests that need several
 * requests, a cancel or a client of their own drive it by hand. Downloads go to a folder made
 * afresh for each test, so a leftover partial file shows up in its listing.
 */
#include "engine/net/http.hpp"

#include "engine/system/json.hpp"
#include "tests/fixtures/loopback_http_server.hpp"
#include "tests/fixtures/raw_tcp_server.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using engine::Http;
using engine::HttpRequest;
using engine::HttpResponse;
using fixtures::LoopbackHttpServer;
using fixtures::Reply;

// Members are destroyed in reverse order, so the client goes while the server is still up.
// TearDown runs earlier still, with both alive.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Loopback traffic must not be sent to a proxy of the machine running the tests.
        for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(v);
        // Process id and test name together keep parallel runs apart; clearing the folder first
        // guards against leftovers from an earlier process with the same id.
        dir_ = fs::temp_directory_path() / ("http_test_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Sends and polls until the completion arrives; the bound keeps a broken client from
    // hanging the suite (about 10 s of socket waits at most). A request still going at the
    // bound is cancelled: its completion would otherwise come in a later wait, into the
    // `got` of a call that has returned.
    std::optional<HttpResponse> fetch(HttpRequest request) {
        std::optional<HttpResponse> got;
        const uint64_t id = http_.send(std::move(request), [&](const HttpResponse& r) { got = r; });
        for (int i = 0; i < 200 && !got; ++i) http_.wait(50);
        if (!got) http_.cancel(id);
        return got;
    }

    // Lists one level only, in whatever order the file system gives, so the callers expect either
    // nothing or a single name.
    std::vector<std::string> filesIn(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    LoopbackHttpServer server_;
    Http http_;
    fs::path dir_;
};

TEST_F(HttpTest, GetAnswersStatusAndBody) {
    server_.reply("/hello", {.status = 200, .body = "hi there"});
    // The reply is registered and counted under the bare path; the query string must not stop it
    // from matching.
    auto r = fetch({.url = server_.url("/hello?x=1")});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->isError) << r->errorMessage;
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "hi there");
    ASSERT_EQ(server_.count("/hello"), 1);
    // The request names no method, so this pins the default.
    EXPECT_EQ(server_.requests()[0].method, "GET");
    EXPECT_FALSE(http_.busy());
}

TEST_F(HttpTest, PostSendsHeadersAndBodyAsGiven) {
    // Spaces, brackets, ampersands and the two UTF-8 bytes of an accented letter must arrive
    // untouched; any form encoding added by the client would change the echoed body.
    std::string body = "hashedKey=abc&salt=12&params[x]=a b&utf8=\xC3\xA9";
    auto r = fetch({.method = "POST",
                    .url = server_.url("/echo"),
                    .headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                                {"Content-Length", std::to_string(body.size())},
                                {"X-Game", "quillow"}},
                    .body = body});
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->isError) << r->errorMessage;
    auto echo = engine::parseJson(r->body);
    ASSERT_TRUE(echo);
    EXPECT_EQ((*echo)["method"], "POST");
    EXPECT_EQ((*echo)["body"], body);
    EXPECT_EQ((*echo)["headers"]["content-type"], "application/x-www-form-urlencoded");
    EXPECT_EQ((*echo)["headers"]["content-length"], std::to_string(body.size()));
    EXPECT_EQ((*echo)["headers"]["x-game"], "quillow");
}

TEST_F(HttpTest, EmptyPostAndOtherMethods) {
    // No body at all must still go out as a POST instead of falling back to GET.
    auto post = fetch({.method = "POST", .url = server_.url("/echo")});
    ASSERT_TRUE(post);
    EXPECT_EQ(engine::parseJson(post->body).value()["method"], "POST");
    auto put = fetch({.method = "PUT", .url = server_.url("/echo"), .body = "{}"});
    ASSERT_TRUE(put);
    EXPECT_EQ(engine::parseJson(put->body).value()["method"], "PUT");
    EXPECT_EQ(engine::parseJson(put->body).value()["body"], "{}");
}

TEST_F(HttpTest, HttpErrorStatusesAreAnswersNotTransportErrors) {
    struct Case {
        int status;
        std::string body;
    };
    for (const Case& c : {Case{400, "bad request"}, Case{404, "nope"}, Case{500, "{\"oops\":1}"}}) {
        // Registering the same path again replaces the previous reply, so each round sees its own
        // status.
        server_.reply("/status", {.status = c.status, .body = c.body});
        auto r = fetch({.url = server_.url("/status")});
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->isError) << c.status;
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->body, c.body);
    }
    // Nothing is registered under this path, so the 404 is the server's own.
    auto missing = fetch({.url = server_.url("/nothing-here")});
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->isError);
    EXPECT_EQ(missing->status, 404);
}

// Each way of failing to get a proper HTTP answer must end the same way: the flag set, a message
// to show and no body.
TEST_F(HttpTest, TransportFailuresSetTheErrorFlag) {
    fixtures::RawTcpServer hangsUp;                          // accepts, then closes at once
    fixtures::RawTcpServer garbage("\x01\x02 not http at all\r\n\r\n");
    // A status line without a version number: libcurl takes it, with no status (found by fuzzing).
    fixtures::RawTcpServer noStatus("HTTP/200 OKn\xfbt \n\r\ng");
    server_.reply("/cut", {.body = std::string(4000, 'x'), .mode = Reply::Mode::cutBody});
    struct Case {
        const char* what;
        std::string url;
    };
    for (const Case& c : {Case{"refused", "http://127.0.0.1:" + std::to_string(fixtures::closedLoopbackPort()) + "/"},
                          Case{"hung up", hangsUp.url()},
                          Case{"garbage", garbage.url()},
                          Case{"no status", noStatus.url()},
                          Case{"cut body", server_.url("/cut")},
                          Case{"bad address", "http://[::1"},
                          Case{"other scheme", "file:///etc/passwd"}}) {
        // The five-second limit is under fetch's bound of about ten, so even a server that never
        // finishes yields a completion.
        auto r = fetch({.url = c.url, .timeoutMs = 5000});
        ASSERT_TRUE(r) << c.what;
        EXPECT_TRUE(r->isError) << c.what;
        EXPECT_FALSE(r->errorMessage.empty()) << c.what;
        // Matters most for the cut body: the part that did arrive is not handed over.
        EXPECT_TRUE(r->body.empty()) << c.what;
    }
}

TEST_F(HttpTest, StalledServerTimesOut) {
    server_.reply("/stall", {.mode = Reply::Mode::stall});
    auto r = fetch({.url = server_.url("/stall"), .timeoutMs = 300});
    ASSERT_TRUE(r) << "no completion within the polling bound";
    EXPECT_TRUE(r->isError);
    // Leaves off the first letter so that both "Timed out" and "timed out" match.
    EXPECT_NE(r->errorMessage.find("imed out"), std::string::npos) << r->errorMessage;
}

TEST_F(HttpTest, SlowServerWithinTheTimeOutAnswers) {
    server_.reply("/slow", {.body = "late but fine", .delayMs = 150});
    auto r = fetch({.url = server_.url("/slow"), .timeoutMs = 5000});
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->isError) << r->errorMessage;
    EXPECT_EQ(r->body, "late but fine");
}

// A request that fails inside send still reports later, so a caller never has its callback run
// before send has returned the id.
TEST_F(HttpTest, CompletionsComeOnlyFromPollNeverFromSend) {
    bool called = false;
    http_.send({.url = "http://[::1"}, [&](const HttpResponse&) { called = true; });  // fails at once
    EXPECT_FALSE(called);
    // A completion waiting to be delivered counts as busy; a caller that polls while busy will
    // therefore not miss it.
    EXPECT_TRUE(http_.busy());
    http_.poll();
    EXPECT_TRUE(called);
    EXPECT_FALSE(http_.busy());
}

// The first request is held back for 100 ms, so the second overtakes it. An order of A, B would
// mean that requests wait for one another.
TEST_F(HttpTest, SeveralRequestsInFlightCompleteIndependently) {
    server_.reply("/a", {.body = "A", .delayMs = 100});
    server_.reply("/b", {.body = "B"});
    std::vector<std::string> order;
    http_.send({.url = server_.url("/a")}, [&](const HttpResponse& r) { order.push_back(r.body); });
    http_.send({.url = server_.url("/b")}, [&](const HttpResponse& r) { order.push_back(r.body); });
    for (int i = 0; i < 200 && order.size() < 2; ++i) http_.wait(50);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "A"}));
}

TEST_F(HttpTest, CancelledRequestNeverCompletes) {
    server_.reply("/stall", {.mode = Reply::Mode::stall});
    server_.reply("/quick", {.body = "q"});
    int calls = 0;
    uint64_t failing = http_.send({.url = "http://[::1"}, [&](const HttpResponse&) { ++calls; });
    http_.cancel(failing);  // already failed, its completion still queued: dropped as well
    uint64_t stalled = http_.send({.url = server_.url("/stall")}, [&](const HttpResponse&) { ++calls; });
    // An id is not reused after its request is cancelled, otherwise a late cancel could hit a
    // stranger.
    EXPECT_NE(stalled, failing);
    // Waits until the server has seen the request, for at most about 4 s, so that the cancel meets
    // a transfer under way and not one still to start.
    for (int i = 0; i < 200 && server_.count("/stall") == 0; ++i) http_.wait(20);
    http_.cancel(stalled);
    http_.cancel(987654);  // unknown ids are ignored
    EXPECT_FALSE(http_.busy());
    // A later request still works and the cancelled ones stay silent.
    auto r = fetch({.url = server_.url("/quick")});
    // This fetch also polled the client, which gave any completion left over from the cancelled
    // requests its chance to run before the count is checked.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "q");
    EXPECT_EQ(calls, 0);
}

TEST_F(HttpTest, RejectsHeaderValuesThatWouldAddLines) {
    // The carriage return and line feed would end this header and start a second one. The whole
    // request is refused and nothing reaches the server, rather than the value being trimmed and
    // sent.
    auto r = fetch({.url = server_.url("/echo"), .headers = {{"X-Name", "ok\r\nX-Injected: 1"}}});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isError);
    EXPECT_EQ(server_.count("/echo"), 0);
}

TEST_F(HttpTest, DownloadWritesTheFileOnlyWhenComplete) {
    std::string picture(100000, '\0');
    // As 7 is odd, the low byte runs through all 256 values before repeating. Zero bytes, line
    // ends and high bytes are all present, so text conversion or stopping at a zero would show.
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7);
    server_.reply("/pic.jpg", {.body = picture, .contentType = "image/jpeg"});
    fs::path target = dir_ / "123.jpg";
    auto r = fetch({.url = server_.url("/pic.jpg"), .downloadTo = target});
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->isError) << r->errorMessage;
    ASSERT_TRUE(r->downloadedTo);
    EXPECT_EQ(*r->downloadedTo, target);
    // The bytes went to the file, so they are not kept in memory as well.
    EXPECT_TRUE(r->body.empty());
    std::ifstream in(target, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), picture);
    EXPECT_EQ(filesIn(dir_), std::vector<std::string>{"123.jpg"});  // no temporary file left
}

// A 404 is an answer and not an error, yet its body must not be saved as if it were the picture.
// Callers therefore have to look at downloadedTo, not just isError, to know whether they have a
// file.
TEST_F(HttpTest, FailedDownloadLeavesNoFile) {
    server_.reply("/cut.jpg", {.body = std::string(50000, 'p'), .mode = Reply::Mode::cutBody});
    server_.reply("/missing.jpg", {.status = 404, .body = "no such picture"});
    server_.reply("/stall.jpg", {.mode = Reply::Mode::stall});
    struct Case {
        const char* path;
        bool isError;
    };
    for (const Case& c : {Case{"/cut.jpg", true}, Case{"/missing.jpg", false}, Case{"/stall.jpg", true}}) {
        auto r = fetch({.url = server_.url(c.path), .timeoutMs = 1000, .downloadTo = dir_ / "pic.jpg"});
        ASSERT_TRUE(r) << c.path;
        EXPECT_EQ(r->isError, c.isError) << c.path;
        EXPECT_FALSE(r->downloadedTo) << c.path;
        EXPECT_TRUE(filesIn(dir_).empty()) << c.path;
    }
    // A folder that does not exist cannot take the file.
    server_.reply("/ok.jpg", {.body = "x"});
    // The client does not create the missing folder; the request fails even though the server has
    // the file.
    auto r = fetch({.url = server_.url("/ok.jpg"), .downloadTo = dir_ / "missing" / "pic.jpg"});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isError);
}

TEST_F(HttpTest, CancelledDownloadRemovesThePartialFile) {
    server_.reply("/stall.jpg", {.mode = Reply::Mode::stall});
    bool called = false;
    uint64_t id = http_.send({.url = server_.url("/stall.jpg"), .downloadTo = dir_ / "pic.jpg"},
                             [&](const HttpResponse&) { called = true; });
    // Cancels only once the server has the request, so that the transfer is really open when its
    // file has to be cleaned up.
    for (int i = 0; i < 200 && server_.count("/stall.jpg") == 0; ++i) http_.wait(20);
    http_.cancel(id);
    // Gives a wrongly queued completion the chance to run before the flag is checked.
    http_.poll();
    EXPECT_FALSE(called);
    EXPECT_TRUE(filesIn(dir_).empty());
}

// A body is held to the request's limit however it arrives: with its length announced,
// chunked with no length, or compressed so that a small transfer unpacks past the limit.
TEST_F(HttpTest, BodiesPastTheRequestsLimitFailAndLeaveNothing) {
    // 65536 bytes, the figure the error message is searched for below. Being constexpr, it can be
    // read in the server's lambdas without a capture.
    constexpr size_t kLimit = 64 * 1024;
    const std::string exact(kLimit, 'a');
    server_.reply("/exact", {.body = exact, .contentType = "application/octet-stream"});
    // One byte past the limit, next to a body of exactly the limit, pins the comparison: equal
    // still fits.
    server_.reply("/over", {.body = exact + "b", .contentType = "application/octet-stream"});
    server_.handle("/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
            // Sends pieces of 16384 bytes until the offset reaches 262144, so 16 pieces if the
            // client reads on to the end. With no length announced, the client can only notice the
            // excess while receiving.
            if (offset >= 4 * kLimit) {
                sink.done();
                return true;
            }
            const std::string piece(kLimit / 4, 'c');
            return sink.write(piece.data(), piece.size());
        });
    });
    // 8 MiB of zeros, deflated to a few kilobytes.
    const std::string zeros(8u << 20, '\0');
    std::string packed(compressBound(zeros.size()), '\0');
    // Holds the room available going in and the bytes used coming out. compressBound covers the
    // worst case, so the buffer cannot prove too small; the string is then cut to the real size.
    uLongf packedSize = packed.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                        reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9),
              Z_OK);
    packed.resize(packedSize);
    // If the packed form were itself past the limit, the request could fail on the transfer size
    // and the unpacked size would go untested.
    ASSERT_LT(packed.size(), kLimit);
    // compress2 writes the zlib format, which is what HTTP means by "deflate".
    server_.reply("/bomb", {.body = packed,
                            .contentType = "application/octet-stream",
                            .headers = {{"Content-Encoding", "deflate"}}});

    struct Case {
        const char* path;
        bool fits;
    };
    // Runs every case both ways, because a body kept in memory and one written to a file must obey
    // the same limit.
    for (bool download : {false, true}) {
        for (const Case& c : {Case{"/exact", true}, Case{"/over", false}, Case{"/chunked", false}, Case{"/bomb", false}}) {
            SCOPED_TRACE(std::string(c.path) + (download ? " to a file" : " in memory"));
            HttpRequest request{.url = server_.url(c.path), .maxBodyBytes = kLimit};
            if (download) request.downloadTo = dir_ / "pic.jpg";
            auto r = fetch(request);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->isError, !c.fits) << r->errorMessage;
            if (c.fits) {
                EXPECT_EQ(download ? fs::file_size(dir_ / "pic.jpg") : r->body.size(), kLimit);
                // Empties the folder for the check below and for the next round. In the memory
                // case there is no file, and remove then just returns false.
                fs::remove(dir_ / "pic.jpg");
            } else {
                EXPECT_NE(r->errorMessage.find("larger than 65536 bytes"), std::string::npos) << r->errorMessage;
                EXPECT_TRUE(r->body.empty());
                EXPECT_FALSE(r->downloadedTo);
            }
            EXPECT_TRUE(filesIn(dir_).empty());
        }
    }
    // Without a limit of its own a request takes at most a mebibyte.
    server_.reply("/big", {.body = std::string(HttpRequest::kDefaultMaxBodyBytes + 1, 'd'),
                           .contentType = "application/octet-stream"});
    auto r = fetch({.url = server_.url("/big")});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->isError);
}

TEST_F(HttpTest, TlsCertificatesAndHostNamesAreVerified) {
    // Written into the test's folder, so TearDown removes it along with the rest.
    auto cert = fixtures::TestCertificate::create(dir_);
    LoopbackHttpServer tls(&cert);
    tls.reply("/secret", {.body = "only for the right peer"});

    // A certificate no authority vouches for is refused before anything is sent.
    auto untrusted = fetch({.url = tls.url("/secret"), .timeoutMs = 5000});
    ASSERT_TRUE(untrusted);
    EXPECT_TRUE(untrusted->isError);
    EXPECT_NE(untrusted->errorMessage.find("certificate"), std::string::npos) << untrusted->errorMessage;
    EXPECT_EQ(tls.count("/secret"), 0);

    // Trusted, it works; under a name the certificate does not carry, it is refused again.
    Http trusting(cert.certificate);
    std::optional<HttpResponse> ok, wrongName;
    trusting.send({.url = tls.url("/secret")}, [&](const HttpResponse& r) { ok = r; });
    // Same server, port and certificate, and sent through the same trusting client; only the host
    // name differs, so a failure can come only from the name check.
    trusting.send({.url = "https://localhost:" + std::to_string(tls.port()) + "/secret"},
                  [&](const HttpResponse& r) { wrongName = r; });
    for (int i = 0; i < 200 && (!ok || !wrongName); ++i) trusting.wait(50);
    ASSERT_TRUE(ok && wrongName);
    EXPECT_FALSE(ok->isError) << ok->errorMessage;
    EXPECT_EQ(ok->body, "only for the right peer");
    EXPECT_TRUE(wrongName->isError);
    EXPECT_NE(wrongName->errorMessage.find("match"), std::string::npos) << wrongName->errorMessage;
    // Only the accepted request was served; the refused ones never got as far as sending theirs.
    EXPECT_EQ(tls.count("/secret"), 1);

    // Plain HTTP where TLS was asked for is an error too.
    auto plain = fetch({.url = "https://127.0.0.1:" + std::to_string(server_.port()) + "/echo", .timeoutMs = 3000});
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->isError);
}

// Destroying a client drops its open requests without completing them, so callbacks may capture
// things that do not outlive it. Both kinds are covered, one writing to a file and one kept in
// memory.
TEST_F(HttpTest, DestroyingWithRequestsInFlightIsClean) {
    server_.reply("/stall", {.mode = Reply::Mode::stall});
    fs::path target = dir_ / "pic.jpg";
    {
        Http local;
        local.send({.url = server_.url("/stall"), .downloadTo = target}, [](const HttpResponse&) { FAIL(); });
        local.send({.url = server_.url("/stall")}, [](const HttpResponse&) { FAIL(); });
        // Gets the transfers going without waiting for them, so the destructor at the end of this
        // block meets open requests.
        local.poll();
    }
    // With no completion to do it, the destructor itself has to leave no partial file behind.
    EXPECT_TRUE(filesIn(dir_).empty());
}

}  // namespace
