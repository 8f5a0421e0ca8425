/*
 * Checks that an outer log capture also receives lines logged while an inner one lives, and that
 * redaction replaces repeated secrets.
 */
#include "engine/core/log.hpp"

#include <gtest/gtest.h>

TEST(Log, CapturesNestAndRedact) {
    engine::LogCapture outer;
    {
        engine::LogCapture inner;
        engine::log("first line");
        EXPECT_EQ(inner.lines().size(), 1u);
    }
    engine::log("second line");
    EXPECT_EQ(outer.count("line"), 2);
    EXPECT_EQ(engine::redact("token=abc&x=abc", {"abc", ""}), "token=<redacted>&x=<redacted>");
}
