/*
 * Turns requests such as a web address, a mail, an SMS or a rating popup into records and, in
 * launch mode, into a run of the opener program. The mail and SMS composers build an address and
 * pass it to openUrl(), which checks the scheme, records the address and then hands it to
 * launch(). launch() forks twice and learns through a pipe whether the opener started. Rating and
 * vibration requests end in a counter or list and a log line, while the screen switch goes to SDL.
 */
#include "engine/system/platform_actions.hpp"

#include "engine/core/log.hpp"
#include "engine/net/url.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace engine {
namespace {

// Addresses the desktop may hand to the opener. Anything else (file:, javascript:, a leading
// "-" that the opener would read as an option) is refused.
bool openableAddress(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '.' && c != '-') return false;
        scheme += static_cast<char>(std::tolower(c));
    }
    // The loop above also lets digits, "+", "." and "-" through, so this check is what stops an
    // address such as "-x:y" from starting like an option.
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    // Covers the whole address, not just the scheme. The cast keeps UTF-8 bytes from 0x80 up from
    // comparing as negative and being refused as control characters.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "sms";
}

// A mailto: address carries plain text, so an HTML body is turned into the text a reader
// would see: line breaks for <br> and paragraphs, a link as its text with its address after
// it, other tags dropped, the common entities decoded.
std::string htmlToText(std::string_view html) {
    auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    std::string out, href, linkText;
    bool inLink = false;
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            size_t end = html.find('>', i);
            // An unclosed "<" ends the conversion; link text gathered so far is still added after
            // the loop.
            if (end == std::string_view::npos) break;
            std::string tag = lower(html.substr(i + 1, end - i - 1));
            // Cutting at a blank or slash makes "br", "br/" and "br /" all "br". A closing tag
            // comes out empty here, so the next line rebuilds it as "/p" or "/a".
            std::string name = tag.substr(0, tag.find_first_of(" \t\n/"));
            if (tag.rfind("/", 0) == 0) name = "/" + tag.substr(1, tag.find_first_of(" \t\n>", 1) - 1);
            if (name == "br" || name == "/p" || name == "/div") out += '\n';
            if (name == "a") {
                // The address is cut from the original text because its path may be
                // case-sensitive. Lowering keeps the length, so an index found in the lowered copy
                // fits here too.
                std::string_view raw = html.substr(i + 1, end - i - 1);
                size_t h = lower(raw).find("href=");
                href.clear();
                if (h != std::string::npos && h + 5 < raw.size()) {
                    char quote = raw[h + 5];
                    size_t start = h + 5 + ((quote == '"' || quote == '\'') ? 1 : 0);
                    size_t stop = (quote == '"' || quote == '\'') ? raw.find(quote, start) : raw.find(' ', start);
                    href = std::string(raw.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
                }
                inLink = true;
                linkText.clear();
            } else if (name == "/a" && inLink) {
                inLink = false;
                out += linkText;
                // A link to mailto:a with the text "Write" becomes "Write mailto:a"; when text and
                // address are equal, it appears once.
                if (!href.empty() && href != linkText) out += (linkText.empty() ? "" : " ") + href;
            }
            i = end + 1;
            continue;
        }
        std::string piece(1, c);
        if (c == '&') {
            static const std::pair<const char*, const char*> entities[] = {
                {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
            for (const auto& [entity, text] : entities) {
                if (html.substr(i, std::strlen(entity)) == entity) {
                    piece = text;
                    // Stops on the entity's last character, as the ++i below takes the final step.
                    // The result is not scanned again: "&amp;lt;" becomes "&lt;", not "<".
                    i += std::strlen(entity) - 1;
                    break;
                }
            }
        }
        (inLink ? linkText : out) += piece;
        ++i;
    }
    if (inLink) out += linkText;
    return out;
}

}  // namespace

PlatformActions::PlatformActions(const DeviceProfile& device, Mode mode, std::string opener)
    : mode_(mode),
      opener_(std::move(opener)),
      canSendMail_(device.capabilities.canSendMail),
      canSendSms_(device.capabilities.canSendSms),
      ratingPopupAvailable_(device.capabilities.ratingPopupAvailable) {}

// Gives the screen saver back if it was held off, provided SDL's video is still running.
PlatformActions::~PlatformActions() {
    if (screenKeptOn_ && mode_ == Mode::launch && SDL_WasInit(SDL_INIT_VIDEO)) SDL_EnableScreenSaver();
}

bool PlatformActions::openUrl(const std::string& url) {
    if (!openableAddress(url)) {
        log("openUrl: refused an address that is not http, https, mailto or sms");
        return false;
    }
    // Recorded before the launch, so an address whose opener fails to start is in the list too; a
    // refused one is not.
    openedUrls_.push_back(url);
    if (mode_ == Mode::recordOnly) return true;
    return launch(url);
}

bool PlatformActions::launch(const std::string& url) {
    // Everything the child needs is made before fork(): after it, only exec and _exit.
    std::string program = opener_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};

    // The grandchild runs the opener and is adopted by init, so no zombie is left behind; a
    // close-on-exec pipe tells us whether exec itself worked.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        log(std::string("openUrl: cannot start ") + opener_ + ": " + std::strerror(errno));
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) {
        // Saved first, because close() may overwrite errno.
        int err = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        log(std::string("openUrl: cannot start ") + opener_ + ": " + std::strerror(err));
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        pid_t grandchild = ::fork();
        if (grandchild < 0) {
            int err = errno;
            ssize_t ignored = ::write(pipeFds[1], &err, sizeof err);
            (void)ignored;
            ::_exit(1);
        }
        // The middle process leaves at once, so the waitpid() below is brief. _exit skips the exit
        // handlers and buffered output copied from the parent.
        if (grandchild > 0) ::_exit(0);
        ::setsid();
        ::execvp(argv[0], argv);
        // If exec works, this is not reached and the pipe's write end closes by itself; if it
        // fails, errno travels to the parent, for example ENOENT for an opener not on PATH.
        int err = errno;
        ssize_t ignored = ::write(pipeFds[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t n;
    // Blocks until the grandchild execs or reports. The parent's own write end must be closed by
    // now, or end of file would not arrive.
    do {
        n = ::read(pipeFds[0], &execError, sizeof execError);
    } while (n < 0 && errno == EINTR);
    ::close(pipeFds[0]);
    // Bytes mean exec failed. True below says that the opener started, not that it managed to show
    // the address.
    if (n > 0) {
        log(std::string("openUrl: cannot start ") + opener_ + ": " + std::strerror(execError));
        return false;
    }
    return true;
}

bool PlatformActions::composeMail(const std::string& to, const std::string& subject, const std::string& body,
                                  bool bodyIsHtml) {
    if (!canSendMail_) return false;
    // Kept as given, before HTML conversion and encoding, and even if the opener then fails.
    mails_.push_back({to, subject, body, bodyIsHtml});
    // Encoding the fields keeps an "&" in the subject from starting a new one.
    std::string url = "mailto:" + percentEncode(to, "@,") + "?subject=" + percentEncode(subject) +
                      "&body=" + percentEncode(bodyIsHtml ? htmlToText(body) : body);
    return openUrl(url);
}

bool PlatformActions::composeSms(const std::string& body) {
    if (!canSendSms_) return false;
    sms_.push_back(body);
    return openUrl("sms:?body=" + percentEncode(body));
}

bool PlatformActions::showRatingPopup(const RatingPopupOptions& options) {
    if (!ratingPopupAvailable_) return false;
    ratingPopups_.push_back(options);
    std::string stores;
    for (const std::string& s : options.supportedAndroidStores) stores += (stores.empty() ? "" : ",") + s;
    log("rating popup: iosAppId=" + options.iosAppId + " nookAppEan=" + options.nookAppEan +
        " supportedAndroidStores=" + stores);
    return true;
}

void PlatformActions::vibrate() {
    ++vibrations_;
    log("vibrate");
}

void PlatformActions::keepScreenOn(bool on) {
    // Set before the mode check, so screenKeptOn() answers in record-only mode as well.
    screenKeptOn_ = on;
    if (mode_ != Mode::launch || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (on)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

}  // namespace engine
