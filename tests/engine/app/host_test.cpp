/*
 * Exercises the command-line host inside the test process: parseHostOptions alone for option
 * values and error texts, and runHost for exit codes and what it logs. In these tests 0 means the
 * run succeeded, 1 that there was no display, and 2 that a profile or script was refused. A
 * LogCapture is created before the run whose messages are checked, since the host reports through
 * the log.
 */
#include "engine/app/host.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/core/log.hpp"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// Runs the host as if from a shell, with the program name put in front. The pointers are collected
// after the insert, which may move the strings and would leave earlier pointers dangling.
int run(std::vector<std::string> args) {
    args.insert(args.begin(), "quillow-bingo");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return runHost(static_cast<int>(argv.size()), argv.data(), nullptr);
}

// Sets an environment variable for the scope, restoring it afterwards.
struct EnvVar {
    std::string name;
    std::optional<std::string> old;
    // The old value is copied before anything is set, because the pointer from getenv may not
    // survive a later setenv or unsetenv. A null `value` removes the variable for the scope.
    EnvVar(const char* n, const char* value) : name(n) {
        if (const char* o = std::getenv(n)) old = o;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    // A variable that was not set before is removed again rather than left empty.
    ~EnvVar() {
        if (old) setenv(name.c_str(), old->c_str(), 1);
        else unsetenv(name.c_str());
    }
};
}  // namespace

TEST(Host, CommandLineOptions) {
    HostOptions o = parseHostOptions({"--device", "phone-de", "--data-dir", "/tmp/d", "--headless", "--script", "s.txt",
                                      "--seed", "42", "--screenshot-dir", "shots"});
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.device, "phone-de");
    EXPECT_EQ(o.dataDir, "/tmp/d");
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.script, "s.txt");
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.screenshotDir, "shots");

    // Each row holds one mistake. The last three are about options that are known but incomplete
    // or given an unsupported value.
    struct Bad {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--device"}, "--device needs a value"},
        {{"--seed", "x1"}, "--seed takes a whole number"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--script", "s.txt"}, "--script needs --headless"},
        {{"--headless"}, "--headless needs --script FILE or --autoplay"},
        {{"--renderer", "fast"}, "--renderer takes auto, software or accelerated"},
    };
    for (const Bad& b : bad) EXPECT_EQ(parseHostOptions(b.args).error, b.error);
}

TEST(Host, HelpListsTheOptions) {
    LogCapture cap;
    EXPECT_EQ(run({"--help"}), 0);
    for (const char* opt : {"--device NAME", "--data-dir DIR", "--headless", "--script FILE", "--screenshot-dir DIR",
                            "--seed N"})
        EXPECT_TRUE(cap.contains(opt)) << opt;
}

TEST(Host, WithoutADisplayItSaysSoAndNamesTheHeadlessOptions) {
    // All three are removed because SDL could otherwise find a display or be told which driver to
    // use, and the outcome would depend on the machine running the test.
    EnvVar driver("SDL_VIDEODRIVER", nullptr), display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
    LogCapture cap;
    EXPECT_EQ(run({}), 1);
    EXPECT_TRUE(cap.contains("No display"));
    EXPECT_TRUE(cap.contains("--headless --script FILE"));
}

TEST(Host, AMalformedDeviceProfileStopsWithTheFileAndField) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    fs::path dir = fs::temp_directory_path() / ("quillow-host-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The width is text where a number belongs. The script beside it is valid, so the exit code 2
    // comes from the profile.
    std::ofstream(dir / "broken.json") << R"({"screen": {"width": "wide"}})";
    std::ofstream(dir / "s.txt") << "quit\n";
    LogCapture cap;
    EXPECT_EQ(run({"--device", "broken", "--devices-dir", dir.string(), "--headless", "--script", (dir / "s.txt").string()}), 2);
    EXPECT_TRUE(cap.contains("broken.json")) << cap.text();
    EXPECT_TRUE(cap.contains("width")) << cap.text();
    fs::remove_all(dir);
}

TEST(Host, AHeadlessScriptRunsAndABadOneIsRefusedWithItsLine) {
    fs::path dir = fs::temp_directory_path() / ("quillow-host-s-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "good.txt") << "wait 50\nprint scripted hello\nscreenshot one.png\n";
    std::ofstream(dir / "bad.txt") << "wait 50\nfly 1 2\n";
    LogCapture cap;
    EXPECT_EQ(run({"--headless", "--script", (dir / "good.txt").string(), "--screenshot-dir", dir.string(),
                   "--data-dir", (dir / "data").string()}),
              0);
    EXPECT_TRUE(cap.contains("scripted hello"));
    EXPECT_TRUE(fs::exists(dir / "one.png"));
    EXPECT_TRUE(fs::is_directory(dir / "data"));  // --data-dir is the documents folder itself
    // The same capture spans both runs; the text looked for next can come only from this one, as
    // it names bad.txt.
    EXPECT_EQ(run({"--headless", "--script", (dir / "bad.txt").string()}), 2);
    EXPECT_TRUE(cap.contains("bad.txt:2: unknown command \"fly\""));
    fs::remove_all(dir);
}
