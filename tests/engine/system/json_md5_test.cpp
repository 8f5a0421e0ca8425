/*
 * Checks the JSON helpers and the MD5 helper by passing text in and comparing what comes back. A
 * failed parse shows as an empty optional, which keeps it apart from a successfully parsed null.
 * The JSON tests go from plain values to malformed text, the nesting limit, random bytes and the
 * encoding of broken UTF-8. The tests share no state, so their order does not matter.
 */
#include "engine/system/json.hpp"
#include "engine/system/md5.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Json, ParsesValuesOfEveryKind) {
    EXPECT_EQ(engine::parseJson(R"({"payload":[1,"two",true,null],"sessionToken":"abc"})").value()["sessionToken"],
              "abc");
    EXPECT_EQ(engine::parseJson("12345").value(), 12345);
    EXPECT_TRUE(engine::parseJson(" null ").value().is_null());  // null is a value, not a failure
    EXPECT_EQ(engine::parseJson("\"caf\xC3\xA9\"").value(), "caf\xC3\xA9");
}

TEST(Json, MalformedInputIsNothingNeverAThrow) {
    // The explicit length 7 keeps the NUL byte and the closing brace; without it the string would
    // end after the colon.
    const std::string cases[] = {"", "   ", "{", "{\"a\":}", "[1,2", "nul", "<html>502 Bad Gateway</html>",
                                 "{} trailing", "\"\xff\xfe\"", std::string("{\"a\":\0}", 7), "1e999999",
                                 std::string(100000, '['), std::string(100000, '{')};
    for (const std::string& text : cases) {
        std::optional<engine::Json> got;
        EXPECT_NO_THROW(got = engine::parseJson(text));
        // This number is too large for a double, so either outcome is accepted and only a throw
        // fails the test.
        if (text != "1e999999") {
            EXPECT_FALSE(got) << text.substr(0, 30);
        }
    }
}

TEST(Json, NestingIsBoundedSoThatCopiesCannotExhaustTheStack) {
    // Alternates arrays and objects so that both kinds count towards the depth: nested(3) gives
    // [{"a":[1]}].
    auto nested = [](int depth, const std::string& inside = "") {
        std::string text;
        for (int i = 0; i < depth; ++i) text += (i % 2) ? "{\"a\":" : "[";
        text += inside.empty() ? "1" : inside;
        for (int i = depth - 1; i >= 0; --i) text += (i % 2) ? "}" : "]";
        return text;
    };
    const std::optional<engine::Json> deepest = engine::parseJson(nested(engine::kJsonMaxDepth));
    ASSERT_TRUE(deepest);
    const engine::Json copy = *deepest;  // what every caller does with an answer
    EXPECT_EQ(copy, *deepest);
    EXPECT_FALSE(engine::parseJson(nested(engine::kJsonMaxDepth + 1)));
    EXPECT_FALSE(engine::parseJson(nested(200000)));
    // Brackets inside texts are not nesting, escaped quotes included.
    EXPECT_TRUE(engine::parseJson(nested(engine::kJsonMaxDepth - 1, "\"[[[[\\\"{{{{\"")));
    EXPECT_TRUE(engine::parseJson("\"" + std::string(100000, '[') + "\""));
}

TEST(Json, SurvivesRandomBytes) {
    // The fixed seed makes a failing input come up again on the next run.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 64);
    const std::string alphabet = "{}[]\":,0123456789.eE+-truefalsn \\u";
    // Odd rounds use arbitrary bytes; even rounds draw from JSON's own characters, which get
    // further into the parser.
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        int n = length(gen);
        for (int k = 0; k < n; ++k)
            text += (i % 2) ? static_cast<char>(byte(gen)) : alphabet[static_cast<size_t>(byte(gen)) % alphabet.size()];
        EXPECT_NO_THROW(engine::parseJson(text));
    }
}

TEST(Json, EncodingNeverThrowsOnBadUtf8) {
    engine::Json j = {{"name", std::string("bad \xff byte")}};
    std::string out;
    EXPECT_NO_THROW(out = engine::toJson(j));
    // The single byte FF becomes U+FFFD, which is three bytes in UTF-8.
    EXPECT_EQ(out, "{\"name\":\"bad \xEF\xBF\xBD byte\"}");
    EXPECT_EQ(engine::toJson(engine::Json::array({1, 2}), 1), "[\n 1,\n 2\n]");
}

TEST(Md5, KnownVectors) {
    struct Case {
        std::string in, hex;
    };
    // The 80 digits need more than one 64-byte MD5 block, and the last case has an explicit length
    // because it starts with a NUL.
    for (const Case& c : {Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
                          Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
                          Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
                          Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                          Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                               "57edf4a22be3c955ac49da2e2107b67a"},
                          Case{std::string("\x00\xff", 2), "d07d34efac6328007ad67c7e0a985e00"}}) {
        EXPECT_EQ(engine::md5Hex(c.in), c.hex) << c.in;
    }
}

}  // namespace
