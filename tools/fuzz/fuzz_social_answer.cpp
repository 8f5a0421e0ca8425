// Fuzz target of the social network's answers as the game takes them: the first byte chooses
// the kind of answer (session, request or dialog), its phase and its error and completion
// flags; the rest is the answer's text (a Graph body, a dialog's result, an error message).
// LibFacebook::onComplete hands the pending operation's listener exactly one event that keeps
// the text as received, decodes a body that starts with "{" only into what it holds, marks an
// error for an error answer or a body holding "error", and never logs the session's token,
// even with its debug lines on. The same text as the answer of the token exchange
// (FacebookPopup::parseExchangeAnswer) gives a token only when it says both the token and a
// whole positive lifetime.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/app/headless.hpp"
#include "game/popups/facebookPopup.hpp"
#include "game/scripts/lib_facebook.hpp"
#include "tools/fuzz/fuzz_support.hpp"

namespace {

constexpr const char* kToken = "FuzzSessionToken7c41d09e";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static engine::Headless h;
    if (size == 0) return 0;
    fuzz::Run run;
    const uint8_t flags = data[0];
    const std::string text(fuzz::textOf(data + 1, size - 1));
    engine::SocialEvent source{.kind = static_cast<engine::SocialEvent::Kind>(flags % 3),
                               .phase = static_cast<engine::SocialEvent::Phase>((flags / 3) % 5),
                               .token = (flags & 0x40) ? kToken : "",
                               .expiration = 1767787200,
                               .isError = (flags & 0x20) != 0,
                               .response = text,
                               .status = (flags & 0x80) ? 200 : 400,
                               .didComplete = (flags & 0x10) != 0};
    {
        engine::Platform& p = h.platform();
        game::LibFacebook fb(p.social(), p.http(), p.timers(), /*simulator=*/true);
        fb.FB_App_ID = "464535981826139";
        fb.FB_Access_Token = kToken;
        fb.isDebug = true;
        int calls = 0;
        game::FacebookEvent got;
        // A login makes the pending operation; the answer under test completes it.
        fb.loginForPublishing([&](const game::FacebookEvent& e) {
            ++calls;
            got = e;
        });
        fb.onComplete(source);
        run.check(calls == 1, "the pending listener hears exactly one event");
        run.check(got.isError >= source.isError, "an error answer stays an error");
        run.check(got.response_raw == text, "the text is kept as received");
        if (source.isError) {
            run.check(got.response.is_object() && got.response.contains("error"), "an error answer carries an error");
        } else if (!text.empty() && text.front() == '{') {
            const std::optional<engine::Json> decoded = engine::parseJson(text);
            if (decoded) {
                run.check(got.response == *decoded, "a body starting with { is what it holds");
                run.check(got.isError == (decoded->is_object() && decoded->contains("error")),
                          "a body is an error exactly when it holds one");
            } else {
                run.check(got.response == engine::Json(text), "an undecodable body stays its text");
            }
        }
        run.check(!run.log().contains(kToken), "the session's token never reaches the log");
    }
    // Answers of the login the target started land while nobody listens.
    h.frame();

    const auto exchanged = game::FacebookPopup::parseExchangeAnswer(text);
    if (exchanged) {
        run.check(!exchanged->token.empty() && exchanged->lifetime > 0, "an exchange gives a token and a lifetime");
        run.check(text.find("access_token=" + exchanged->token + "&expires=") != std::string::npos,
                  "the token is the one the answer names");
    }
    return 0;
}
