/*
 * Holds the helpers the faces share for reading requests and writing answers. Request fields come
 * in through param and hasParam, which rest on one lookup that tries the query first and a form
 * body second. Text goes out through html when it lands in markup and through urlEncode when it
 * lands in a query, and page wraps finished markup in the common look. loopbackRedirect and
 * localPath judge where a browser may be sent, so they belong before the redirect is written.
 * Nothing here keeps state between calls.
 */
#include <httplib.h>

#include "devnet/service.hpp"
#include "engine/net/url.hpp"

namespace devnet {

void graphError(httplib::Response& res, int status, const std::string& message, const std::string& type, int code,
                int subcode) {
    nlohmann::json error{{"message", message}, {"type", type}, {"code", code}};
    // Zero stands for no subcode, so the key is left out instead of being sent as 0.
    if (subcode) error["error_subcode"] = subcode;
    res.status = status;
    res.set_content(nlohmann::json{{"error", error}}.dump(), "application/json; charset=UTF-8");
}

namespace {

// When a name repeats, the first pair in decoded order wins. A field that is present but empty is
// returned as an empty text, which is not the same as nullopt.
std::optional<std::string> findField(const std::string& text, const std::string& name) {
    // A field that does not decode counts as absent, as a malformed form is no answer.
    const auto pairs = engine::formDecode(text);
    if (!pairs) return std::nullopt;
    for (const auto& [key, value] : *pairs) {
        if (key == name) return value;
    }
    return std::nullopt;
}

std::optional<std::string> field(const httplib::Request& req, const std::string& name) {
    // Works on the raw target so that query and body pass through the same decoder. A query that
    // lacks the field, or does not decode, falls through to the body.
    if (const size_t q = req.target.find('?'); q != std::string::npos) {
        if (auto v = findField(req.target.substr(q + 1), name)) return v;
    }
    // A substring test, because the header may carry more than the type, such as ";
    // charset=UTF-8". Bodies of other methods and types are not read as fields.
    if (req.method == "POST" &&
        req.get_header_value("Content-Type").find("application/x-www-form-urlencoded") != std::string::npos) {
        return findField(req.body, name);
    }
    return std::nullopt;
}

}  // namespace

// An absent field and an empty one look the same here; where the difference matters, as with the
// cancel button of the login form, use hasParam.
std::string param(const httplib::Request& req, const std::string& name) { return field(req, name).value_or(""); }

bool hasParam(const httplib::Request& req, const std::string& name) { return field(req, name).has_value(); }

// One pass over the input, so the "&" of an entity just written is not escaped again. Calling it
// twice does do that: "<" becomes "&lt;" and then "&amp;lt;", so escape once, where the text
// enters the markup.
std::string html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string urlEncode(const std::string& text) { return engine::percentEncode(text); }

bool loopbackRedirect(const std::string& url) {
    for (const char* host : {"http://127.0.0.1:", "http://localhost:", "http://[::1]:"}) {
        const std::string prefix = host;
        if (url.rfind(prefix, 0) != 0) continue;
        size_t i = prefix.size(), digits = 0;
        while (i < url.size() && std::isdigit(static_cast<unsigned char>(url[i]))) ++i, ++digits;
        if (digits == 0 || digits > 5) return false;
        // The port ends the authority: a path, a query or nothing may follow, never "@" or more host.
        return i == url.size() || url[i] == '/' || url[i] == '?';
    }
    return false;
}

std::string localPath(const std::string& path) {
    // Browsers read "//host" and "/\host" as another host, so a second slash of either kind is
    // refused. A lone "/" passes.
    if (path.empty() || path[0] != '/' || (path.size() > 1 && (path[1] == '/' || path[1] == '\\'))) return "/";
    // A line break would end the header line this path is written into.
    if (path.find_first_of("\r\n") != std::string::npos) return "/";
    return path;
}

// The result is a plain address, not markup: callers pass it through html before placing it in an
// attribute.
std::string pictureUrl(const Context& cx, const std::string& id, int size) {
    return cx.addresses.graph + "/" + id + "/picture?width=" + std::to_string(size) + "&height=" + std::to_string(size);
}

std::string page(const std::string& title, const std::string& body) {
    // The title is escaped here, the body is inserted as it stands. The ".tag" rules are named
    // after the kinds in the record, so a new kind needs a colour here for its white label to
    // show.
    return R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>)" + html(title) +
           R"(</title>
<style>
:root { --plum:#6b3fa0; --ink:#2a1450; --cream:#fff4dc; --tangerine:#ff9638; --sky:#54b2ff; }
* { box-sizing: border-box; }
body { margin:0; font-family: "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; color: var(--ink);
       background: linear-gradient(160deg, #ffe9c7 0%, #ffd3e6 55%, #d9ccff 100%); min-height: 100vh; }
header { background: var(--plum); color: #fff; padding: 12px 20px; display:flex; align-items:center; gap:12px;
         box-shadow: 0 2px 8px rgba(42,20,80,.25); }
header .mark { font-weight: bold; font-size: 20px; letter-spacing: .5px; }
header .sub { opacity: .8; font-size: 13px; }
main { max-width: 760px; margin: 24px auto; padding: 0 16px; }
.card { background: var(--cream); border: 3px solid var(--plum); border-radius: 18px; padding: 20px 22px;
        box-shadow: inset 0 -4px 0 rgba(107,63,160,.15), 0 6px 18px rgba(42,20,80,.18); margin-bottom: 18px; }
h1 { margin: 0 0 6px; font-size: 24px; } h2 { font-size: 18px; margin: 18px 0 8px; }
p { line-height: 1.45; }
.muted { color: #6c5a86; font-size: 14px; }
.people { display:grid; grid-template-columns: repeat(auto-fill, minmax(190px, 1fr)); gap: 10px; margin: 14px 0; }
.person { display:flex; align-items:center; gap:10px; width:100%; padding: 8px 10px; border-radius: 14px;
          border: 2px solid #e4d6f5; background:#fff; cursor:pointer; text-align:left; font: inherit; color: inherit; }
.person:hover, .person:focus { border-color: var(--plum); background: #faf4ff; }
.person img { width: 48px; height: 48px; border-radius: 50%; flex: none; border: 2px solid #e4d6f5; }
.person span { font-size: 14px; line-height: 1.2; overflow-wrap: break-word; min-width: 0; }
.button { display:inline-block; border:none; border-radius: 999px; padding: 10px 22px; font: inherit; font-weight: bold;
          cursor:pointer; text-decoration:none; }
.primary { background: var(--tangerine); color: #fff; box-shadow: 0 3px 0 #c96a1c; }
.liked { background: var(--sky); color: #fff; box-shadow: 0 3px 0 #2f7fc4; }
.secondary { background: #e8e1f2; color: var(--ink); }
.row { display:flex; align-items:center; gap: 14px; flex-wrap: wrap; }
table { border-collapse: collapse; width: 100%; font-size: 14px; }
td, th { text-align: left; padding: 7px 8px; border-bottom: 1px solid #eadcc2; vertical-align: top; }
th { font-size: 12px; text-transform: uppercase; letter-spacing: .5px; color: #6c5a86; }
.tag { display:inline-block; border-radius: 8px; padding: 2px 8px; font-size: 12px; font-weight: bold; color: #fff; }
.tag.post { background: var(--plum); } .tag.invite { background: #e05a9a; } .tag.score { background: var(--tangerine); }
.tag.push { background: #3f8fd8; } .tag.like, .tag.unlike { background: #6cae2a; } .tag.login { background: #8a7aa6; }
select { font: inherit; padding: 8px; border-radius: 10px; border: 2px solid #e4d6f5; }
</style></head><body>
<header><svg width="34" height="34" viewBox="0 0 34 34" aria-hidden="true"><circle cx="17" cy="18" r="13" fill="#ff9638" stroke="#fff" stroke-width="2"/><circle cx="12.5" cy="16" r="3" fill="#fff"/><circle cx="21.5" cy="16" r="3" fill="#fff"/><circle cx="13" cy="16.6" r="1.5" fill="#2a1450"/><circle cx="22" cy="16.6" r="1.5" fill="#2a1450"/><path d="M13.5 22 q3.5 3 7 0" stroke="#2a1450" stroke-width="1.6" fill="none" stroke-linecap="round"/></svg>
<div><div class="mark">quillow devnet</div><div class="sub">the development social network on this machine</div></div></header>
<main>)" + body +
           "</main></body></html>\n";
}

}  // namespace devnet
