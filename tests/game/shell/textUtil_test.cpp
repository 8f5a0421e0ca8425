/*
 * Runs the text helpers over tables of inputs and expected results: splitting at a delimiter,
 * ordinals for places, and scores with thousands separators. A failing row is named by its input.
 */
#include "game/scripts/textUtil.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using game::TextUtil;
using Pieces = std::vector<std::string>;

TEST(TextUtil, StrtokPieces) {
    struct Case {
        const char* text;
        Pieces pieces;
    };
    // An empty piece is dropped at the very start and after the last delimiter, and kept
    // elsewhere. In "|a||" the first delimiter closes nothing, the second closes "a", the third
    // closes an empty piece, and the empty rest is dropped.
    const Case cases[] = {
        {"a|b", {"a", "b"}},
        {"|a", {"a"}},
        {"a|", {"a"}},
        {"a||b", {"a", "", "b"}},
        {"", {}},
        {"|", {}},
        {"||", {""}},  // the second delimiter closes an empty piece that is not at the start
        {"abc", {"abc"}},
        {"EXTRA|TIME", {"EXTRA", "TIME"}},
        {"Congratulations!|You just scored|<SCORE>", {"Congratulations!", "You just scored", "<SCORE>"}},
        {"a|b|", {"a", "b"}},
        {"|a||", {"a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextUtil::strtok(c.text, "|"), c.pieces);
    }
}

TEST(TextUtil, StrtokWithLongerAndEmptyDelimiters) {
    EXPECT_EQ(TextUtil::strtok("a, b, c", ", "), (Pieces{"a", "b", "c"}));
    // An empty delimiter splits nowhere, so the text comes back as one piece, or as none when it
    // is empty too.
    EXPECT_EQ(TextUtil::strtok("a|b", ""), (Pieces{"a|b"}));
    EXPECT_EQ(TextUtil::strtok("", ""), (Pieces{}));
}

TEST(TextUtil, StrtokKeepsMultiByteCharactersWhole) {
    EXPECT_EQ(TextUtil::strtok("Große|Bälle", "|"), (Pieces{"Große", "Bälle"}));
}

TEST(TextUtil, PositionToString) {
    const std::pair<int, const char*> cases[] = {
        {1, "1st"},     {2, "2nd"},     {3, "3rd"},     {4, "4th"},     {10, "10th"},
        {11, "11th"},   {12, "12th"},   {13, "13th"},   {14, "14th"},   {21, "21st"},
        {22, "22nd"},   {23, "23rd"},   {101, "101st"}, {111, "111th"}, {112, "112th"},
        {113, "113th"}, {1002, "1002nd"}, {0, "0th"},
    };
    // The last two digits go before the last one: 101 takes "st" from its 1, but 111 ends in 11
    // and takes "th".
    for (const auto& [place, text] : cases) EXPECT_EQ(TextUtil::positionToString(place), text) << place;
}

TEST(TextUtil, ScoreToCommaString) {
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0"},
        {12, "12"},
        {999, "999"},
        {1000, "1,000"},
        {10000, "10,000"},
        {100000, "100,000"},
        {999999, "999,999"},
        {1234567, "1,234,567"},
        {1000000000, "1,000,000,000"},
        {-1234, "-1,234"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    // The lowest int64_t has no positive counterpart in its type, so that row fails for a
    // formatter that simply negates the score first.
    for (const auto& [score, text] : cases) EXPECT_EQ(TextUtil::scoreToCommaString(score), text) << score;
}
