/*
 * Checks SoundManager against recorded audio instead of real sound output. A Rig builds a virtual
 * clock, a LoadRecorder on that clock and a SoundManager on the recorder, so a call on the manager
 * can be read back as file names, channels and stops. The usingOpenAL flag picks the back-end:
 * true mixes effects on channels, false plays them as event sounds. Two tables hold the expected
 * file for each plain effect and the expected load order, and the tests run both back-ends against
 * them. Ticks and the count-up loop have tests of their own.
 */
#include "game/gameScripts/soundManager.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/recording_audio.hpp"
#include "engine/core/clock.hpp"

using game::SoundManager;

namespace {

// Records which files were loaded, and plays through a RecordingAudio.
class LoadRecorder final : public engine::Audio {
public:
    explicit LoadRecorder(const engine::Clock& clock) : inner(clock) {}
    // Keeps the bare file name, so the expected lists do not depend on the directory the manager
    // was given. The name is noted before the call is passed on, which makes the list follow the
    // order of the load calls.
    engine::SoundHandle load(const std::filesystem::path& path) override {
        loaded.push_back(path.filename().string());
        return inner.load(path);
    }
    int play(engine::SoundHandle s, engine::PlayOptions o) override { return inner.play(s, std::move(o)); }
    void stop(int channel) override { inner.stop(channel); }
    void reserveChannels(int n) override { inner.reserveChannels(n); }
    bool isChannelActive(int channel) const override { return inner.isChannelActive(channel); }
    void setVolume(float v, int channel) override { inner.setVolume(v, channel); }
    int64_t lengthMs(engine::SoundHandle s) const override { return inner.lengthMs(s); }
    void playEventSound(engine::SoundHandle s) override { inner.playEventSound(s); }
    void update(int64_t nowMs) override { inner.update(nowMs); }

    // Public because the tests read played(), stopped() and reservedChannels() from it directly.
    engine::RecordingAudio inner;
    std::vector<std::string> loaded;
};

// The member order matters: audio is built from clock and sounds from audio, and members are
// constructed in the order they are declared.
struct Rig {
    explicit Rig(bool usingOpenAL) : audio(clock), sounds(audio, QUILLOW_TEST_BINARY_DIR, usingOpenAL) {}
    const std::vector<engine::RecordingAudio::Played>& played() const { return audio.inner.played(); }
    // Answers an empty string when nothing has been played, so a comparison with an expected file
    // fails instead of reading back() of an empty vector.
    std::string lastFile() const {
        return played().empty() ? "" : played().back().path.filename().string();
    }
    engine::VirtualClock clock;
    LoadRecorder audio;
    SoundManager sounds;
};

// One row per effect without arguments: the name labels a failure through SCOPED_TRACE, and call
// wraps a member function pointer that is run on the rig's manager.
struct Operation {
    const char* name;
    std::function<void(SoundManager&)> call;
    const char* file;
};

// TimeUp and GameStart share timeUp.mp3, so 13 operations use 12 files.
const std::vector<Operation> kOperations = {
    {"WrongAnswer", &SoundManager::WrongAnswer, "012524381_Wrong.wav"},
    {"RightAnswer", &SoundManager::RightAnswer, "012524382_Coin.wav"},
    {"ClearBall", &SoundManager::ClearBall, "012524387_Coin Oldschool.mp3"},
    {"CollectTime", &SoundManager::CollectTime, "012524380_Bonus Up.mp3"},
    {"CompleteLine", &SoundManager::CompleteLine, "completeLine.mp3"},
    {"ButtonClick", &SoundManager::ButtonClick, "012524379_Click.mp3"},
    {"TimeUp", &SoundManager::TimeUp, "timeUp.mp3"},
    {"GameStart", &SoundManager::GameStart, "timeUp.mp3"},
    {"LostShield", &SoundManager::LostShield, "012524389_Break 1.mp3"},
    {"CountUpRegister", &SoundManager::CountUpRegister, "012524392_Scoring_Register.mp3"},
    {"GameOver", &SoundManager::GameOver, "011161323_Game Over.mp3"},
    {"GameComplete", &SoundManager::GameComplete, "011440584_Winner of Game 2.mp3"},
    {"HighScoreCheer", &SoundManager::HighScoreCheer, "highScoreCheer.mp3"},
};

// Compared as a whole vector, so a changed order fails as well as a missing or doubled file.
// timeUp.mp3 stands here once although two operations play it.
const std::vector<std::string> kLoadOrder = {
    "012524381_Wrong.wav",          "012524382_Coin.wav",
    "012524387_Coin Oldschool.mp3", "012524380_Bonus Up.mp3",
    "completeLine.mp3",             "012524379_Click.mp3",
    "timeUp.mp3",                   "tick_100.mp3",
    "tick_080.mp3",                 "tick_060.mp3",
    "tick_040.mp3",                 "tick_020.mp3",
    "012524389_Break 1.mp3",        "012524392_Scoring_CountLoop.mp3",
    "012524392_Scoring_Register.mp3", "011161323_Game Over.mp3",
    "011440584_Winner of Game 2.mp3", "highScoreCheer.mp3",
};

}  // namespace

TEST(SoundManager, LoadsEveryEffectOnceInTableOrderAndReservesSixteenChannels) {
    Rig mixing(true);
    EXPECT_EQ(mixing.audio.loaded, kLoadOrder);
    EXPECT_EQ(mixing.audio.inner.reservedChannels(), 16);
    EXPECT_TRUE(mixing.played().empty());

    // The media back-end keeps only the path of the long loop it never plays.
    Rig media(false);
    // Removing the loop from the 18 names leaves 17, with the order of the others unchanged.
    std::vector<std::string> withoutLoop = kLoadOrder;
    std::erase(withoutLoop, "012524392_Scoring_CountLoop.mp3");
    EXPECT_EQ(media.audio.loaded, withoutLoop);
    EXPECT_EQ(media.audio.inner.reservedChannels(), 16);
}

TEST(SoundManager, EachOperationPlaysItsEffectOnAFreeUnreservedChannel) {
    Rig rig(true);
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        // The rig is shared by the whole loop, so each call is judged by its growth of exactly one
        // entry. Without the assertion below, a silent operation would be compared with the entry
        // of the one before.
        const size_t before = rig.played().size();
        op.call(rig.sounds);
        ASSERT_EQ(rig.played().size(), before + 1);
        EXPECT_EQ(rig.lastFile(), op.file);
        EXPECT_FALSE(rig.played().back().eventSound);
        EXPECT_GT(rig.played().back().channel, SoundManager::kReservedChannels);
    }
}

TEST(SoundManager, MediaBackEndPlaysEventSounds) {
    Rig rig(false);
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        op.call(rig.sounds);
        ASSERT_FALSE(rig.played().empty());
        EXPECT_EQ(rig.lastFile(), op.file);
        EXPECT_TRUE(rig.played().back().eventSound);
    }
    // Inside the loop only the last entry is looked at; this total catches an operation that plays
    // twice.
    EXPECT_EQ(rig.played().size(), kOperations.size());
}

// The same effect is started twice with another between them. Nothing advances the clock, so all
// three calls happen at the same moment, and none may stop a channel to make room.
TEST(SoundManager, EffectsOverlapWithoutStoppingEachOther) {
    Rig rig(true);
    rig.sounds.ClearBall();
    rig.sounds.CompleteLine();
    rig.sounds.ClearBall();
    ASSERT_EQ(rig.played().size(), 3u);
    EXPECT_NE(rig.played()[0].channel, rig.played()[1].channel);
    EXPECT_NE(rig.played()[1].channel, rig.played()[2].channel);
    EXPECT_TRUE(rig.audio.inner.stopped().empty());
}

TEST(SoundManager, TickBands) {
    struct Case {
        double fraction;
        const char* file;  // nullptr: silent
    };
    // The values sit close to the band edges: 0.04 is silent and 0.05 plays tick_020, while 0.25
    // is still tick_020 and 0.26 already tick_040. A fraction below zero is silent too.
    const Case cases[] = {
        {-1.0, nullptr},         {0.0, nullptr},          {0.04, nullptr},
        {0.05, "tick_020.mp3"},  {0.1, "tick_020.mp3"},   {0.25, "tick_020.mp3"},
        {0.26, "tick_040.mp3"},  {0.45, "tick_040.mp3"},  {0.5, "tick_060.mp3"},
        {0.65, "tick_060.mp3"},  {0.7, "tick_080.mp3"},   {0.85, "tick_080.mp3"},
        {0.9, "tick_100.mp3"},   {1.0, "tick_100.mp3"},
    };
    for (bool usingOpenAL : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "fraction " << c.fraction << " mixing " << usingOpenAL);
            // A new rig for each case keeps the count at exactly one sound or none.
            Rig rig(usingOpenAL);
            rig.sounds.Tick(c.fraction);
            if (c.file == nullptr) {
                EXPECT_TRUE(rig.played().empty());
            } else {
                ASSERT_EQ(rig.played().size(), 1u);
                EXPECT_EQ(rig.lastFile(), c.file);
            }
        }
    }
}

TEST(SoundManager, RoundCountdownTicksGrowFromNineSecondsToZero) {
    // The round passes 1 - s/10 for the seconds left s below 11.
    Rig rig(true);
    // Eleven calls give ten sounds. With s = 10 the fraction is 0 and stays silent, s = 9 gives
    // about 0.1 and tick_020, s = 5 gives 0.5 and tick_060, and s = 0 gives 1.0 and tick_100.
    for (int s = 10; s >= 0; --s) rig.sounds.Tick(1.0 - s / 10.0);
    std::vector<std::string> files;
    for (const auto& p : rig.played()) files.push_back(p.path.filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"tick_020.mp3", "tick_020.mp3", "tick_040.mp3",
                                               "tick_040.mp3", "tick_060.mp3", "tick_060.mp3",
                                               "tick_080.mp3", "tick_080.mp3", "tick_100.mp3",
                                               "tick_100.mp3"}));
}

TEST(SoundManager, CountUpLoopPlaysOnChannelOneAndStopCountUpStopsIt) {
    Rig rig(true);
    EXPECT_EQ(rig.sounds.CountUpLoop(), 1);
    ASSERT_EQ(rig.played().size(), 1u);
    EXPECT_EQ(rig.lastFile(), "012524392_Scoring_CountLoop.mp3");
    EXPECT_EQ(rig.played().back().channel, 1);
    EXPECT_EQ(rig.played().back().loops, 0);  // once, not looped
    EXPECT_TRUE(rig.audio.inner.isChannelActive(1));

    // Other effects never land on the count-up channel while it plays.
    rig.sounds.ButtonClick();
    EXPECT_NE(rig.played().back().channel, 1);

    rig.sounds.StopCountUp();
    ASSERT_EQ(rig.audio.inner.stopped().size(), 1u);
    EXPECT_EQ(rig.audio.inner.stopped().back().channel, 1);
}

TEST(SoundManager, StopCountUpWithoutALoopOnlyStopsTheIdleChannel) {
    Rig rig(true);
    rig.sounds.StopCountUp();
    ASSERT_EQ(rig.audio.inner.stopped().size(), 1u);
    EXPECT_EQ(rig.audio.inner.stopped().back().channel, 1);  // never 0, which would stop all
    EXPECT_TRUE(rig.played().empty());
}

// Callers get channel 1 from either back-end and may call StopCountUp without asking which one is
// in use; here neither call reaches the audio as a play or a stop.
TEST(SoundManager, MediaBackEndCountUpIsSilentButStillAnswersTheChannel) {
    Rig rig(false);
    EXPECT_EQ(rig.sounds.CountUpLoop(), 1);
    rig.sounds.StopCountUp();
    EXPECT_TRUE(rig.played().empty());
    EXPECT_TRUE(rig.audio.inner.stopped().empty());
}
