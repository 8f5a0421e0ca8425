// The committed sound files are what the generator makes: the WAVs byte for byte, the MP3s
// byte for byte when the installed lame is the one that encoded them.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Runs the sound generator into a fresh temporary directory and compares what it makes with the
// files under assets/sounds. Child processes are started with posix_spawnp, which is handed this
// environment, and their standard output goes to files that are read back for messages and for the
// version of lame. That version decides whether the MP3s are compared or only checked to exist.
extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    // Binary mode keeps the bytes as they are. A file that can't be opened reads as an empty
    // string.
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs a program with an argument vector, its standard output into `outFile`.
int run(std::vector<std::string> argv, const fs::path& outFile) {
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which is why argv is taken by value and must not
    // change before the spawn.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // A name without a slash, such as lame, is looked up in PATH; the generator is given by its
    // path. Failure comes back as the return value, not through errno.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives -1, the same as one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Without a newline find gives npos, and substr then returns the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(SoundGenerator, ReproducesTheCommittedFiles) {
    const fs::path committed = fs::path(QUILLOW_TEST_SOURCE_DIR) / "assets/sounds";
    const fs::path tool = fs::path(QUILLOW_TEST_BINARY_DIR) / "tools/sfxgen/sfxgen";
    ASSERT_TRUE(fs::exists(tool)) << tool;
    std::string dir = (fs::temp_directory_path() / "sfxgen-test.XXXXXX").string();
    // mkdtemp replaces the six X in place, so dir holds the real name only after this call.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const fs::path out = dir;

    ASSERT_EQ(run({tool.string(), "--out", (out / "sounds").string()}, out / "log.txt"), 0)
        << slurp(out / "log.txt");
    ASSERT_EQ(run({"lame", "--version"}, out / "lame.txt"), 0);
    const bool sameLame = firstLine(slurp(out / "lame.txt")) ==
                          firstLine(slurp(fs::path(QUILLOW_TEST_SOURCE_DIR) /
                                          "tools/sfxgen/lame-version.txt"));

    int made = 0;
    for (const auto& entry : fs::directory_iterator(out / "sounds")) {
        ++made;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(committed / name)) << "generated but not committed";
        if (entry.path().extension() == ".mp3" && !sameLame) continue;
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both files' bytes on a
        // mismatch.
        EXPECT_TRUE(slurp(entry.path()) == slurp(committed / name))
            << "differs from the committed file; run tools/sfxgen/regenerate";
    }
    // The loop sees only what was generated, so this count is what catches a sound the generator
    // no longer makes.
    EXPECT_EQ(made, 19);
    if (!sameLame) std::printf("lame differs from the recorded one: MP3s not compared\n");
    fs::remove_all(out);
}

}  // namespace
