/*
 * Opens a real mixer for each test, plays short generated WAV files on it and checks channel
 * choice, stopping, completion callbacks and sound lengths. Sounds play on the mixer's own thread,
 * but callbacks are delivered only from `update`, so a test calls that before looking at its list
 * of ends. Only one mixer can be open at a time, which makes the release in TearDown necessary for
 * the next test.
 */
#include "engine/audio/mixer_audio.hpp"

#include "engine/audio/sound_length.hpp"
#include "engine/core/log.hpp"
#include "wav_writer.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using engine::MixerAudio;

// The real mixer on SDL's "dummy" audio driver, which plays into nothing at the real rate.
class MixerAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The final 0 leaves a driver already chosen in the environment in place.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        dir_ = fs::temp_directory_path() / ("mixer_audio_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Holds back what opening logs and shows it only if the mixer could not be opened.
        engine::LogCapture quiet;
        audio_ = MixerAudio::open();
        ASSERT_TRUE(audio_) << quiet.text();
    }
    void TearDown() override {
        // The mixer goes first, before the files it loaded from are deleted.
        audio_.reset();
        fs::remove_all(dir_);
    }
    // Writes a WAV of `ms` milliseconds into the test's folder and loads it.
    engine::SoundHandle wav(const std::string& name, int ms) {
        audio_test::writeFile(dir_ / name, audio_test::wavBytes(ms));
        return audio_->load(dir_ / name);
    }
    // Delivers completions until `done` holds; the mixer runs on its own thread, so this
    // polls, for at most about five seconds.
    template <class Pred>
    bool updateUntil(Pred done) {
        // 1000 rounds of 5 ms make the limit. `done` is asked again after `update`, so no time is
        // spent waiting once the callback has come.
        for (int i = 0; i < 1000 && !done(); ++i) {
            audio_->update(0);
            if (!done()) ::poll(nullptr, 0, 5);  // let the mixing thread run
        }
        return done();
    }

    fs::path dir_;
    std::unique_ptr<MixerAudio> audio_;
};

TEST_F(MixerAudioTest, OpensAt22050Hz) {
    EXPECT_EQ(audio_->frequency(), 22050);
    EXPECT_TRUE(audio_->outputChannels() == 1 || audio_->outputChannels() == 2);
    EXPECT_EQ(audio_->channelCount(), 32);
    engine::LogCapture log;
    EXPECT_EQ(MixerAudio::open(), nullptr) << "one mixer at a time";
}

TEST_F(MixerAudioTest, PlaysOnFreeUnreservedChannelsAndStops) {
    auto sound = wav("long.wav", 3000);
    ASSERT_TRUE(sound);
    EXPECT_NEAR(static_cast<double>(audio_->lengthMs(sound)), 3000.0, 2.0);
    // Channels 1 to 16 are now passed over when the mixer picks one, so the first two sounds land
    // on 17 and 18. Asking for channel 1 by number still works.
    audio_->reserveChannels(16);
    std::vector<std::pair<int, bool>> ends;
    auto note = [&](int ch, bool completed) { ends.emplace_back(ch, completed); };
    EXPECT_EQ(audio_->play(sound, {.onComplete = note}), 17);
    EXPECT_EQ(audio_->play(sound, {.onComplete = note}), 18);
    // With `loops` at -1 the sound repeats without end, so only a stop can finish it.
    EXPECT_EQ(audio_->play(sound, {.channel = 1, .loops = -1, .onComplete = note}), 1);
    EXPECT_TRUE(audio_->isChannelActive(17));
    EXPECT_TRUE(audio_->isChannelActive(1));
    audio_->stop(17);
    // The channel is free at once, although its callback is still waiting for `update`.
    EXPECT_FALSE(audio_->isChannelActive(17));
    EXPECT_TRUE(ends.empty()) << "completions come from update()";
    audio_->update(0);
    EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{17, false}}));
    audio_->play(sound, {.channel = 18, .onComplete = note});  // replaces the sound on 18
    // Channel 0 means all of them. The order of ends is then 17 from the first stop, 18 for the
    // sound that was replaced, and 1 and 18 from this stop; each reports false, as none played to
    // its end.
    audio_->stop(0);
    audio_->update(0);
    EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{17, false}, {18, false}, {1, false}, {18, false}}));
}

TEST_F(MixerAudioTest, CompletionComesWhenTheSoundEnds) {
    auto blip = wav("blip.wav", 30);
    std::vector<std::pair<int, bool>> ends;
    int channel = audio_->play(blip, {.onComplete = [&](int ch, bool completed) { ends.emplace_back(ch, completed); }});
    ASSERT_EQ(channel, 1);
    // The sound lasts only 30 ms, but its end is noticed on another thread, so the test waits for
    // the callback and not for a fixed time.
    ASSERT_TRUE(updateUntil([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{1, true}}));
    audio_->playEventSound(blip);  // no callback, and it frees its channel again
    ASSERT_TRUE(updateUntil([&] { return !audio_->isChannelActive(1); }));
}

TEST_F(MixerAudioTest, AMissingFileLogsOneLineNamingIt) {
    engine::LogCapture log;
    auto none = audio_->load(dir_ / "nope.mp3");
    EXPECT_FALSE(none);
    // Playing an empty handle returns 0, meaning no channel, and logs nothing more: the single
    // line comes from the failed load.
    EXPECT_EQ(audio_->play(none), 0);
    audio_->playEventSound(none);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("nope.mp3"), std::string::npos);
}

TEST_F(MixerAudioTest, LengthsReadFromTheFilesAgreeWithTheDecoder) {
    // The recording back-end times sounds from the file alone; the game's own sounds must
    // come out as long as the mixer really plays them.
    fs::path sounds = fs::path(QUILLOW_TEST_SOURCE_DIR) / "assets" / "sounds";
    // Counts the files compared, so that a folder without any sounds fails the test instead of
    // passing it unchecked.
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(sounds)) {
        std::string ext = entry.path().extension().string();
        if (ext != ".wav" && ext != ".mp3") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // The length is worked out from the file's bytes alone, without the mixer, and then held
        // against the decoded length.
        auto fromFile = engine::soundLengthMs(bytes.str());
        auto handle = audio_->load(entry.path());
        ASSERT_TRUE(fromFile) << entry.path();
        ASSERT_TRUE(handle) << entry.path();
        // One MPEG frame at 22050 Hz is 26 ms.
        EXPECT_NEAR(static_cast<double>(*fromFile), static_cast<double>(audio_->lengthMs(handle)), 27.0)
            << entry.path().filename();
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
