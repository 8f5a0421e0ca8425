/*
 * Reads text-format font descriptions and turns strings into placed glyphs. parseBitmapFont()
 * hands the input to parse(), which has split() cut each line into a tag and fields and fills a
 * BitmapFont, returned only once the checks after the last line succeed. Faults travel as
 * ParseError and leave as an error string; harmless oddities are gathered as notes. With a font at
 * hand, layout() decodes UTF-8 and moves a pen by glyph() and kerning() lookups.
 */
#include "engine/display/bitmap_font.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

namespace engine {
namespace {

// Sizes beyond these are not fonts but damage (or a hostile file): refuse them rather than
// allocate or draw absurd amounts.
constexpr int kMaxPageSize = 16384;
constexpr int kMaxPages = 256;
// Bounds the magnitude of every number read, which also keeps sums such as x + width, at most
// 200000, far from int overflow.
constexpr int kMaxMetric = 100000;

// Both views point into the parsed text, so a Field is usable only while that text lives; parse()
// copies what it keeps.
struct Field {
    std::string_view key, value;
};

// One line taken apart: its tag and key=value fields.
struct Line {
    std::string_view tag;
    std::vector<Field> fields;
};

// Thrown inside the parser only, caught at its boundary and turned into the result.
struct ParseError {
    // Counted from 1; 0 marks a fault of the whole input, and parseBitmapFont() then leaves the
    // number out.
    int line;
    std::string what;
};

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// A blank line gives an empty tag and no fields. A bare word after the tag, or a field without a
// key such as =5, throws; this holds for unknown kinds of line too, as parse() splits before it
// looks at the tag.
Line split(std::string_view text, int lineNo) {
    Line out;
    size_t i = 0;
    auto skip = [&] {
        while (i < text.size() && isSpace(text[i])) ++i;
    };
    skip();
    const size_t tagStart = i;
    while (i < text.size() && !isSpace(text[i])) ++i;
    out.tag = text.substr(tagStart, i - tagStart);
    for (skip(); i < text.size(); skip()) {
        const size_t keyStart = i;
        while (i < text.size() && !isSpace(text[i]) && text[i] != '=') ++i;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        if (i >= text.size() || text[i] != '=' || key.empty()) {
            std::string token(text.substr(keyStart, i - keyStart));
            throw ParseError{lineNo, "expected key=value, got '" + token + "'"};
        }
        ++i;  // '='
        std::string_view value;
        if (i < text.size() && text[i] == '"') {
            // A quoted value ends at the first quote that ends the field, so a value may hold
            // spaces and quotes of its own: letter=""" is the quote character.
            size_t close = text.find('"', i + 1);
            // In letter=""" the second quote is followed by the third, not by a blank, so the
            // search moves on; the third ends the field and the value is the single quote between.
            // In face="" the second quote closes at once, leaving an empty value.
            while (close != std::string_view::npos && close + 1 < text.size() &&
                   !isSpace(text[close + 1])) {
                close = text.find('"', close + 1);
            }
            if (close == std::string_view::npos) {
                throw ParseError{lineNo, "unterminated quoted value of '" + std::string(key) + "'"};
            }
            value = text.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const size_t valueStart = i;
            while (i < text.size() && !isSpace(text[i])) ++i;
            value = text.substr(valueStart, i - valueStart);
        }
        out.fields.push_back({key, value});
    }
    return out;
}

const Field* find(const Line& l, std::string_view key) {
    for (const Field& f : l.fields) {
        if (f.key == key) return &f;
    }
    return nullptr;
}

int toInt(std::string_view value, std::string_view key, int lineNo) {
    int v = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, v);
    // from_chars accepts no leading blank or plus sign and stops at the first character that is
    // not a digit, so ptr != end rejects values like 12px or 1.5. A number too large for int sets
    // ec.
    if (value.empty() || ec != std::errc() || ptr != end || v < -kMaxMetric || v > kMaxMetric) {
        throw ParseError{lineNo, "bad number for '" + std::string(key) + "': '" + std::string(value) + "'"};
    }
    return v;
}

int number(const Line& l, std::string_view key, int lineNo) {
    const Field* f = find(l, key);
    if (f == nullptr) {
        throw ParseError{lineNo, "'" + std::string(l.tag) + "' line without '" + std::string(key) + "'"};
    }
    return toInt(f->value, key, lineNo);
}

int optionalNumber(const Line& l, std::string_view key, int lineNo, int fallback) {
    const Field* f = find(l, key);
    return f == nullptr ? fallback : toInt(f->value, key, lineNo);
}

// A page file must stay inside the font's folder: relative, no "..", no backslashes or
// control characters.
bool safePageName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos) return false;
    if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        return false;
    }
    size_t start = 0;
    // The <= gives one more round when the name ends in a slash: for "a/" start becomes 2, equal
    // to the size, and the empty part found there is refused. Without another slash, start becomes
    // size + 1 and the loop ends.
    while (start <= name.size()) {
        const size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, slash - start);
        if (part == ".." || part.empty()) return false;
        start = slash + 1;
    }
    return true;
}

// A line of a kind this parser does not know is passed over when it is made of key=value
// fields under a plain name: newer tools add lines of their own.
bool plainTag(std::string_view tag) {
    return std::all_of(tag.begin(), tag.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

// Takes the lines in one pass, then checks the font as a whole. The 'common' line must precede
// 'page' and 'char' lines because it sizes font.pages and sets the bounds they are tested against;
// the other kinds may stand anywhere. Entries in notes lack the file name, which the caller puts
// in front.
BitmapFont parse(std::string_view text, std::vector<std::string>& notes) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    // Removed first, as the mark would otherwise hide the signatures tested below and stick to the
    // first tag.
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        text.remove_prefix(kByteOrderMark.size());
    if (text.substr(0, 4) == std::string_view("BMF\3", 4))
        throw ParseError{0, "a binary font file; only the text format is read"};
    if (const size_t first = text.find_first_not_of(" \t\r\n");
        first != std::string_view::npos && text[first] == '<') {
        throw ParseError{0, "an XML font file; only the text format is read"};
    }

    BitmapFont font;
    int lineNo = 0, commonLine = 0, charsLine = 0, kerningsLine = 0;
    // -1 stands for a count never announced; being below any tally of lines, it lets the
    // truncation checks at the end pass.
    int declaredChars = -1, declaredKernings = -1, charLines = 0, kerningLines = 0;
    bool haveCommon = false;
    std::vector<bool> pageSeen;

    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view raw = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        const Line l = split(raw, lineNo);
        if (l.tag.empty()) continue;

        if (l.tag == "info") {
            if (const Field* f = find(l, "face")) font.face = std::string(f->value);
            font.size = optionalNumber(l, "size", lineNo, 0);
        } else if (l.tag == "common") {
            if (haveCommon) throw ParseError{lineNo, "a second 'common' line"};
            haveCommon = true;
            commonLine = lineNo;
            font.lineHeight = number(l, "lineHeight", lineNo);
            font.base = number(l, "base", lineNo);
            font.scaleW = number(l, "scaleW", lineNo);
            font.scaleH = number(l, "scaleH", lineNo);
            const int pages = number(l, "pages", lineNo);
            if (font.scaleW <= 0 || font.scaleH <= 0 || font.scaleW > kMaxPageSize ||
                font.scaleH > kMaxPageSize) {
                throw ParseError{lineNo, "page size out of range"};
            }
            if (pages < 1 || pages > kMaxPages) throw ParseError{lineNo, "page count out of range"};
            if (font.lineHeight <= 0) throw ParseError{lineNo, "lineHeight must be positive"};
            // Both tables get their final length here, so a 'char' line may name a page whose own
            // line comes later; the loop after the last line makes sure each slot was filled.
            font.pages.assign(static_cast<size_t>(pages), std::string());
            pageSeen.assign(static_cast<size_t>(pages), false);
        } else if (l.tag == "page") {
            if (!haveCommon) throw ParseError{lineNo, "'page' before the 'common' line"};
            const int id = number(l, "id", lineNo);
            const Field* file = find(l, "file");
            if (file == nullptr) throw ParseError{lineNo, "'page' line without 'file'"};
            if (id < 0 || id >= static_cast<int>(font.pages.size())) {
                throw ParseError{lineNo, "page id " + std::to_string(id) + " outside 0.." +
                                             std::to_string(font.pages.size() - 1)};
            }
            if (pageSeen[static_cast<size_t>(id)]) {
                throw ParseError{lineNo, "page " + std::to_string(id) + " given twice"};
            }
            if (!safePageName(file->value)) {
                throw ParseError{lineNo, "page file '" + std::string(file->value) +
                                             "' is not a file inside the font's folder"};
            }
            pageSeen[static_cast<size_t>(id)] = true;
            font.pages[static_cast<size_t>(id)] = std::string(file->value);
        } else if (l.tag == "chars") {
            charsLine = lineNo;
            declaredChars = number(l, "count", lineNo);
        } else if (l.tag == "char") {
            if (!haveCommon) throw ParseError{lineNo, "'char' before the 'common' line"};
            BitmapGlyph g;
            const int id = number(l, "id", lineNo);
            // Counted once per line and before the -1 skip, so the tally matches the announced
            // count: 95 ordinary lines plus one with id -1 satisfy count=96.
            ++charLines;
            // -1 is the generators' "invalid character" glyph, which no text asks for.
            if (id == -1) continue;
            if (id < 0 || id > 0x10FFFF) throw ParseError{lineNo, "char id out of range"};
            g.id = static_cast<char32_t>(id);
            g.x = number(l, "x", lineNo);
            g.y = number(l, "y", lineNo);
            g.width = number(l, "width", lineNo);
            g.height = number(l, "height", lineNo);
            g.xoffset = number(l, "xoffset", lineNo);
            g.yoffset = number(l, "yoffset", lineNo);
            g.xadvance = number(l, "xadvance", lineNo);
            g.page = optionalNumber(l, "page", lineNo, 0);
            if (g.page < 0 || g.page >= static_cast<int>(font.pages.size())) {
                throw ParseError{lineNo, "char " + std::to_string(id) + " on page " +
                                             std::to_string(g.page) + ", which does not exist"};
            }
            // A cell may touch the page edge: on a page 256 wide, x=240 with width=16 passes and
            // width=17 does not. Zero-sized cells pass too, so a space can have an advance and
            // nothing to draw.
            if (g.width < 0 || g.height < 0 || g.x < 0 || g.y < 0 || g.x + g.width > font.scaleW ||
                g.y + g.height > font.scaleH) {
                throw ParseError{lineNo, "char " + std::to_string(id) + " lies outside its page"};
            }
            // Generators list some characters twice; the last definition is the one kept.
            if (const auto [it, added] = font.glyphs.emplace(g.id, g); !added) {
                it->second = g;
                notes.push_back(std::to_string(lineNo) + ": char " + std::to_string(id) +
                                " given again; this later definition is used");
            }
        } else if (l.tag == "kernings") {
            kerningsLine = lineNo;
            declaredKernings = number(l, "count", lineNo);
        } else if (l.tag == "kerning") {
            const int first = number(l, "first", lineNo);
            const int second = number(l, "second", lineNo);
            const int amount = number(l, "amount", lineNo);
            if (first < 0 || first > 0x10FFFF || second < 0 || second > 0x10FFFF) {
                throw ParseError{lineNo, "kerning pair out of range"};
            }
            // The key is ordered: a pair 65, 86 says nothing about 86 followed by 65. A repeated
            // pair takes the later amount, without a note.
            font.kernings[{static_cast<char32_t>(first), static_cast<char32_t>(second)}] = amount;
            ++kerningLines;
        } else if (!plainTag(l.tag)) {
            throw ParseError{lineNo, "unknown line '" + std::string(l.tag) + "'"};
        }
    }

    if (!haveCommon) throw ParseError{0, "no 'common' line"};
    for (size_t i = 0; i < pageSeen.size(); ++i) {
        if (!pageSeen[i]) {
            throw ParseError{commonLine, "page " + std::to_string(i) + " of " +
                                             std::to_string(pageSeen.size()) + " is missing"};
        }
    }
    // Fewer lines than a count announces means a file cut short; more (a character given
    // twice, counted once) is harmless.
    if (declaredChars > charLines) {
        throw ParseError{charsLine, "chars count=" + std::to_string(declaredChars) + " but " +
                                        std::to_string(charLines) + " char lines (truncated file?)"};
    }
    if (declaredKernings > kerningLines) {
        throw ParseError{kerningsLine, "kernings count=" + std::to_string(declaredKernings) +
                                           " but " + std::to_string(kerningLines) +
                                           " kerning lines (truncated file?)"};
    }
    if (font.glyphs.empty()) throw ParseError{0, "no characters"};
    return font;
}

}  // namespace

const BitmapGlyph* BitmapFont::glyph(char32_t c) const {
    const auto it = glyphs.find(c);
    return it == glyphs.end() ? nullptr : &it->second;
}

int BitmapFont::kerning(char32_t first, char32_t second) const {
    const auto it = kernings.find({first, second});
    return it == kernings.end() ? 0 : it->second;
}

// Places each cell at the pen plus its offsets. If A advances 10, B advances 8 and the pair is
// kerned by -2, "AB" puts B at 8 plus its xoffset and is 16 wide. Empty text is 0 wide but one
// lineHeight high. The result points into glyphs, so it must not outlive this font.
TextLayout BitmapFont::layout(std::string_view text) const {
    TextLayout out;
    int penX = 0, penY = 0;
    char32_t previous = 0;
    for (char32_t c : decodeUtf8(text)) {
        if (c == U'\n') {
            out.width = std::max(out.width, penX);
            penX = 0;
            penY += lineHeight;
            // Zero means no left neighbour, so nothing is kerned across a line break.
            previous = 0;
            continue;
        }
        const BitmapGlyph* g = glyph(c);
        if (g == nullptr) {
            out.missing.push_back(c);
            // The pen and previous stay as they were, so the characters on either side of a
            // skipped one are kerned as neighbours.
            continue;
        }
        if (previous != 0) penX += kerning(previous, c);
        if (g->width > 0 && g->height > 0) {
            out.glyphs.push_back({g, penX + g->xoffset, penY + g->yoffset});
        }
        penX += g->xadvance;
        previous = c;
    }
    out.width = std::max(out.width, penX);
    out.height = penY + lineHeight;
    return out;
}

BitmapFontResult parseBitmapFont(std::string_view text, std::string_view fileName) {
    std::vector<std::string> notes;
    try {
        BitmapFont font = parse(text, notes);
        // A note such as "12: char ..." becomes "a.fnt:12: char ..." here.
        for (std::string& note : notes) note = std::string(fileName) + ":" + note;
        return {std::move(font), {}, std::move(notes)};
    } catch (const ParseError& e) {
        std::string where(fileName);
        if (e.line > 0) where += ":" + std::to_string(e.line);
        return {std::nullopt, where + ": " + e.what, {}};
    }
}

BitmapFontResult loadBitmapFont(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {std::nullopt, path.filename().string() + ": cannot be read"};
    // The extra parentheses keep this from being read as a function declaration. The buffer may go
    // at return, since the parsed font holds copies.
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return parseBitmapFont(text, path.filename().string());
}

// Each continuation byte adds six bits: for E2 82 AC, cp goes 0x02, 0x82, 0x20AC and i moves on by
// 3. A failed sequence gives up only its first byte, so E2 82 41 yields two U+FFFD and then A.
std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t cp = 0;
        // The lead ranges leave out C0 and C1, which could only encode values below 0x80 in
        // overlong form, and F5 upwards, which lies beyond 0x10FFFF. A stray continuation byte
        // also falls to the last branch.
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xc2 && c < 0xe0) {
            extra = 1, cp = c & 0x1f;
        } else if (c >= 0xe0 && c < 0xf0) {
            extra = 2, cp = c & 0x0f;
        } else if (c >= 0xf0 && c < 0xf5) {
            extra = 3, cp = c & 0x07;
        } else {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The last byte needed must lie inside the text, so the loop never reads past a sequence
        // cut off at the end.
        bool ok = i + static_cast<size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((cc & 0xc0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (cc & 0x3f);
            }
        }
        // The minimum for each length refuses overlong forms. Surrogates are refused as well: ED
        // A0 80 decodes to 0xD800 and ends up as three U+FFFD, one per byte.
        if (!ok || (extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace engine
