#pragma once
// The four faces of the development network, each a cpp-httplib server of its own:
// the Graph (and pictures), the push service, the store (promoted game, icons) and the web
// pages (login, like pages, the record).

#include <cstdint>
#include <string>

#include "devnet/world.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace devnet {

/// Where each face answers: "http://host:port", no trailing slash.
struct Addresses {
    std::string graph, push, store, web;
};

struct Lifetimes {
    int64_t shortToken = 7200;     ///< a login's token
    int64_t longToken = 5184000;  ///< an exchanged token (sixty days)
};

struct Context {
    World& world;
    Addresses addresses;
    Lifetimes lifetimes;
};

void addGraphRoutes(httplib::Server& server, Context& context);
void addPushRoutes(httplib::Server& server, Context& context);
void addStoreRoutes(httplib::Server& server, Context& context);
void addWebRoutes(httplib::Server& server, Context& context);

/// Graph's error shape: {"error": {"message", "type", "code"[, "error_subcode"]}}.
void graphError(httplib::Response& res, int status, const std::string& message, const std::string& type, int code,
                int subcode = 0);

// ----- Small helpers shared by the faces -----
/// A field of the query or, for a form POST, of the body, split at its first "=" (a value may
/// hold "=" unencoded, as the page fan statement does), percent-decoded; "" when absent.
std::string param(const httplib::Request& req, const std::string& name);
bool hasParam(const httplib::Request& req, const std::string& name);
/// Escapes text for HTML element content and attribute values.
std::string html(const std::string& text);
/// Percent-encodes a query value.
std::string urlEncode(const std::string& text);
/// A whole page in the network's look: `title`, then `body` (already HTML).
std::string page(const std::string& title, const std::string& body);
/// An address is a loopback http address a login may return to.
bool loopbackRedirect(const std::string& url);
/// A local path to come back to after a form ("/m/123"), or "/" for anything else.
std::string localPath(const std::string& path);
/// A person's picture address on the Graph face.
std::string pictureUrl(const Context& context, const std::string& id, int size);

}  // namespace devnet
