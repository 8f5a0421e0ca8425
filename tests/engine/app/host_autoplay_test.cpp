/*
 * Checks how `--autoplay` is parsed with and without its count, and that runHost turns it down
 * with exit code 2 when its last argument is null.
 */
#include <gtest/gtest.h>

#include "engine/app/host.hpp"

using namespace engine;

TEST(HostAutoplay, TheOptionTakesAnOptionalNumberOfGames) {
    // A following word that is another option is not taken as the count: `--autoplay --seed 3`
    // leaves `games` empty, while `--autoplay 12` gives 12.
    struct Case {
        std::vector<std::string> args;
        bool autoplay;
        std::optional<int64_t> games;
        const char* error;
    } cases[] = {
        {{"--autoplay"}, true, std::nullopt, ""},
        {{"--autoplay", "12"}, true, 12, ""},
        {{"--autoplay", "--seed", "3"}, true, std::nullopt, ""},
        {{"--headless", "--autoplay", "2"}, true, 2, ""},
        {{"--autoplay", "0"}, true, std::nullopt, "--autoplay takes a number of games, 1 or more"},
        {{"--autoplay", "two"}, true, std::nullopt, "--autoplay takes a number of games, 1 or more"},
        {{"--headless", "--script", "s.txt", "--autoplay"}, true, std::nullopt, "--autoplay plays without a script"},
    };
    for (const Case& c : cases) {
        HostOptions o = parseHostOptions(c.args);
        EXPECT_EQ(o.error, c.error) << c.args.back();
        // A refused command line is judged by its error alone; the other expected values in those
        // rows are not compared.
        if (*c.error) continue;
        EXPECT_EQ(o.autoplay, c.autoplay);
        EXPECT_EQ(o.autoplayGames, c.games);
    }
}

TEST(HostAutoplay, AProgramWithoutAStandInPlayerRefusesTheOption) {
    std::vector<std::string> args = {"quillow-bingo", "--headless", "--autoplay", "1"};
    // The pointers lead into the strings of `args`, which must stay alive and unchanged during the
    // call.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    EXPECT_EQ(runHost(static_cast<int>(argv.size()), argv.data(), nullptr), 2);
}
