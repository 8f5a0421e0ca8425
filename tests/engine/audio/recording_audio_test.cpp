/*
 * Drives a RecordingAudio through a virtual clock and checks what it records, which channel each
 * sound gets and when its end is reported. The fixture writes two WAV files, so sound lengths come
 * from files that were really loaded. step() moves the clock and then calls update(), and the
 * callbacks made by noting() append each end to ends_. Ends are expected from update() alone, so a
 * stop() shows in ends_ only after the next step.
 */
#include "engine/audio/recording_audio.hpp"

#include "engine/core/log.hpp"
#include "wav_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using engine::PlayOptions;
using engine::RecordingAudio;
using engine::SoundHandle;

class RecordingAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("recording_audio_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        audio_test::writeFile(dir_ / "long.wav", audio_test::wavBytes(500));
        audio_test::writeFile(dir_ / "short.wav", audio_test::wavBytes(200));
        long_ = audio_.load(dir_ / "long.wav");
        short_ = audio_.load(dir_ / "short.wav");
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs with an
        // empty handle.
        ASSERT_TRUE(long_ && short_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // update() takes the clock's absolute time, not the step. step(0) therefore delivers pending
    // ends without letting time pass.
    void step(int64_t ms) {
        clock_.advance(ms);
        audio_.update(clock_.millis());
    }
    // Records each completion as "channel:completed".
    PlayOptions noting(int channel = 0, int loops = 0) {
        // Channel 0 leaves the choice of channel to play(), and the callback receives the channel
        // really used. loops counts repeats after the first pass.
        return {.channel = channel, .loops = loops, .onComplete = [this](int ch, bool completed) {
                    ends_.push_back(std::to_string(ch) + (completed ? ":done" : ":stopped"));
                }};
    }

    fs::path dir_;
    // Must stay declared before audio_, which is constructed from it.
    engine::VirtualClock clock_;
    RecordingAudio audio_{clock_};
    SoundHandle long_, short_;
    std::vector<std::string> ends_;
};

TEST_F(RecordingAudioTest, RecordsWhatPlayedWhenAndWhere) {
    EXPECT_EQ(audio_.lengthMs(long_), 500);
    audio_.reserveChannels(16);
    clock_.advance(1000);
    EXPECT_EQ(audio_.play(long_), 17);  // the first free unreserved channel
    EXPECT_EQ(audio_.play(short_), 18);
    EXPECT_EQ(audio_.play(long_, {.channel = 1}), 1);  // a reserved channel when asked for
    audio_.playEventSound(short_);
    ASSERT_EQ(audio_.played().size(), 4u);
    EXPECT_EQ(audio_.played()[0].path, dir_ / "long.wav");
    EXPECT_EQ(audio_.played()[0].channel, 17);
    EXPECT_EQ(audio_.played()[0].atMs, 1000);
    EXPECT_EQ(audio_.played()[2].channel, 1);
    EXPECT_TRUE(audio_.played()[3].eventSound);
    EXPECT_EQ(audio_.played()[3].channel, 0);
    EXPECT_FALSE(audio_.isChannelActive(19)) << "event sounds take no numbered channel";
}

TEST_F(RecordingAudioTest, SoundsEndAfterTheirLengthInOrder) {
    audio_.play(long_, noting());
    step(100);
    audio_.play(short_, noting());  // ends at 300, before the long one at 500
    // The clock now stands at 299, one millisecond short of the end. The next step reaches 300
    // exactly, and that already counts as ended.
    step(199);
    EXPECT_TRUE(ends_.empty());
    step(1);
    EXPECT_EQ(ends_, std::vector<std::string>{"2:done"});
    EXPECT_FALSE(audio_.isChannelActive(2));
    EXPECT_TRUE(audio_.isChannelActive(1));
    step(1000);  // a late frame delivers what ended meanwhile
    EXPECT_EQ(ends_, (std::vector<std::string>{"2:done", "1:done"}));
}

TEST_F(RecordingAudioTest, LoopsRepeatTheSound) {
    audio_.play(short_, noting(0, 2));  // three times: 600 ms
    step(599);
    EXPECT_TRUE(ends_.empty());
    step(1);
    EXPECT_EQ(ends_, std::vector<std::string>{"1:done"});
    audio_.play(short_, noting(5, -1));  // until stopped
    step(100000);
    EXPECT_TRUE(audio_.isChannelActive(5));
    audio_.stop(5);
    EXPECT_EQ(ends_.size(), 1u) << "completions wait for update()";
    step(0);
    EXPECT_EQ(ends_, (std::vector<std::string>{"1:done", "5:stopped"}));
}

TEST_F(RecordingAudioTest, StopAndReplaceReportNotCompleted) {
    audio_.play(long_, noting(3));
    audio_.play(short_, noting(3));  // replaces what played on channel 3
    audio_.play(long_, noting(7));
    audio_.play(long_, noting(8));
    // Only the replaced long sound has ended. The short one that took over channel 3 plays on and
    // is reported when everything is stopped.
    step(0);
    EXPECT_EQ(ends_, std::vector<std::string>{"3:stopped"});
    audio_.stop(7);
    step(0);
    audio_.stop(0);  // everything left
    step(0);
    EXPECT_EQ(ends_, (std::vector<std::string>{"3:stopped", "7:stopped", "3:stopped", "8:stopped"}));
    for (int c = 1; c <= audio_.channelCount(); ++c) EXPECT_FALSE(audio_.isChannelActive(c));
    // stop(0) is recorded once, as channel 0, though it ended two sounds. The replacement on
    // channel 3 is no stop() call and leaves no record.
    ASSERT_EQ(audio_.stopped().size(), 2u);
    EXPECT_EQ(audio_.stopped()[0].channel, 7);
    EXPECT_EQ(audio_.stopped()[1].channel, 0);
    audio_.stop(1);  // an idle channel: nothing happens
    step(0);
    EXPECT_EQ(ends_.size(), 4u);
}

TEST_F(RecordingAudioTest, ReservedChannelsAreNeverPickedAutomatically) {
    audio_.reserveChannels(30);
    // With 30 channels reserved, only 31 and 32 are left to pick from, so the third play finds
    // none.
    EXPECT_EQ(audio_.play(long_), 31);
    EXPECT_EQ(audio_.play(long_), 32);
    EXPECT_EQ(audio_.play(long_), 0) << "no free unreserved channel";
    EXPECT_EQ(audio_.play(long_, {.channel = 33}), 0);
    EXPECT_EQ(audio_.play(long_, {.channel = -1}), 0);
    EXPECT_EQ(audio_.play(SoundHandle{}), 0);
    // Channels 31 and 32 are still busy, so the next pick is the lowest channel just released.
    audio_.reserveChannels(0);
    EXPECT_EQ(audio_.play(long_), 1);
}

TEST_F(RecordingAudioTest, CompletionMayStartTheNextSound) {
    // The callback calls play() while update() is delivering ends. Channel 1 must be free by then:
    // the long sound starts on it at 200 and ends at 700 as "1:done".
    audio_.play(short_, {.onComplete = [this](int, bool) { audio_.play(long_, noting()); }});
    step(200);
    EXPECT_EQ(audio_.played().size(), 2u);
    EXPECT_EQ(audio_.played()[1].atMs, 200);
    step(500);
    EXPECT_EQ(ends_, std::vector<std::string>{"1:done"});
}

TEST_F(RecordingAudioTest, UnloadableFilesLogOneLineNamingThem) {
    audio_test::writeFile(dir_ / "garbage.mp3", "this is no sound");
    engine::LogCapture log;
    SoundHandle missing = audio_.load(dir_ / "missing.wav");
    SoundHandle garbage = audio_.load(dir_ / "garbage.mp3");
    EXPECT_FALSE(missing);
    EXPECT_FALSE(garbage);
    // Playing an empty handle is silent: it adds neither a log line nor a played record, so the
    // counts below stay at two and zero.
    EXPECT_EQ(audio_.play(missing), 0);
    audio_.playEventSound(garbage);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_NE(log.lines()[0].find("missing.wav"), std::string::npos);
    EXPECT_NE(log.lines()[1].find("garbage.mp3"), std::string::npos);
    EXPECT_TRUE(audio_.played().empty());
}

}  // namespace
