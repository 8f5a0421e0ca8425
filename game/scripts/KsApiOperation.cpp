#include "game/scripts/KsApiOperation.hpp"

#include <cmath>
#include <memory>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/net/http.hpp"
#include "engine/net/url.hpp"
#include "engine/system/md5.hpp"
#include "game/gameScripts/KumulosApi.hpp"
#include "game/scripts/networkConnection.hpp"

namespace game {

namespace {

constexpr int kSaltMax = 9999999;
constexpr const char* kDeviceType = "7";
constexpr const char* kBindingVersion = "0.1";

// A parameter as text: numbers in decimal (whole numbers without a fraction), booleans as
// true/false, text unchanged, anything else as its JSON text.
std::string paramText(const engine::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
            return std::to_string(static_cast<int64_t>(d));
        }
    }
    return value.dump();
}

std::string buildUrl(const BuildSettings::Backend& backend, const std::string& apiKey,
                     const std::string& methodName) {
    return backend.baseUrl() + "/b2.2/" + apiKey + "/" + methodName + ".json";
}

}  // namespace

engine::Json ksErrorResult(const std::string& text) {
    return engine::Json{{"isError", true}, {"Error", text}};
}

bool isKsError(const KsResult& result) {
    if (!result || !result->is_object()) return false;
    auto it = result->find("isError");
    return it != result->end() && it->is_boolean() && it->get<bool>();
}

KsApiOperation::KsApiOperation(KumulosApi& api, std::string sessionToken, std::string apiKey,
                               std::string secretKey, std::string methodName, KsParams params,
                               const BuildSettings::Backend& backend)
    : api_(api),
      mSessionToken(std::move(sessionToken)),
      mApiKey(std::move(apiKey)),
      mSecretKey(std::move(secretKey)),
      mMethodName(std::move(methodName)),
      mParams(std::move(params)),
      mApiUrl(buildUrl(backend, mApiKey, mMethodName)) {}

KsApiOperation::WireRequest KsApiOperation::getParams() const {
    const std::string salt = std::to_string(api_.random().R(kSaltMax));
    std::string body;
    auto add = [&body](const std::string& name, const std::string& value) {
        if (!body.empty()) body += '&';
        body += name;
        body += '=';
        // Values go out percent-encoded, so that a token or a text from outside can never
        // add or change fields; digits, "-", "." and the words true/false pass unchanged.
        body += engine::percentEncode(value);
    };
    add("hashedKey", engine::md5Hex(mSecretKey + salt));
    add("salt", salt);
    add("deviceType", kDeviceType);
    add("bindingVersion", kBindingVersion);
    if (!mSessionToken.empty()) add("sessionToken", mSessionToken);
    for (const auto& [name, value] : mParams) {
        // An absent value leaves its field out, as an unset parameter would.
        if (value.is_null()) continue;
        add("params[" + name + "]", paramText(value));
    }

    WireRequest wire;
    wire.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                    {"Content-Length", std::to_string(body.size())}};
    wire.body = std::move(body);
    return wire;
}

void KsApiOperation::executeWWWRequest(KsCallback callback) {
    mCallback = std::move(callback);
    WireRequest wire = getParams();
    engine::HttpRequest request;
    request.method = "POST";
    request.url = mApiUrl;
    request.headers = std::move(wire.headers);
    request.body = std::move(wire.body);
    request.maxBodyBytes = kMaxAnswerBytes;
    transfer_ = api_.http().send(std::move(request), [this](const engine::HttpResponse& response) {
        transfer_.reset();
        complete(&response);
    });
}

void KsApiOperation::cancel() {
    if (transfer_) api_.http().cancel(*transfer_);
    transfer_.reset();
    networkCheck_.reset();
    mCallback = nullptr;
}

KsResult KsApiOperation::decode(const engine::HttpResponse* response) {
    if (!response) {
        engine::log("Kumulos Error: nil event");
        return ksErrorResult("nil event");
    }
    if (response->isError) {
        engine::log("Kumulos Error: ksApiOperation error");
        if (!response->errorMessage.empty()) {
            // The transport's words may quote the address, which carries the API key.
            engine::log("KsApiOperation: " + mMethodName + ": " +
                        engine::redact(response->errorMessage,
                                       {mApiKey, mSecretKey, mSessionToken}));
        }
        return ksErrorResult("ksApiOperation error");
    }
    std::optional<engine::Json> decoded = engine::parseJson(response->body);
    if (!decoded) return ksErrorResult("json decode error: " + response->body);
    if (!decoded->is_object()) return std::nullopt;

    auto token = decoded->find("sessionToken");
    if (token != decoded->end() && !token->is_null()) {
        // A token is text; a bare number is taken as its digits. Anything else is not a
        // token the backend could have meant, so the stored one stays.
        if (token->is_string()) {
            api_.SetSessionToken(token->get<std::string>());
        } else if (token->is_number()) {
            api_.SetSessionToken(paramText(*token));
        }
    }
    // A null payload is no payload: callers see nothing rather than a null value.
    auto payload = decoded->find("payload");
    if (payload == decoded->end() || payload->is_null()) return std::nullopt;
    return *payload;
}

void KsApiOperation::complete(const engine::HttpResponse* response) {
    KsResult result = decode(response);
    if (!isKsError(result)) {
        finish(result);
        return;
    }
    // An error: has the network gone? The callback waits for the check's answer (a later
    // frame), so that the lost network is signalled before it runs.
    networkCheck_ = api_.network().hasNetworkConnection([this, result](bool connected) {
        if (!connected) {
            engine::log("KsApiOperation: lostNetwork");
            api_.dispatchLostNetwork();
        }
        finish(result);
    });
}

void KsApiOperation::finish(const KsResult& result) {
    // The api hands the request back to us for this call; it is destroyed when we return.
    std::unique_ptr<KsApiOperation> self = api_.release(this);
    KsCallback callback = std::move(mCallback);
    if (callback) callback(result);
}

}  // namespace game
