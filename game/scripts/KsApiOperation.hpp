#pragma once
// One request to the hosted backend: builds the signed form body, posts it, decodes the
// answer and calls the caller back once. Created and owned by KumulosApi, which keeps it
// alive until its callback has run.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/probe.hpp"
#include "engine/system/json.hpp"
#include "game/config/buildSettings.hpp"

namespace engine {
struct HttpResponse;
}

namespace game {

class KumulosApi;

/// What a backend callback receives: the answer's `payload` (any JSON value); an error
/// result (an object with `isError` true and an `Error` text); or nothing, when the answer
/// had no payload or the request was never sent.
using KsResult = std::optional<engine::Json>;
using KsCallback = std::function<void(const KsResult&)>;
/// Parameters of a backend method, name to value (numbers, booleans or text), in the order
/// the caller gives them.
using KsParams = std::vector<std::pair<std::string, engine::Json>>;

/// An error result carrying `text`.
engine::Json ksErrorResult(const std::string& text);
/// True for results made by ksErrorResult (an object whose `isError` is true).
bool isKsError(const KsResult& result);

class KsApiOperation {
public:
    /// The largest backend answer taken (bytes): the biggest real one, a week's table of a
    /// player with thousands of friends, is a few hundred kilobytes.
    static constexpr size_t kMaxAnswerBytes = 2u << 20;

    /// The body and headers of the POST.
    struct WireRequest {
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
    };

    /// `create`: a request for `methodName`, signed with the given keys and carrying the
    /// session token as it is now. The address is fixed here. `api` outlives the request.
    KsApiOperation(KumulosApi& api, std::string sessionToken, std::string apiKey,
                   std::string secretKey, std::string methodName, KsParams params,
                   const BuildSettings::Backend& backend);

    /// A fresh body (new salt drawn from the api's generator) and its headers.
    WireRequest getParams() const;
    /// Stores `callback` (may be empty) and sends the POST; the completion arrives later
    /// from the platform's HTTP poll, never from inside this call.
    void executeWWWRequest(KsCallback callback);
    /// Stops the transfer; the callback will not run.
    void cancel();

    const std::string& methodName() const { return mMethodName; }
    const std::string& apiUrl() const { return mApiUrl; }

    /// Completion steps: turns the transport's answer (null when the transport delivered
    /// none) into the result, takes over a session token, signals a lost network for error
    /// results while the network check fails, then calls the callback. For an error result
    /// the last two wait for the network check's answer, on a later frame.
    void complete(const engine::HttpResponse* response);

private:
    KsResult decode(const engine::HttpResponse* response);
    // Calls the callback and ends the request.
    void finish(const KsResult& result);

    KumulosApi& api_;
    std::string mSessionToken;
    std::string mApiKey;
    std::string mSecretKey;
    std::string mMethodName;
    KsParams mParams;
    std::string mApiUrl;
    KsCallback mCallback;
    std::optional<uint64_t> transfer_;
    engine::PendingProbe networkCheck_;
};

}  // namespace game
