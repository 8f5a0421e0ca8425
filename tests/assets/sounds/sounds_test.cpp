// Every sound the game loads decodes with the mixer the game uses, lasts what its role
// allows, stays under the peak ceiling and starts and ends without a click.

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct SoundCase {
    const char* file;
    int minMs;
    int maxMs;
};

// Bounds come from how each sound is used: ticks play once a second and must be over well
// before the next; the click answers every button press; the count-up sound plays once
// for a whole count-up (at most about a second of halving steps at 30 a second).
const SoundCase kSounds[] = {
    {"012524381_Wrong.wav", 150, 600},
    {"012524382_Coin.wav", 150, 700},
    {"012524387_Coin Oldschool.mp3", 150, 700},
    {"012524380_Bonus Up.mp3", 300, 1200},
    {"completeLine.mp3", 400, 2000},
    {"012524379_Click.mp3", 20, 150},
    {"timeUp.mp3", 500, 2000},
    {"tick_100.mp3", 20, 300},
    {"tick_080.mp3", 20, 300},
    {"tick_060.mp3", 20, 300},
    {"tick_040.mp3", 20, 300},
    {"tick_020.mp3", 20, 300},
    {"012524389_Break 1.mp3", 300, 1200},
    {"012524392_Scoring_CountLoop.mp3", 1500, 4000},
    {"012524392_Scoring_Register.mp3", 300, 1500},
    {"011161323_Game Over.mp3", 1000, 3000},
    {"011440584_Winner of Game 2.mp3", 800, 2500},
    {"highScoreCheer.mp3", 1500, 4000},
    {"notificationSfx.wav", 300, 2000},
};

constexpr int kRate = 22050;
// -1 dBFS in 16-bit samples.
constexpr int kPeakCeiling = 29204;
// An end further from zero than this would click (about -34 dBFS).
constexpr int kEdgeLimit = 650;

class Sounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_MP3);
        // No changes allowed: the mixer converts to exactly the game's output format.
        ASSERT_EQ(Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, 1, 1024, nullptr, 0), 0)
            << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_Quit();
    }

    // The decoded samples of a sound, as the mixer holds it.
    static std::vector<int16_t> decode(const std::string& file) {
        const std::string path = std::string(QUILLOW_TEST_ASSET_DIR) + "/sounds/" + file;
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (chunk == nullptr) {
            ADD_FAILURE() << file << ": " << Mix_GetError();
            return {};
        }
        const auto* samples = reinterpret_cast<const int16_t*>(chunk->abuf);
        std::vector<int16_t> pcm(samples, samples + chunk->alen / sizeof(int16_t));
        Mix_FreeChunk(chunk);
        return pcm;
    }

};

TEST_F(Sounds, EveryFileDecodesLastsItsTimeAndIsClean) {
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.file);
        const std::vector<int16_t> pcm = decode(c.file);
        ASSERT_FALSE(pcm.empty());
        const double ms = 1000.0 * static_cast<double>(pcm.size()) / kRate;
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
        int peak = 0;
        for (int16_t s : pcm) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_LT(peak, kPeakCeiling);
        EXPECT_GT(peak, kPeakCeiling / 8) << "almost silent";
        EXPECT_LT(std::abs(pcm.front()), kEdgeLimit);
        EXPECT_LT(std::abs(pcm.back()), kEdgeLimit);
    }
}

// The count-up sound is a loop: its length is a whole number of tick periods and the
// join from its end back to its start is as smooth as any step inside it.
TEST_F(Sounds, CountUpLoopJoinsSeamlessly) {
    const std::vector<int16_t> pcm = decode("012524392_Scoring_CountLoop.mp3");
    ASSERT_FALSE(pcm.empty());
    constexpr size_t kPeriod = 1225;  // 18 ticks a second at 22050 Hz
    EXPECT_EQ(pcm.size() % kPeriod, 0u) << pcm.size() << " samples";
    int largestStep = 0;
    for (size_t i = 1; i < pcm.size(); ++i) {
        largestStep = std::max(largestStep, std::abs(pcm[i] - pcm[i - 1]));
    }
    const int joinStep = std::abs(pcm.front() - pcm.back());
    EXPECT_LT(joinStep, largestStep / 20 + 1);
    // The last tenth of a period is quiet: the last tick has died away before the join.
    for (size_t i = pcm.size() - kPeriod / 10; i < pcm.size(); ++i) {
        EXPECT_LT(std::abs(pcm[i]), kEdgeLimit) << "at sample " << i;
    }
}

}  // namespace
