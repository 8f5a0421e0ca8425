/*
 * Checks the file layer against a real folder on disk: where the program's directories lie, plain
 * and atomic writes, bounded reads, and the clearing of leftover temporary files. Each test works
 * in a folder of its own, which the fixture makes before and deletes after it. Listings show
 * hidden names too, so comparing a whole listing also proves that no temporary file stayed behind.
 * Where a fault should be reported, or should not, a LogCapture counts the lines.
 */
#include "engine/system/files.hpp"

#include "engine/core/log.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using engine::Directories;
using engine::Files;

// The folder name joins the process id and the test's name, so test processes running side by side
// do not share files. SetUp clears the folder first, in case an interrupted run with the same id
// left something there.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("files_test_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::vector<std::string> entries(const fs::path& dir) const { return files_.list(dir); }

    fs::path root_;
    // These directories are placeholders: the tests pass full paths under root_ and do not work in
    // them.
    Files files_{Directories{"/res", "/docs", "/tmp-cache"}};
};

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    // A null value unsets the variable for the test, as the XDG_CACHE_HOME case below needs.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { old_.empty() ? unsetenv(name_) : setenv(name_, old_.c_str(), 1); }

private:
    const char* name_;
    std::string old_;
};

TEST_F(FilesTest, DirectoriesFollowXdgAndTheDataDirOverride) {
    // The temporary path lives until the end of this declaration, and setenv copies the text, so
    // no dangling pointer remains in the environment.
    ScopedEnv data("XDG_DATA_HOME", (root_ / "data").c_str());
    ScopedEnv cache("XDG_CACHE_HOME", (root_ / "cache").c_str());
    Directories d = Directories::fromEnvironment();
    EXPECT_EQ(d.documents, root_ / "data" / "quillow-bingo");
    EXPECT_EQ(d.temporary, root_ / "cache" / "quillow-bingo");
    EXPECT_TRUE(fs::is_directory(d.documents));
    EXPECT_TRUE(fs::is_directory(d.temporary));
    EXPECT_FALSE(d.resource.empty());

    // A folder given by the caller is used exactly as it is, without the program's name added, and
    // its missing parents are created.
    Directories o = Directories::fromEnvironment(root_ / "mine" / "deeper", root_ / "res");
    EXPECT_EQ(o.documents, root_ / "mine" / "deeper");
    EXPECT_TRUE(fs::is_directory(o.documents));
    EXPECT_EQ(o.resource, root_ / "res");
}

TEST_F(FilesTest, RelativeXdgValuesFallBackToHome) {
    ScopedEnv home("HOME", root_.c_str());
    // A relative value is treated like an unset one, so both variables end up under HOME. HOME
    // points into root_ to keep the folders made here out of the user's real one.
    ScopedEnv data("XDG_DATA_HOME", "relative/path");
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    Directories d = Directories::fromEnvironment();
    EXPECT_EQ(d.documents, root_ / ".local/share/quillow-bingo");
    EXPECT_EQ(d.temporary, root_ / ".cache/quillow-bingo");
}

TEST_F(FilesTest, WriteReadListRemoveRename) {
    fs::path a = root_ / "1.bin";
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once: 3 bytes and the 10 characters of " scrambled" make 13.
    std::string bytes("\x00\x01\xff scrambled", 13);
    ASSERT_TRUE(files_.write(a, bytes));
    EXPECT_EQ(files_.read(a), bytes);
    EXPECT_TRUE(files_.exists(a));
    ASSERT_TRUE(files_.write(a, "short"));  // truncates
    EXPECT_EQ(files_.read(a), "short");

    ASSERT_TRUE(files_.createDirectory(root_ / "fbProfilePics"));
    EXPECT_TRUE(files_.isDirectory(root_ / "fbProfilePics"));
    ASSERT_TRUE(files_.write(root_ / ".hidden", ""));
    // The listing comes back sorted by byte value, with files and folders mixed: "." sorts before
    // "1", and "1" before "f".
    EXPECT_EQ(entries(root_), (std::vector<std::string>{".hidden", "1.bin", "fbProfilePics"}));

    ASSERT_TRUE(files_.rename(a, root_ / "2.bin"));
    EXPECT_FALSE(files_.exists(a));
    EXPECT_EQ(files_.read(root_ / "2.bin"), "short");
    EXPECT_TRUE(files_.remove(root_ / "2.bin"));
    EXPECT_FALSE(files_.remove(root_ / "2.bin"));
    EXPECT_TRUE(files_.remove(root_ / "fbProfilePics"));  // empty folder
    EXPECT_EQ(entries(root_), std::vector<std::string>{".hidden"});
}

TEST_F(FilesTest, MissingThingsAreAbsentResults) {
    engine::LogCapture log;
    EXPECT_EQ(files_.read(root_ / "nope"), std::nullopt);
    EXPECT_TRUE(log.lines().empty()) << "a missing file is an ordinary answer, not a fault";
    EXPECT_EQ(files_.read(root_), std::nullopt);  // a folder is not a file
    // So far only reading the folder has logged anything; the missing file before it stayed
    // silent.
    EXPECT_EQ(log.count(root_.string()), 1);
    EXPECT_TRUE(entries(root_ / "nope").empty());
    EXPECT_EQ(files_.modificationTime(root_ / "nope"), std::nullopt);
    EXPECT_FALSE(files_.exists(root_ / "nope"));
    // A plain write does not create missing parent folders.
    EXPECT_FALSE(files_.write(root_ / "no-folder" / "x", "data"));
    EXPECT_FALSE(files_.rename(root_ / "nope", root_ / "other"));
}

TEST_F(FilesTest, ModificationTimeIsEpochSeconds) {
    fs::path f = root_ / "pic.jpg";
    ASSERT_TRUE(files_.write(f, "jpg"));
    // The first entry is the access time and the second the modification time. A fixed value makes
    // the expected result independent of the clock.
    struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    EXPECT_EQ(files_.modificationTime(f), 1700000000);
}

TEST_F(FilesTest, WriteAtomicReplacesWholeAndLeavesNoTemporaryFile) {
    fs::path f = root_ / "1.bin";
    ASSERT_TRUE(files_.writeAtomic(f, "first"));
    ASSERT_TRUE(files_.writeAtomic(f, "second, longer"));
    EXPECT_EQ(files_.read(f), "second, longer");
    EXPECT_EQ(entries(root_), std::vector<std::string>{"1.bin"});
}

TEST_F(FilesTest, FailedWriteAtomicKeepsTheOldFile) {
    fs::path f = root_ / "1.bin";
    ASSERT_TRUE(files_.writeAtomic(f, "the old profile"));

    // The disk fills up half-way: a file size limit makes the write itself fail.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the file size limit raises SIGXFSZ, which by default ends the process. Once it is
    // ignored, the write returns an error instead.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Eight bytes are fewer than the 43 of the new text. Only the soft limit is lowered, so the
    // old one can be set again without special rights.
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    engine::LogCapture log;
    bool written = files_.writeAtomic(f, "a much longer new profile that does not fit");
    // Limit and handler are restored before the checks, so that output from the test framework is
    // not cut off too.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(log.count("1.bin"), 1);
    EXPECT_EQ(files_.read(f), "the old profile");
    EXPECT_EQ(entries(root_), std::vector<std::string>{"1.bin"});
}

TEST_F(FilesTest, WriteAtomicOverAFolderFailsAndLeavesItAlone) {
    fs::path inTheWay = root_ / "2.bin";
    // The child makes the folder non-empty, so a rename cannot replace it, and it shows afterwards
    // that nothing inside was touched.
    fs::create_directories(inTheWay / "child");
    engine::LogCapture log;
    EXPECT_FALSE(files_.writeAtomic(inTheWay, "scores"));
    EXPECT_TRUE(fs::is_directory(inTheWay / "child"));
    EXPECT_EQ(entries(root_), std::vector<std::string>{"2.bin"});
    EXPECT_EQ(log.count("2.bin"), 1);
    EXPECT_FALSE(files_.writeAtomic(root_ / "missing" / "2.bin", "scores"));
}

TEST_F(FilesTest, WriteAtomicIntoAReadOnlyFolderFails) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    fs::path dir = root_ / "locked";
    fs::create_directories(dir);
    ASSERT_TRUE(files_.write(dir / "1.bin", "old"));
    // Existing entries can still be reached, but none can be added or replaced. The old file's own
    // permissions do not change, so the failure shows that the atomic write depends on the folder.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(files_.writeAtomic(dir / "1.bin", "new"));
    // Write permission has to come back, or TearDown could not delete the folder's contents.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ(files_.read(dir / "1.bin"), "old");
}

TEST_F(FilesTest, ReadUpToTellsWhatItFoundAndReadsNothingPastTheLimit) {
    ASSERT_TRUE(files_.write(root_ / "exact", std::string(100, 'x')));
    ASSERT_TRUE(files_.write(root_ / "over", std::string(101, 'x')));
    fs::create_directories(root_ / "folder");
    fs::create_symlink("loop", root_ / "loop");  // opens as nothing, for root too
    // Opening a pipe for reading normally blocks until somebody writes to it. Nobody does here, so
    // readUpTo has to turn it away without waiting.
    ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
    using Status = Files::Read::Status;
    struct Case {
        const char* name;
        Status status;
    };
    // The limit is inclusive: 100 bytes are ok and 101 are too large, and then none are handed
    // back. An absent file has a status of its own and carries no error text.
    for (const Case& c : {Case{"exact", Status::ok}, Case{"over", Status::tooLarge}, Case{"absent", Status::missing},
                          Case{"folder", Status::failed}, Case{"loop", Status::failed}, Case{"pipe", Status::failed}}) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        const Files::Read r = Files::readUpTo(root_ / c.name, 100);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.bytes, c.status == Status::ok ? std::string(100, 'x') : "");
        EXPECT_EQ(r.error.empty(), c.status == Status::ok || c.status == Status::missing) << r.error;
        // Unlike read(), this call logs nothing even when it fails; the caller gets the reason in
        // the result.
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST_F(FilesTest, LeftoversOfCutOffWritesAreKnownByName) {
    struct Case {
        const char* name;
        bool leftover;
    };
    // A leftover has a leading dot, a non-empty name, then "." or ".part-" and exactly six letters
    // or digits. ".1.bin.Ab3dE" has five, "-" is not allowed among them, and "..Ab3dE9" has no
    // name. ".hidden" ends in six letters but has nothing before them.
    const Case cases[] = {
        {".1.bin.Ab3dE9", true},          {".notifications.json.zzzzzz", true},
        {".123.jpg.part-X1y2Z3", true},   {"1.bin", false},
        {".1.bin.Ab3dE", false},          {".1.bin.Ab3d-9", false},
        {"1.bin.Ab3dE9", false},          {"..Ab3dE9", false},
        {".1.bin.unreadable", false},     {".part-X1y2Z3", false},
        {".hidden", false},               {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Files::isLeftoverName(c.name), c.leftover) << c.name;
}

TEST_F(FilesTest, RemoveLeftoversTakesOnlyTheTemporaryFilesOfThatFolder) {
    ASSERT_TRUE(files_.writeAtomic(root_ / "1.bin", "profile"));
    for (const char* name : {".1.bin.Ab3dE9", ".2.bin.q0Q0q0", ".7.jpg.part-aaaaaa", ".hidden", "notes.txt"})
        ASSERT_TRUE(files_.write(root_ / name, "x"));
    fs::create_directories(root_ / ".folder.Ab3dE9");
    fs::create_directories(root_ / "sub");
    ASSERT_TRUE(files_.write(root_ / "sub" / ".1.bin.Ab3dE9", "x"));
    engine::LogCapture log;
    // Three of the five files match the pattern. The folder with a matching name stays because it
    // is not a file, and the file in "sub" stays because subfolders are not searched.
    EXPECT_EQ(files_.removeLeftovers(root_), 3);
    EXPECT_EQ(log.count("left by a write that never finished"), 3);
    EXPECT_EQ(entries(root_), (std::vector<std::string>{".folder.Ab3dE9", ".hidden", "1.bin", "notes.txt", "sub"}));
    EXPECT_EQ(entries(root_ / "sub"), std::vector<std::string>{".1.bin.Ab3dE9"});
    EXPECT_EQ(files_.read(root_ / "1.bin"), "profile");
    // A folder that does not exist counts as having nothing to remove.
    EXPECT_EQ(files_.removeLeftovers(root_ / "absent"), 0);
}

}  // namespace
