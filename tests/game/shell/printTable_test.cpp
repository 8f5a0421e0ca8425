/*
 * Prints JSON trees to the log and compares the lines, where a leaf gives one line made of its
 * path and its value. The helper captures the log around one print and sorts what it caught, so
 * expected lists have to be in byte order too.
 */
#include "game/scripts/TablePrinter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/log.hpp"

using game::TablePrinter;
using json = engine::Json;

namespace {

// Entries of a map come in no set order, so dumps are compared as sorted lines.
std::vector<std::string> dump(const json& value, const char* name = nullptr) {
    // Must exist before the print, since it collects what is logged during its lifetime.
    engine::LogCapture capture;
    if (name) {
        TablePrinter::printTable(value, name);
    } else {
        // Without a name the printer picks the root's name itself, which shows up as "anonymous".
        TablePrinter::printTable(value);
    }
    std::vector<std::string> lines = capture.lines();
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace

TEST(TablePrinter, LeavesGiveOneLine) {
    EXPECT_EQ(dump(json(5)), std::vector<std::string>{"anonymous = 5"});
    EXPECT_EQ(dump(json("hello"), "greeting"), std::vector<std::string>{"greeting = hello"});
    EXPECT_EQ(dump(json(true), "flag"), std::vector<std::string>{"flag = true"});
    EXPECT_EQ(dump(json(2.5), "x"), std::vector<std::string>{"x = 2.5"});
    EXPECT_EQ(dump(json(nullptr), "n"), std::vector<std::string>{"n = null"});
}

TEST(TablePrinter, WalksNestedTreesWithDottedAndBracketedPaths) {
    const json reply = json::parse(R"({
        "payload": [{"fbuid": "42", "highScore": 1000}, 7],
        "responseCode": 1,
        "9lives": "cat",
        "": 0
    })");
    // A key such as responseCode is joined with a dot, while array indexes, a key that starts with
    // a digit and the empty key go in quoted brackets. In the sorted order '.' comes before '[',
    // so the bracketed root keys are last.
    EXPECT_EQ(dump(reply, "reply"), (std::vector<std::string>{
                                        "reply.payload[\"0\"].fbuid = 42",
                                        "reply.payload[\"0\"].highScore = 1000",
                                        "reply.payload[\"1\"] = 7",
                                        "reply.responseCode = 1",
                                        "reply[\"\"] = 0",
                                        "reply[\"9lives\"] = cat",
                                    }));
}

TEST(TablePrinter, EmptyContainersWriteNothing) {
    EXPECT_TRUE(dump(json::object()).empty());
    EXPECT_TRUE(dump(json::array()).empty());
}

TEST(TablePrinter, CredentialsAreRedacted) {
    const json reply = json::parse(R"({
        "sessionToken": "s3cr3t-session",
        "auth": {"access_token": "EAAB123", "expires": 5},
        "Password": ["p1", "p2"],
        "payload": true
    })");
    // The key decides, whatever its case, and its verdict reaches down into an array: both entries
    // of Password are hidden. Under auth the keys are judged one by one, so expires keeps its 5.
    // Capital P sorts before the lower-case keys.
    const auto lines = dump(reply, "r");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "r.Password[\"0\"] = <redacted>",
                         "r.Password[\"1\"] = <redacted>",
                         "r.auth.access_token = <redacted>",
                         "r.auth.expires = 5",
                         "r.payload = true",
                         "r.sessionToken = <redacted>",
                     }));
}
