// The game's fonts open, both with FreeType and with the engine's text rasteriser, and every
// face used for texts has a glyph for every character of the five string tables, plus the
// letters and signs of German, Spanish, French and Italian that the tables may come to use.

#include <SDL2/SDL_ttf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kFonts = fs::path(QUILLOW_TEST_ASSET_DIR) / "fonts";

struct Face {
    const char* file;
    const char* family;
    // Characters of the language set below that the family does not draw at all, so no
    // other file of it could fill them in; the string tables must avoid them. "Ÿ" occurs
    // only in a handful of French place names.
    const char* knownGaps = "";
};
// Faces that draw the game's texts, and the digital face of the countdowns.
const Face kTextFaces[] = {
    {"RussoOne-Regular.woff", "Russo One", "Ÿ "},
    // Wendy One labels the standard buttons: short words, never a price or an ellipsis.
    {"WendyOne-Regular.woff", "Wendy One", "Ÿ … € "},
    {"LondrinaSolid-Regular.woff", "Londrina Solid", "Ÿ "},
};
const Face kDigitalFace = {"DSEG7Classic-Bold.ttf", "DSEG7 Classic"};
const Face kBitmapSource = {"Scada-Regular.woff", "Scada"};

// Letters and signs of the four translations beyond what the tables use today.
const char32_t kLanguageCharacters[] =
    U"ÄÖÜäöüß"                       // German
    U"ÁÉÍÓÚÑÜáéíóúñü¡¿"              // Spanish
    U"ÀÂÆÇÈÉÊËÎÏÔŒÙÛÜŸàâæçèéêëîïôœùûüÿ«»"  // French
    U"ÀÈÉÌÍÒÓÙÚàèéìíòóùú"            // Italian
    U"‘’‚“”„…–—€©×·°";               // typography of all of them

// Decodes UTF-8 (the string tables are valid UTF-8; anything else fails the test).
std::vector<char32_t> decodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
        char32_t cp = extra == 0 ? c : c & (0x3f >> extra);
        for (int k = 1; k <= extra && i + static_cast<size_t>(k) < s.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3f);
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

void collect(const nlohmann::json& value, std::set<char32_t>& into) {
    if (value.is_string()) {
        for (char32_t c : decodeUtf8(value.get<std::string>())) into.insert(c);
    } else if (value.is_structured()) {
        for (const auto& item : value) collect(item, into);
    }
}

// Every character the string tables can put on screen: "|" is the line break, and the
// <SCORE>/<NAME>/<RANK> markers are replaced by digits and names before drawing.
std::set<char32_t> stringTableCharacters() {
    std::set<char32_t> chars;
    const fs::path dir = fs::path(QUILLOW_TEST_SOURCE_DIR) / "assets/strings";
    for (const char* lang : {"en", "de", "es", "fr", "it"}) {
        std::ifstream f(dir / (std::string(lang) + ".json"));
        EXPECT_TRUE(f) << "missing string table " << lang;
        const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const auto json = nlohmann::json::parse(text, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << lang << ".json does not parse";
        collect(json, chars);
    }
    chars.erase(U'|');
    chars.erase(U'\n');
    for (char32_t c = U'0'; c <= U'9'; ++c) chars.insert(c);
    return chars;
}

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xc0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        s += static_cast<char>(0xe0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        s += static_cast<char>(0x80 | (c & 0x3f));
    }
    return s;
}

class Fonts : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library_), 0); }
    void TearDown() override { FT_Done_FreeType(library_); }

    // The characters of `wanted` that `face` has no glyph for, as UTF-8.
    std::string missing(const Face& face, const std::set<char32_t>& wanted) {
        FT_Face ft = nullptr;
        if (FT_New_Face(library_, (kFonts / face.file).c_str(), 0, &ft) != 0) return "(no face)";
        std::string gaps;
        for (char32_t c : wanted) {
            if (FT_Get_Char_Index(ft, c) == 0) gaps += utf8(c) + " ";
        }
        FT_Done_Face(ft);
        return gaps;
    }

    FT_Library library_ = nullptr;
};

TEST_F(Fonts, EveryFontOpensAsItsFamilyInFreeTypeAndTheTextRasteriser) {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    std::vector<Face> all(std::begin(kTextFaces), std::end(kTextFaces));
    all.push_back(kDigitalFace);
    all.push_back(kBitmapSource);
    for (const Face& face : all) {
        SCOPED_TRACE(face.file);
        FT_Face ft = nullptr;
        ASSERT_EQ(FT_New_Face(library_, (kFonts / face.file).c_str(), 0, &ft), 0);
        EXPECT_STREQ(ft->family_name, face.family);
        EXPECT_TRUE(FT_IS_SCALABLE(ft));
        FT_Done_Face(ft);
        TTF_Font* font = TTF_OpenFont((kFonts / face.file).c_str(), 24);
        ASSERT_NE(font, nullptr) << TTF_GetError();
        int w = 0, h = 0;
        EXPECT_EQ(TTF_SizeUTF8(font, "123", &w, &h), 0);
        EXPECT_GT(w, 0);
        TTF_CloseFont(font);
        // Every font travels with its licence.
        const std::string stem = std::string(face.file).substr(0, std::string(face.file).find('-'));
        const std::string licence = stem.rfind("DSEG", 0) == 0 ? "DSEG-OFL.txt" : stem + "-OFL.txt";
        EXPECT_TRUE(fs::exists(kFonts / licence)) << licence;
    }
    TTF_Quit();
}

TEST_F(Fonts, TextFacesCoverEveryCharacterOfTheStringTables) {
    const std::set<char32_t> wanted = stringTableCharacters();
    ASSERT_GT(wanted.size(), 60u);
    for (const Face& face : kTextFaces) {
        EXPECT_EQ(missing(face, wanted), "") << face.family << " lacks these glyphs";
    }
}

TEST_F(Fonts, TextFacesCoverTheLettersOfTheFourTranslations) {
    const std::set<char32_t> wanted(std::begin(kLanguageCharacters),
                                    std::end(kLanguageCharacters) - 1);
    for (const Face& face : kTextFaces) {
        EXPECT_EQ(missing(face, wanted), face.knownGaps) << face.family << " lacks these glyphs";
    }
}

TEST_F(Fonts, DigitalFaceDrawsTheCountdowns) {
    // "123:04:05" for the week, "09:59" for the next play.
    EXPECT_EQ(missing(kDigitalFace, {U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9',
                                     U':'}),
              "");
}

}  // namespace
