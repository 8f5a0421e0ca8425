/*
 * Feeds JSON answers to GameDetails::setFromResponse and checks which settings change and which
 * keep their value. One table ties the JSON keys to int members and playable ranges, and the loops
 * over it put every listed field through the same cases. valuesOf flattens an object into a vector
 * in table order, so a comparison also catches a value that lands in the wrong field. The tests go
 * from the defaults through parsing and the shape of the answer to the range limits and the log
 * line for refused values.
 */
#include "game/gameScripts/gameDetails.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.hpp"
#include <vector>

using game::GameDetails;
using json = engine::Json;

namespace {

// The pointer to member lets one loop read or check any of the settings by its JSON key, as in
// details.*f.member.
struct Field {
    const char* name;
    int GameDetails::*member;
    // What a round can be played with, ends included.
    int lowest, highest;
};

// The order matters: valuesOf, the literal vectors in the tests and the index taken from a field's
// address all follow it. A new entry shifts the positions in those vectors.
const std::vector<Field> kReplaceable = {
    {"timeBonusPerSecond", &GameDetails::timeBonusPerSecond, 0, 10'000'000},
    {"completedRowBonus", &GameDetails::completedRowBonus, 0, 10'000'000},
    {"completedCardBonus", &GameDetails::completedCardBonus, 0, 10'000'000},
    {"roundLengthMS", &GameDetails::roundLengthMS, 10'000, 600'000},
    {"roundLengthExtraMS", &GameDetails::roundLengthExtraMS, 10'000, 600'000},
    {"bonusDurationMS", &GameDetails::bonusDurationMS, 500, 60'000},
    {"bonusDurationExtraMS", &GameDetails::bonusDurationExtraMS, 500, 60'000},
};

// The clock penalty is not in the table, so it is added last, at index 7. It is there to show that
// an answer leaves it alone.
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
    // The accepted numbers, 12345 and 15000, lie inside all the ranges of the table, the tightest
    // common span being 10,000 to 60,000. A case therefore tests parsing alone and is not refused
    // for its range.
    const Case cases[] = {
        {"number", 12345, true, 12345},
        {"numeric text", "12345", true, 12345},
        {"text with spaces", " 12345 ", true, 12345},
        {"whole real", 15000.0, true, 15000},
        {"fraction rounds down", "12345.9", true, 12345},
        {"exponent", "1.5e4", true, 15000},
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
            engine::LogCapture quiet;
            json settings = json::object();
            // For the missing case the record stays an empty object, so the 0 in that row is never
            // sent.
            if (c.present) settings[field.name] = c.sent;
            details.setFromResponse(json::array({settings}));

            auto expected = before;
            // This works only because field is a reference into kReplaceable; the address of a
            // copy would give a meaningless index.
            const auto index = static_cast<std::size_t>(&field - kReplaceable.data());
            if (c.expected) expected[index] = *c.expected;
            EXPECT_EQ(valuesOf(details), expected);
        }
    }
}

// The record also sends an incorrectClockPenalty of 1, yet 5000 is expected, since an answer does
// not replace that value. The 99000 of the second record must not override the 40000 of the first.
TEST(GameDetails, ReadsOnlyTheFirstRecordOfTheList) {
    GameDetails details;
    details.setFromResponse(json::parse(R"([
        {"timeBonusPerSecond": "10", "completedRowBonus": 20, "completedCardBonus": "30",
         "roundLengthMS": 40000, "roundLengthExtraMS": "50000", "bonusDurationMS": 600,
         "bonusDurationExtraMS": "700", "incorrectClockPenalty": 1},
        {"roundLengthMS": 99000}
    ])"));
    EXPECT_EQ(valuesOf(details), (std::vector<int>{10, 20, 30, 40000, 50000, 600, 700, 5000}));

    // Anything but a list led by a record leaves the values as they are.
    for (const char* text : {R"({"roundLengthMS": 1})", "[]", R"(["roundLengthMS"])", "null",
                             R"([[{"roundLengthMS": 1}]])"}) {
        GameDetails untouched;
        untouched.setFromResponse(json::parse(text));
        EXPECT_EQ(valuesOf(untouched), valuesOf(GameDetails{})) << text;
    }
}

TEST(GameDetails, ValuesARoundCannotBePlayedWithKeepTheCurrentOnesAndAreLogged) {
    // Mended: a round length of 0 ended every round at once, and negative windows or
    // bonuses were taken as they came.
    for (const Field& field : kReplaceable) {
        SCOPED_TRACE(field.name);
        // For roundLengthMS this gives 9999 refused, 10000 and 600000 taken, 600001 refused and 0
        // refused, while a bonus accepts 0 and refuses -1. The last value, 2 to the 40th, would
        // become 0 if cut to 32 bits, which a bonus would accept, so the range has to be checked
        // before narrowing.
        const std::vector<std::pair<int64_t, bool>> cases = {
            {field.lowest - 1, false}, {field.lowest, true},  {field.highest, true},
            {int64_t{field.highest} + 1, false}, {0, field.lowest == 0}, {-1000, false},
            {int64_t{1} << 40, false},
        };
        for (const auto& [value, taken] : cases) {
            SCOPED_TRACE(value);
            GameDetails details;
            const int before = details.*field.member;
            engine::LogCapture log;
            details.setFromResponse(json::array({{{field.name, std::to_string(value)}}}));
            EXPECT_EQ(details.*field.member, taken ? value : before);
            if (taken) {
                EXPECT_TRUE(log.lines().empty());
            } else {
                ASSERT_EQ(log.lines().size(), 1u);
                EXPECT_NE(log.lines()[0].find(field.name), std::string::npos) << log.lines()[0];
            }
        }
    }

    // Several bad values in one answer: one line names them all, and the good ones are taken.
    GameDetails details;
    // Differs from the default of 90000, so the check below tells keeping the current value from
    // falling back to the default.
    details.roundLengthMS = 80000;  // as an earlier answer left it
    engine::LogCapture log;
    details.setFromResponse(json::parse(R"([{"roundLengthMS": 0, "bonusDurationMS": -3000,
        "completedRowBonus": "fast", "roundLengthExtraMS": 120000}])"));
    EXPECT_EQ(details.roundLengthMS, 80000);
    EXPECT_EQ(details.bonusDurationMS, 3000);
    EXPECT_EQ(details.completedRowBonus, 200000);
    EXPECT_EQ(details.roundLengthExtraMS, 120000);
    ASSERT_EQ(log.lines().size(), 1u);
    // The names are expected in the order of kReplaceable, not in the order in which the answer
    // sends them.
    EXPECT_NE(log.lines()[0].find("completedRowBonus, roundLengthMS, bonusDurationMS"), std::string::npos)
        << log.lines()[0];
}
