#include "game/gameScripts/gameDetails.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using game::GameDetails;
using json = engine::Json;

namespace {

struct Field {
    const char* name;
    int GameDetails::*member;
};

const std::vector<Field> kReplaceable = {
    {"timeBonusPerSecond", &GameDetails::timeBonusPerSecond},
    {"completedRowBonus", &GameDetails::completedRowBonus},
    {"completedCardBonus", &GameDetails::completedCardBonus},
    {"roundLengthMS", &GameDetails::roundLengthMS},
    {"roundLengthExtraMS", &GameDetails::roundLengthExtraMS},
    {"bonusDurationMS", &GameDetails::bonusDurationMS},
    {"bonusDurationExtraMS", &GameDetails::bonusDurationExtraMS},
};

std::vector<int> valuesOf(const GameDetails& details) {
    std::vector<int> values;
    for (const Field& f : kReplaceable) values.push_back(details.*f.member);
    values.push_back(details.incorrectClockPenalty);
    return values;
}

}  // namespace

TEST(GameDetails, Defaults) {
    EXPECT_EQ(valuesOf(GameDetails{}),
              (std::vector<int>{5000, 200000, 600000, 90000, 100000, 3000, 5000, 5000}));
}

TEST(GameDetails, EachFieldTakesNumbersAndNumericTextsOnly) {
    struct Case {
        const char* what;
        json sent;  // the field's value, when present
        bool present;
        std::optional<int> expected;  // absent: the default stays
    };
    const Case cases[] = {
        {"number", 1234, true, 1234},
        {"numeric text", "1234", true, 1234},
        {"text with spaces", " 1234 ", true, 1234},
        {"whole real", 1500.0, true, 1500},
        {"zero", "0", true, 0},
        {"non-numeric text", "fast", true, std::nullopt},
        {"number then junk", "12abc", true, std::nullopt},
        {"empty text", "", true, std::nullopt},
        {"null", nullptr, true, std::nullopt},
        {"flag", true, true, std::nullopt},
        {"list", json::array({1}), true, std::nullopt},
        {"beyond a whole number", 1e12, true, std::nullopt},
        {"missing", 0, false, std::nullopt},
    };
    for (const Field& field : kReplaceable) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(field.name) + ": " + c.what);
            GameDetails details;
            const auto before = valuesOf(details);
            json settings = json::object();
            if (c.present) settings[field.name] = c.sent;
            details.setFromResponse(json::array({settings}));

            auto expected = before;
            const auto index = static_cast<std::size_t>(&field - kReplaceable.data());
            if (c.expected) expected[index] = *c.expected;
            EXPECT_EQ(valuesOf(details), expected);
        }
    }
}

TEST(GameDetails, ReadsOnlyTheFirstRecordOfTheList) {
    GameDetails details;
    details.setFromResponse(json::parse(R"([
        {"timeBonusPerSecond": "10", "completedRowBonus": 20, "completedCardBonus": "30",
         "roundLengthMS": 40, "roundLengthExtraMS": "50", "bonusDurationMS": 60,
         "bonusDurationExtraMS": "70", "incorrectClockPenalty": 1},
        {"roundLengthMS": 99}
    ])"));
    EXPECT_EQ(valuesOf(details), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 5000}));

    // Anything but a list led by a record leaves the values as they are.
    for (const char* text : {R"({"roundLengthMS": 1})", "[]", R"(["roundLengthMS"])", "null",
                             R"([[{"roundLengthMS": 1}]])"}) {
        GameDetails untouched;
        untouched.setFromResponse(json::parse(text));
        EXPECT_EQ(valuesOf(untouched), valuesOf(GameDetails{})) << text;
    }
}
