/*
 * Checks the text bitmap font reader from file to laid-out text. parseBitmapFont() and
 * loadBitmapFont() return either a font or an error naming the file, and may add notes to a font
 * that loaded; the font then answers glyph(), kerning() and layout(). The tests run it on the
 * game's own fonts and their page images, on a tiny font held in a string, on files in the style
 * of common generators, and on broken or randomly damaged text. The malformed cases are made by
 * swapping single lines of the tiny font, so their line numbers refer to that string.
 */
#include "engine/display/bitmap_font.hpp"

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using engine::BitmapFont;
using engine::parseBitmapFont;

namespace {

const fs::path kFontDir = fs::path(QUILLOW_TEST_ASSET_DIR) / "bitmapfonts";

// What the game draws with each font: the card's numbers (Scada_17), the ball's number
// (Scada_50) and the score with thousands separators (Digital_45); and the full set every
// one of them carries.
const char* const kEveryFontHas =
    "0123456789,:x+.- ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// One font of the game: name is the stem of both the .fnt file and its page images, and drawn is
// the text that must lay out with no character missing.
struct GameFont {
    const char* name;
    const char* drawn;
};
const GameFont kGameFonts[] = {
    {"Scada_17", "0123456789"},
    {"Scada_50", "0123456789"},
    {"Digital_45", "0123456789,"},
};

// A small well-formed font: two pages, a kerned pair, a space.
const char* const kTinyFont =
    "info face=\"Tiny\" size=10 bold=0 italic=0 charset=\"\" unicode=1 padding=0,0,0,0 spacing=1,1\n"
    "common lineHeight=12 base=9 scaleW=64 scaleH=32 pages=2 packed=0\n"
    "page id=0 file=\"tiny_0.png\"\n"
    "page id=1 file=\"sub/tiny_1.png\"\n"
    "chars count=4\n"
    "char id=65 x=0 y=0 width=8 height=9 xoffset=0 yoffset=1 xadvance=8 page=0 chnl=15\n"
    "char id=86 x=10 y=0 width=8 height=9 xoffset=1 yoffset=1 xadvance=9 page=1 chnl=15\n"
    "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\n"
    "char id=233 x=20 y=0 width=6 height=11 xoffset=0 yoffset=-1 xadvance=7 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=86 amount=-2\n";

// Binary mode keeps "\r\n" intact, which the line-ending tests need. A file that can't be opened
// gives an empty string, so callers check the content before they use it.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(BitmapFontFiles, GameFontsParseAndCarryEveryCharacterTheGameDraws) {
    for (const GameFont& gf : kGameFonts) {
        SCOPED_TRACE(gf.name);
        const auto result = engine::loadBitmapFont(kFontDir / (std::string(gf.name) + ".fnt"));
        ASSERT_TRUE(result.font) << result.error;
        const BitmapFont& font = *result.font;
        EXPECT_GT(font.lineHeight, 0);
        ASSERT_EQ(font.pages.size(), 1u);
        EXPECT_EQ(font.pages[0], std::string(gf.name) + "_0.png");
        for (const char* c = kEveryFontHas; *c != 0; ++c) {
            // glyph() gives a null pointer for a character the font lacks, so one missing
            // character is reported by itself and the loop goes on.
            EXPECT_NE(font.glyph(static_cast<unsigned char>(*c)), nullptr) << "'" << *c << "'";
        }
        const auto drawn = font.layout(gf.drawn);
        EXPECT_TRUE(drawn.missing.empty());
        // A comma in a score sits between digits and never widens the number beyond them.
        if (font.glyph(U',')->xadvance == 0) {
            EXPECT_EQ(font.layout("1,000").width, font.layout("1000").width);
        }
    }
}

// The 1x, 2x and 4x pages share one layout: each is the 1x size times its scale, and every
// visible glyph has ink inside its cell, and only there, at every scale.
TEST(BitmapFontFiles, PagesAtEveryScaleMatchTheLayout) {
    for (const GameFont& gf : kGameFonts) {
        SCOPED_TRACE(gf.name);
        const auto result = engine::loadBitmapFont(kFontDir / (std::string(gf.name) + ".fnt"));
        ASSERT_TRUE(result.font) << result.error;
        const BitmapFont& font = *result.font;
        for (int scale : {1, 2, 4}) {
            SCOPED_TRACE(scale);
            const std::string file = std::string(gf.name) + "_0" +
                                     (scale == 1 ? "" : "@" + std::to_string(scale)) + ".png";
            SDL_Surface* loaded = IMG_Load((kFontDir / file).c_str());
            ASSERT_NE(loaded, nullptr) << IMG_GetError();
            // In this format a pixel is one 32-bit value with alpha in the top byte and the colour
            // in the lower 24 bits. The shifts and masks below rely on that, whatever format the
            // PNG was loaded in.
            SDL_Surface* page = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
            SDL_FreeSurface(loaded);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->w, font.scaleW * scale);
            EXPECT_EQ(page->h, font.scaleH * scale);
            // pitch is the row length in bytes and may include padding, so the row step is pitch /
            // 4 pixels rather than the page's width.
            auto pixel = [&](int x, int y) {
                return static_cast<const uint32_t*>(page->pixels)[static_cast<size_t>(y) * (page->pitch / 4) + x];
            };
            long inkInside = 0;
            for (const auto& [id, g] : font.glyphs) {
                // A glyph without width, such as a space, has no cell that could hold ink.
                if (g.width == 0) continue;
                long ink = 0;
                // Cells are given in 1x pixels. A glyph at x 10 with width 8 covers columns 20 to
                // 35 on the 2x page.
                for (int y = g.y * scale; y < (g.y + g.height) * scale; ++y) {
                    for (int x = g.x * scale; x < (g.x + g.width) * scale; ++x) {
                        const uint32_t p = pixel(x, y);
                        ink += (p >> 24) > 0 ? 1 : 0;
                        // Fully transparent pixels of a cell must be white too; only alpha carries
                        // the glyph's shape.
                        EXPECT_EQ(p & 0xffffffu, 0xffffffu) << "glyphs are white for tinting";
                        // Leaves the glyph at its first coloured pixel, so that a wrong glyph
                        // gives one message instead of one for each pixel. The blank check is
                        // skipped as well, because the ink count is incomplete by then.
                        if ((p & 0xffffffu) != 0xffffffu) goto nextGlyph;
                    }
                }
                EXPECT_GT(ink, 0) << "glyph " << static_cast<unsigned>(id) << " is blank";
            nextGlyph:
                inkInside += ink;
            }
            // Counts the whole page on its own and compares it with the sum over the cells. Ink
            // outside the cells makes this total larger, while ink shared by two overlapping cells
            // is counted twice in the other sum.
            long inkTotal = 0;
            for (int y = 0; y < page->h; ++y) {
                for (int x = 0; x < page->w; ++x) inkTotal += (pixel(x, y) >> 24) > 0 ? 1 : 0;
            }
            EXPECT_EQ(inkTotal, inkInside) << "ink outside the cells";
            SDL_FreeSurface(page);
        }
    }
}

TEST(BitmapFontParser, ReadsEveryPartOfAWellFormedFile) {
    // The second argument is only a name for messages; the text itself comes from the string.
    const auto r = parseBitmapFont(kTinyFont, "tiny.fnt");
    ASSERT_TRUE(r.font) << r.error;
    const BitmapFont& f = *r.font;
    EXPECT_EQ(f.face, "Tiny");
    EXPECT_EQ(f.size, 10);
    EXPECT_EQ(f.lineHeight, 12);
    EXPECT_EQ(f.base, 9);
    EXPECT_EQ(f.scaleW, 64);
    EXPECT_EQ(f.scaleH, 32);
    // Page paths are kept as written, and one in a subfolder is accepted.
    EXPECT_EQ(f.pages, (std::vector<std::string>{"tiny_0.png", "sub/tiny_1.png"}));
    ASSERT_NE(f.glyph(U'V'), nullptr);
    EXPECT_EQ(f.glyph(U'V')->page, 1);
    EXPECT_EQ(f.glyph(U'V')->x, 10);
    EXPECT_EQ(f.kerning(U'A', U'V'), -2);
    // Kerning belongs to an ordered pair, and a pair that isn't listed gives 0.
    EXPECT_EQ(f.kerning(U'V', U'A'), 0);
    EXPECT_EQ(f.glyph(U'Z'), nullptr);
}

TEST(BitmapFontParser, LaysOutWithKerningLinesAndMissingCharacters) {
    const auto r = parseBitmapFont(kTinyFont, "tiny.fnt");
    ASSERT_TRUE(r.font);
    // The pen stands at 6 after the A and its kerning, 15 after the V, 19 after the space and 27
    // after the last A. A glyph's x is the pen plus its own offset, so the V lands at 7 without
    // moving what follows.
    const auto one = r.font->layout("AV A");
    ASSERT_EQ(one.glyphs.size(), 3u);  // the space has no cell
    EXPECT_EQ(one.glyphs[0].x, 0);
    EXPECT_EQ(one.glyphs[1].x, 8 - 2 + 1);  // advance, kerning, the V's offset
    EXPECT_EQ(one.glyphs[2].x, 8 - 2 + 9 + 4);
    EXPECT_EQ(one.width, 8 - 2 + 9 + 4 + 8);
    EXPECT_EQ(one.height, 12);

    const auto two = r.font->layout("A\n\xc3\xa9Q");  // "A", newline, "é", a missing "Q"
    ASSERT_EQ(two.glyphs.size(), 2u);
    EXPECT_EQ(two.glyphs[1].glyph->id, U'\u00e9');
    // The second line starts at 12, and the é reaches one pixel above it through its yoffset of
    // -1.
    EXPECT_EQ(two.glyphs[1].y, 12 - 1);
    EXPECT_EQ(two.height, 24);
    // The width is that of the widest line: 8 for the "A" against 7 for the "é". The missing "Q"
    // adds nothing to it.
    EXPECT_EQ(two.width, 8);
    EXPECT_EQ(two.missing, U"Q");
}

// Files as common generators write them (the fuzz target's seeds): each must load, with the
// later definition of a character listed twice.
const fs::path kGeneratedDir =
    fs::path(QUILLOW_TEST_SOURCE_DIR) / "tools/fuzz/corpus/fuzz_bitmap_font";
// A font file and what it must load as. The glyph count, the probe, one kerning pair and the notes
// are compared exactly.
struct Generated {
    const char* file;
    /// A byte sequence the file must hold, so that the case is what it says.
    const char* holds;
    const char* face;
    size_t glyphs;
    // The character whose x and advance are checked. It must be ASCII, because the test narrows it
    // to a char to build a text from it.
    char32_t probe;
    int probeX, probeAdvance;
    // An ordered pair; an expected kerning of 0 also covers a file that lists none for it.
    char32_t kernFirst, kernSecond;
    int kerning;
    // Remarks about input that was accepted all the same. An empty list means that the file must
    // load without any.
    std::vector<std::string> notes;
};
const Generated kGenerated[] = {
    {"windows_crlf_padded.fnt",
     "\r\nchar id=65   x=12    y=0",
     "Arial Black",
     3,
     U'A',
     12,
     27,
     U'V',
     U'A',
     -3,
     {}},
    {"repeated_char.fnt",
     "char id=65 x=21",
     "Repeat",
     3,
     U'A',
     21,
     10,
     U'A',
     U'V',
     0,
     {"repeated_char.fnt:8: char 65 given again; this later definition is used"}},
    {"letter_attributes.fnt", "letter=\"\"\"", "Letters", 4, U'"', 2, 7, U'A', U'"', 0, {}},
    {"bom_newer_lines.fnt", "\xef\xbb\xbf", "Newer", 2, U'V', 60, 27, U'A', U'V', -4, {}},
};

TEST(BitmapFontParser, LoadsTheFilesOfCommonGenerators) {
    for (const Generated& g : kGenerated) {
        SCOPED_TRACE(g.file);
        const std::string text = slurp(kGeneratedDir / g.file);
        // Guards the case itself: if the file lost its CRLF line ends or its byte order mark, it
        // could still load and the test would no longer show anything.
        ASSERT_NE(text.find(g.holds), std::string::npos);
        const auto r = parseBitmapFont(text, g.file);
        ASSERT_TRUE(r.font) << r.error;
        const BitmapFont& f = *r.font;
        EXPECT_EQ(f.face, g.face);
        EXPECT_EQ(f.glyphs.size(), g.glyphs);
        ASSERT_NE(f.glyph(g.probe), nullptr);
        EXPECT_EQ(f.glyph(g.probe)->x, g.probeX);
        EXPECT_EQ(f.glyph(g.probe)->xadvance, g.probeAdvance);
        EXPECT_EQ(f.kerning(g.kernFirst, g.kernSecond), g.kerning);
        EXPECT_EQ(r.notes, g.notes);
        // The probe (ASCII) lays out with the advance of its kept definition.
        const auto laid = f.layout(std::string(2, static_cast<char>(g.probe)));
        EXPECT_TRUE(laid.missing.empty());
        // Two probes in a row take two advances plus the kerning of the character with itself, so
        // an 'A' with advance 27 gives 54 plus that kerning.
        EXPECT_EQ(laid.width, 2 * g.probeAdvance + f.kerning(g.probe, g.probe));
    }
}

TEST(BitmapFontParser, ACRLFFileReadsAsItsUnixTwinWithQuotedSpacesAndUnknownKeys) {
    const std::string crlf = slurp(kGeneratedDir / "windows_crlf_padded.fnt");
    ASSERT_NE(crlf.find("\r\n"), std::string::npos);
    // Dropping each '\r' gives the same file with Unix line ends. A stray '\r' left in a last
    // value would show up as a difference between the two fonts.
    std::string unix;
    for (char c : crlf)
        if (c != '\r') unix += c;
    const auto a = parseBitmapFont(crlf, "a.fnt"), b = parseBitmapFont(unix, "b.fnt");
    ASSERT_TRUE(a.font) << a.error;
    ASSERT_TRUE(b.font) << b.error;
    // The space inside the quotes belongs to the file name and must not end the value.
    EXPECT_EQ(a.font->pages, (std::vector<std::string>{"Arial Black_0.png"}));
    EXPECT_EQ(a.font->pages, b.font->pages);
    // A negative size is valid here and keeps its sign.
    EXPECT_EQ(a.font->size, -32);
    EXPECT_EQ(a.font->lineHeight, b.font->lineHeight);
    EXPECT_EQ(a.font->kernings, b.font->kernings);
    EXPECT_EQ(a.font->layout("AV A").width, b.font->layout("AV A").width);
    // Blank lines between the lines change nothing either.
    std::string spaced;
    for (char c : crlf) {
        spaced += c;
        // Puts an empty line and one holding just two spaces after each line, both ended by CRLF.
        if (c == '\n') spaced += "\r\n  \r\n";
    }
    const auto c = parseBitmapFont(spaced, "c.fnt");
    ASSERT_TRUE(c.font) << c.error;
    EXPECT_EQ(c.font->glyphs.size(), 3u);
}

// Each case replaces one line of the tiny font (1-based line number, "" removes it) and
// names the error that must come back.
struct Broken {
    // Shown in the trace when a case fails.
    const char* what;
    int line;
    const char* replacement;
    // Searched for within the error, so an entry may give just the part that matters.
    const char* error;
};
const Broken kBroken[] = {
    {"missing page", 4, "", "tiny.fnt:2: page 1 of 2 is missing"},
    {"bad number", 6, "char id=65 x=abc y=0 width=8 height=9 xoffset=0 yoffset=1 xadvance=8 page=0",
     "tiny.fnt:6: bad number for 'x': 'abc'"},
    {"number with trailing junk", 7,
     "char id=86 x=10 y=0 width=8px height=9 xoffset=1 yoffset=1 xadvance=9 page=1",
     "tiny.fnt:7: bad number for 'width': '8px'"},
    {"number overflow", 2, "common lineHeight=12 base=9 scaleW=99999999999 scaleH=32 pages=2",
     "tiny.fnt:2: bad number for 'scaleW'"},
    {"truncated line", 7, "char id=86 x=10 y", "tiny.fnt:7: expected key=value, got 'y'"},
    {"line cut inside a quote", 3, "page id=0 file=\"tiny_0.pn",
     "tiny.fnt:3: unterminated quoted value of 'file'"},
    {"key missing", 8, "char id=32 x=0 y=0 width=0 height=0 xoffset=0 xadvance=4 page=0",
     "tiny.fnt:8: 'char' line without 'yoffset'"},
    {"fewer chars than declared", 9, "", "tiny.fnt:5: chars count=4 but 3 char lines"},
    {"fewer kernings than declared", 11, "", "tiny.fnt:10: kernings count=1 but 0 kerning lines"},
    {"page id beyond the page count", 4, "page id=2 file=\"x.png\"",
     "tiny.fnt:4: page id 2 outside 0..1"},
    {"page given twice", 4, "page id=0 file=\"x.png\"", "tiny.fnt:4: page 0 given twice"},
    {"page outside the folder", 4, "page id=1 file=\"../../secret.png\"",
     "tiny.fnt:4: page file '../../secret.png' is not a file inside the font's folder"},
    {"absolute page path", 4, "page id=1 file=\"/etc/x.png\"",
     "is not a file inside the font's folder"},
    {"char on a page that does not exist", 6,
     "char id=65 x=0 y=0 width=8 height=9 xoffset=0 yoffset=1 xadvance=8 page=5",
     "tiny.fnt:6: char 65 on page 5, which does not exist"},
    {"char outside its page", 6,
     "char id=65 x=60 y=0 width=8 height=9 xoffset=0 yoffset=1 xadvance=8 page=0",
     "tiny.fnt:6: char 65 lies outside its page"},
    {"char id below -1", 7,
     "char id=-2 x=0 y=0 width=8 height=9 xoffset=0 yoffset=1 xadvance=8 page=0",
     "tiny.fnt:7: char id out of range"},
    {"repeated char outside its page", 9,
     "char id=65 x=0 y=30 width=8 height=9 xoffset=0 yoffset=1 xadvance=8 page=0",
     "tiny.fnt:9: char 65 lies outside its page"},
    {"a value that is no key=value", 8,
     "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page",
     "tiny.fnt:8: expected key=value, got 'page'"},
    {"no common line", 2, "", "tiny.fnt:2: 'page' before the 'common' line"},
    {"second common line", 5, "common lineHeight=12 base=9 scaleW=64 scaleH=32 pages=2",
     "tiny.fnt:5: a second 'common' line"},
    {"zero pages", 2, "common lineHeight=12 base=9 scaleW=64 scaleH=32 pages=0",
     "tiny.fnt:2: page count out of range"},
    {"line of no plain name", 1, "in-fo face=\"Tiny\"", "tiny.fnt:1: unknown line 'in-fo'"},
};

// Copies text line by line, swapping or dropping the given 1-based line; a number past the end
// changes nothing. Each line, the last included, must end in '\n', because the next one is taken
// to start right after it.
std::string replaceLine(const std::string& text, int line, const std::string& with) {
    std::string out;
    int n = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eol = text.find('\n', pos);
        ++n;
        if (n == line) {
            if (!with.empty()) out += with + "\n";
        } else {
            // The + 1 takes the line's newline along.
            out += text.substr(pos, eol - pos + 1);
        }
        pos = eol + 1;
    }
    return out;
}

TEST(BitmapFontParser, MalformedFilesNameTheFileAndLine) {
    for (const Broken& b : kBroken) {
        SCOPED_TRACE(b.what);
        const auto r = parseBitmapFont(replaceLine(kTinyFont, b.line, b.replacement), "tiny.fnt");
        // An error comes without a font, even when only the last line of the file is wrong.
        EXPECT_FALSE(r.font);
        EXPECT_NE(r.error.find(b.error), std::string::npos) << r.error;
    }
}

TEST(BitmapFontParser, EmptyUnreadableAndOtherVariantsOfTheFormat) {
    EXPECT_EQ(parseBitmapFont("", "e.fnt").error, "e.fnt: no 'common' line");
    // A byte order mark alone counts as an empty file.
    EXPECT_EQ(parseBitmapFont("\xef\xbb\xbf", "e.fnt").error, "e.fnt: no 'common' line");
    // The length is given because the bytes contain zeros, at which a string made from the bare
    // literal would end.
    EXPECT_EQ(parseBitmapFont(std::string("BMF\3\1\24\0\0\0", 10), "b.fnt").error,
              "b.fnt: a binary font file; only the text format is read");
    // The leading blank line checks that XML is recognised even when it isn't at the very start.
    EXPECT_EQ(parseBitmapFont("\r\n<?xml version=\"1.0\"?>\n<font>\n", "x.fnt").error,
              "x.fnt: an XML font file; only the text format is read");
    const auto r = engine::loadBitmapFont(kFontDir / "no_such_font.fnt");
    EXPECT_FALSE(r.font);
    // The message names the file without its folder.
    EXPECT_EQ(r.error, "no_such_font.fnt: cannot be read");
}

// Damaged copies of a real font file (bytes changed, cut short) give a font or an error,
// never a crash or a font that points outside its page.
TEST(BitmapFontParser, SurvivesDamagedFiles) {
    const std::string original = slurp(kFontDir / "Scada_17.fnt");
    ASSERT_FALSE(original.empty());
    // A fixed start value makes each round repeatable.
    uint64_t state = 0x5eed;
    auto next = [&state] {
        // A linear congruential generator modulo 2^64. Its low bits repeat after short periods, so
        // only the top 31 are used.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<size_t>(state >> 33);
    };
    // Characters that the line syntax turns on, mixed with a zero byte and one that is invalid in
    // UTF-8. The - 1 at its use leaves out the terminator but keeps the zero inside.
    const char alphabet[] = "=\" \n-9x\r\xff\0ab/.";
    for (int round = 0; round < 3000; ++round) {
        std::string text = original;
        const int edits = 1 + static_cast<int>(next() % 8);
        for (int e = 0; e < edits; ++e) text[next() % text.size()] = alphabet[next() % (sizeof alphabet - 1)];
        // Each third round is also cut short, possibly to nothing. This comes after the edits,
        // which need a text that isn't empty to pick a position in.
        if (round % 3 == 0) text.resize(next() % text.size());
        const auto r = parseBitmapFont(text, "damaged.fnt");
        if (!r.font) {
            // rfind() from position 0 can match only at the start, so the message must begin with
            // the file name.
            EXPECT_EQ(r.error.rfind("damaged.fnt", 0), 0u) << r.error;
            continue;
        }
        for (const auto& [id, g] : r.font->glyphs) {
            // With these limits kept, drawing a glyph can't read past the right or bottom edge of
            // its page or use a page that isn't there.
            ASSERT_LE(g.x + g.width, r.font->scaleW);
            ASSERT_LE(g.y + g.height, r.font->scaleH);
            ASSERT_LT(g.page, static_cast<int>(r.font->pages.size()));
        }
    }
}

TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    // One character each of one, two, three and four bytes.
    EXPECT_EQ(engine::decodeUtf8("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb2"), U"a\u00e9\u20ac\U0001F3B2");
    // The literal is split because the 'a' would otherwise be read as part of the hex escape. The
    // lone lead byte at the end becomes one replacement character.
    EXPECT_EQ(engine::decodeUtf8("\xff" "a\xc3"), U"\uFFFDa\uFFFD");
    // After 0xE0 the next byte must be at least 0xA0, so the sequence fails at once and each byte
    // is replaced by itself.
    EXPECT_EQ(engine::decodeUtf8("\xe0\x80\x80"), U"\uFFFD\uFFFD\uFFFD");  // overlong
    EXPECT_EQ(engine::decodeUtf8("\xed\xa0\x80"), U"\uFFFD\uFFFD\uFFFD");  // surrogate
}

}  // namespace
