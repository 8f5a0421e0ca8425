/*
 * Turns a form body into a list of decoded name and value pairs, in the order sent, or into one
 * reason for refusal. parseForm() cuts at "&" and at the first "=" before percentDecode() runs, so
 * an escaped "%26" or "%3D" stays part of the text. Repeated names are kept; find() gives the
 * first, so a caller that needs a single one asks count() as well.
 */
#include "server/form.hpp"

namespace server {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const std::string* Form::find(std::string_view name) const {
    for (const auto& [key, value] : fields) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::size_t Form::count(std::string_view name) const {
    std::size_t n = 0;
    for (const auto& field : fields) n += field.first == name ? 1 : 0;
    return n;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text: "%4" has size 2 and fails at i = 0, while
            // "%41" has size 3 and gives 4 * 16 + 1 = 65, "A".
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

FormResult parseForm(std::string_view body, const FormLimits& limits) {
    Form form;
    if (body.empty()) return {std::move(form), {}};
    std::size_t start = 0;
    while (start <= body.size()) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string_view part = body.substr(start, end - start);
        start = end + 1;
        // Empty parts, as in "a=1&&b=2" or after a last "&", are passed over and don't count
        // towards maxFields.
        if (part.empty()) {
            if (end == body.size()) break;
            continue;
        }
        if (form.fields.size() == limits.maxFields) {
            return {std::nullopt, "more than " + std::to_string(limits.maxFields) + " fields"};
        }
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos) return {std::nullopt, "a field without a value"};
        auto name = percentDecode(part.substr(0, eq));
        auto value = percentDecode(part.substr(eq + 1));
        if (!name || !value) return {std::nullopt, "a broken percent escape"};
        // Sizes are measured after decoding, so "%41" counts as one byte.
        if (name->size() > limits.maxFieldBytes || value->size() > limits.maxFieldBytes) {
            return {std::nullopt, "a field over " + std::to_string(limits.maxFieldBytes) + " bytes"};
        }
        form.fields.emplace_back(std::move(*name), std::move(*value));
        if (end == body.size()) break;
    }
    return {std::move(form), {}};
}

}  // namespace server
