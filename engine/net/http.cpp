/*
 * Runs HTTP transfers on the caller's thread through one libcurl multi handle. send() checks the
 * request, builds a Transfer and parks it in the active map; poll() and wait() drive libcurl,
 * which hands body bytes to onBody(). When a transfer ends, finish() takes it out of the map and
 * queues its response, and poll() then runs the completions. Requests that fail inside send() join
 * the same queue, so callers see one path for every outcome.
 */
#include "engine/net/http.hpp"

#include "engine/core/log.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace engine {
namespace fs = std::filesystem;

namespace {

// libcurl's global setup has to come before its other calls; the flag keeps it to one run however
// many Http objects exist.
void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// NUL is refused as well as line breaks because libcurl takes these strings as C strings and would
// cut them there.
bool headerSafe(std::string_view s) { return s.find_first_of("\r\n") == std::string_view::npos && s.find('\0') == std::string_view::npos; }

// State of one request. libcurl holds raw pointers to this object, its error buffer and its
// request body, so it must keep its address and outlive its place in the multi handle; hence the
// unique_ptr.
struct Transfer {
    uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::string requestBody;
    std::string body;
    Http::Completion done;
    // Downloads: bytes go to `tempPath` in the target's folder and are renamed on success.
    int fd = -1;
    // A non-empty tempPath means there is a temporary file to delete.
    fs::path tempPath, finalPath;
    size_t maxBytes = 0;
    size_t received = 0;
    bool tooLarge = false;
    bool writeFailed = false;
    int writeErrno = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The easy handle goes first, since libcurl uses the header list without copying it.
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        discardDownload();
    }
    // Can be called repeatedly: a closed fd is -1 and a handled path is empty, so both steps are
    // then skipped.
    void discardDownload() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (!tempPath.empty()) ::unlink(tempPath.c_str());
        tempPath.clear();
    }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // Compares with the room left, which cannot overflow because received never passes maxBytes.
    // With a limit of 1000 and 900 received, 100 bytes are taken and 101 refused.
    if (n > t->maxBytes - t->received) {
        t->tooLarge = true;
        return 0;  // makes libcurl stop with a write error
    }
    t->received += n;
    if (t->fd >= 0) {
        const char* p = data;
        size_t left = n;
        while (left > 0) {
            // write() may take fewer bytes than asked, so the loop goes on from where it stopped.
            ssize_t w = ::write(t->fd, p, left);
            if (w < 0) {
                if (errno == EINTR) continue;
                t->writeFailed = true;
                // Saved now, as later calls may overwrite errno before finish() builds the
                // message.
                t->writeErrno = errno;
                return 0;  // makes libcurl stop with a write error
            }
            p += w;
            left -= static_cast<size_t>(w);
        }
        return n;
    }
    t->body.append(data, n);
    return n;
}

}  // namespace

struct Http::Impl {
    CURLM* multi = nullptr;
    std::string caBundle;
    uint64_t nextId = 1;
    std::map<uint64_t, std::unique_ptr<Transfer>> active;
    struct Ready {
        // Rising number in queue order, by which poll() tells old entries from ones added during
        // delivery.
        uint64_t seq;
        uint64_t id;
        Completion done;
        HttpResponse response;
    };
    std::deque<Ready> ready;
    uint64_t nextSeq = 1;

    void queue(uint64_t id, Completion done, HttpResponse r) {
        ready.push_back({nextSeq++, id, std::move(done), std::move(r)});
    }

    void fail(uint64_t id, Completion done, std::string message) {
        HttpResponse r;
        r.isError = true;
        r.errorMessage = std::move(message);
        queue(id, std::move(done), std::move(r));
    }

    void finish(CURL* easy, CURLcode code) {
        Transfer* raw = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &raw);
        // Must happen before the Transfer is destroyed at the end of this function, which frees
        // the easy handle. Until then the handle can still be asked for the status.
        curl_multi_remove_handle(multi, easy);
        auto it = active.find(raw->id);
        std::unique_ptr<Transfer> t = std::move(it->second);
        active.erase(it);

        HttpResponse r;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.status);
        if (code != CURLE_OK) {
            r.isError = true;
            // The flags are checked first because both cases reach here as libcurl's generic write
            // error. A status received before the failure stays in the response.
            if (t->tooLarge || code == CURLE_FILESIZE_EXCEEDED)
                r.errorMessage = "response body larger than " + std::to_string(t->maxBytes) + " bytes";
            else if (t->writeFailed)
                r.errorMessage = "cannot write " + t->finalPath.string() + ": " + std::strerror(t->writeErrno);
            else
                r.errorMessage = t->errorBuffer[0] ? t->errorBuffer : curl_easy_strerror(code);
            t->body.clear();
            t->discardDownload();
        } else if (r.status < 100 || r.status > 999) {
            // Bytes that carried no status line are no answer (libcurl lets some pass).
            r.isError = true;
            r.errorMessage = "the answer has no HTTP status";
            r.status = 0;
            t->body.clear();
            t->discardDownload();
        } else if (t->fd >= 0) {
            // Only a successful answer becomes the file; an error page must not pass for it.
            bool wanted = r.status >= 200 && r.status < 300;
            // Closing can report a delayed write error, so its result counts towards success.
            bool closed = ::close(t->fd) == 0;
            t->fd = -1;
            // The rename replaces the target in one step; until then an earlier file of that name
            // is untouched.
            if (wanted && closed && ::rename(t->tempPath.c_str(), t->finalPath.c_str()) == 0) {
                t->tempPath.clear();
                r.downloadedTo = t->finalPath;
            } else if (wanted) {
                r.isError = true;
                r.errorMessage = "cannot write " + t->finalPath.string() + ": " + std::strerror(errno);
            }
            // Removes the temporary file after a status outside 200 to 299 or a failed rename. For
            // such a status the response has no error, body or path, just the status.
            t->discardDownload();
        } else {
            r.body = std::move(t->body);
        }
        queue(t->id, std::move(t->done), std::move(r));
    }

    void drive() {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            // The message is invalid once finish() removes the handle, so its two values are
            // passed on by copy.
            if (msg->msg == CURLMSG_DONE) finish(msg->easy_handle, msg->data.result);
        }
    }
};

Http::Http(std::optional<fs::path> caBundle) : impl_(std::make_unique<Impl>()) {
    initCurlOnce();
    if (caBundle) impl_->caBundle = caBundle->string();
    impl_->multi = curl_multi_init();
}

// Handles leave the multi handle before they are freed, and the multi handle goes last.
// Completions still waiting are dropped uncalled.
Http::~Http() {
    for (auto& [id, t] : impl_->active) curl_multi_remove_handle(impl_->multi, t->easy);
    impl_->active.clear();
    if (impl_->multi) curl_multi_cleanup(impl_->multi);
}

// The id is taken first so that early failures have one too. Each early return moves the
// completion into the queue and leaves the rest to the Transfer's destructor.
uint64_t Http::send(HttpRequest request, Completion done) {
    uint64_t id = impl_->nextId++;
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->done = std::move(done);
    t->maxBytes = request.maxBodyBytes;

    for (const auto& [name, value] : request.headers) {
        // A line break in a header would let a value add headers or a second request.
        if (name.empty() || !headerSafe(name) || !headerSafe(value) || name.find(':') != std::string::npos) {
            impl_->fail(id, std::move(t->done), "invalid header \"" + name + "\"");
            return id;
        }
        // libcurl sends "Name;" as a header with an empty value, whereas "Name:" would mean
        // leaving the header out.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        t->headers = curl_slist_append(t->headers, line.c_str());
    }
    if (request.downloadTo) {
        t->finalPath = *request.downloadTo;
        fs::path dir = t->finalPath.parent_path();
        if (dir.empty()) dir = ".";
        // For out/map.json the template is out/.map.json.part-XXXXXX; mkostemp fills in the X's in
        // place. The shared folder keeps the later rename within one directory.
        std::string temp = (dir / ("." + t->finalPath.filename().string() + ".part-XXXXXX")).string();
        t->fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (t->fd < 0) {
            impl_->fail(id, std::move(t->done), "cannot write " + t->finalPath.string() + ": " + std::strerror(errno));
            return id;
        }
        // Set after the file exists, so a failed creation leaves nothing to unlink.
        t->tempPath = temp;
    }

    CURL* e = curl_easy_init();
    if (!e || !impl_->multi) {
        // Not yet owned by the Transfer, so it is freed by hand here.
        if (e) curl_easy_cleanup(e);
        impl_->fail(id, std::move(t->done), "cannot start a transfer");
        return id;
    }
    t->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    // Lets finish() get from the easy handle back to its Transfer.
    curl_easy_setopt(e, CURLOPT_PRIVATE, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorBuffer);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    // An announced length past the limit fails before any of the body is taken.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxBytes));
    // Certificates and host names are always checked; there is no switch to turn it off.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!impl_->caBundle.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, impl_->caBundle.c_str());
    // Zero or less sets no limit on the whole transfer.
    if (request.timeoutMs > 0) {
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutMs));
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutMs));
    }
    if (t->headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

    // Moved into the Transfer because CURLOPT_POSTFIELDS keeps the pointer and does not copy the
    // bytes.
    t->requestBody = std::move(request.body);
    if (request.method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // The method is written into the request line, where a space or line break would change
        // its meaning.
        if (request.method.empty() || !headerSafe(request.method) ||
            request.method.find_first_of(" \t") != std::string::npos) {
            impl_->fail(id, std::move(t->done), "invalid method \"" + request.method + "\"");
            return id;
        }
        // POST takes this path even with an empty body, and the explicit size lets a body contain
        // zero bytes. A PUT with a body is set up as a POST and then renamed below.
        if (request.method == "POST" || !t->requestBody.empty()) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->requestBody.size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->requestBody.c_str());
        }
        if (request.method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    if (curl_multi_add_handle(impl_->multi, e) != CURLM_OK) {
        impl_->fail(id, std::move(t->done), "cannot start a transfer");
        return id;
    }
    // Moving the unique_ptr leaves the Transfer at the address libcurl was given.
    impl_->active.emplace(id, std::move(t));
    return id;
}

void Http::cancel(uint64_t id) {
    if (auto it = impl_->active.find(id); it != impl_->active.end()) {
        curl_multi_remove_handle(impl_->multi, it->second->easy);
        impl_->active.erase(it);  // closes and removes a partial download
    }
    std::erase_if(impl_->ready, [id](const Impl::Ready& r) { return r.id == id; });
}

void Http::poll() {
    if (!impl_->active.empty()) impl_->drive();
    // Deliver only what is ready now; completions queued by these callbacks (a send() that
    // fails at once) wait for the next poll, as a transfer would.
    uint64_t last = impl_->nextSeq - 1;
    while (!impl_->ready.empty() && impl_->ready.front().seq <= last) {
        // Taken off the queue before the call, since the callback may itself call send() or
        // cancel() and change the queue.
        Impl::Ready r = std::move(impl_->ready.front());
        impl_->ready.pop_front();
        if (r.done) r.done(r.response);
    }
}

bool Http::busy() const { return !impl_->active.empty() || !impl_->ready.empty(); }

void Http::wait(int maxMs) {
    if (impl_->ready.empty() && !impl_->active.empty() && maxMs > 0) {
        // Driving first starts new transfers and may already finish one, in which case there is no
        // need to block.
        impl_->drive();
        if (impl_->ready.empty()) curl_multi_poll(impl_->multi, nullptr, 0, maxMs, nullptr);
    }
    poll();
}

}  // namespace engine
