/*
 * Loads JSON files through the game's file layer and checks the parsed value, or the lack of one.
 * The fixture lays out a temporary root with a resource folder below it; a test writes raw bytes
 * there or in the documents folder and then loads them by relative path.
 */
#include "game/scripts/jsonFile.hpp"
#include "tests/fixtures/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class JsonFileTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "res" / "assets");
        files.emplace(engine::Directories::under(root, root / "res"));
    }
    // A stream does not create folders, so the parent is made first. The temporary stream closes
    // at the end of its statement, which puts the bytes on disk before the load that follows.
    void put(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fixtures::TempDir dir{"quillow-jsonfile"};
    // Initialised from dir, so dir has to stay declared above it.
    fs::path root = dir.path();
    std::optional<engine::Files> files;
};

}  // namespace

TEST_F(JsonFileTest, ReadsFromTheResourceFolderByDefault) {
    put(root / "res" / "assets" / "settings.json", R"({"bgColour": {"r": 1, "g": 2, "b": 3}})");
    const auto value = game::jsonFile::load(*files, "assets/settings.json");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["bgColour"]["b"], 3);
}

TEST_F(JsonFileTest, ReadsFromAGivenFolder) {
    put(files->documentsDir() / "x.json", "[1, 2]");
    const auto value = game::jsonFile::load(*files, "x.json", files->documentsDir());
    ASSERT_TRUE(value);
    EXPECT_EQ(value->size(), 2u);
    EXPECT_FALSE(game::jsonFile::load(*files, "x.json"));  // not in the resource folder
}

TEST_F(JsonFileTest, MissingOrUndecodableGivesNothing) {
    EXPECT_FALSE(game::jsonFile::load(*files, "assets/settings.json"));
    // Cut off in the middle of an object; the next put replaces this content, because opening the
    // stream truncates the file.
    put(root / "res" / "assets" / "settings.json", "{\"bgColour\": ");
    EXPECT_FALSE(game::jsonFile::load(*files, "assets/settings.json"));
    put(root / "res" / "assets" / "settings.json", "");
    EXPECT_FALSE(game::jsonFile::load(*files, "assets/settings.json"));
}
