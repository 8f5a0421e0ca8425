#pragma once
// The game's one place for sound effects: every effect is loaded once, when the manager is
// made (start-up step B3), and each game event has its own operation, so screens never deal
// with files, channels or audio back-ends. There is no music and no volume setting.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/audio/audio.hpp"

namespace game {

class SoundManager {
public:
    /// The effects, in the order they are loaded.
    enum class Sound {
        wrongAnswer,
        rightAnswer,
        clearBall,
        collectTime,
        completeLine,
        buttonClick,
        timeUp,
        tick100,
        tick080,
        tick060,
        tick040,
        tick020,
        lostShield,
        countUpLoop,
        countUpRegister,
        gameOver,
        gameComplete,
        highScoreCheer,
    };
    static constexpr int kSoundCount = 18;

    /// One line of the sound table: the file under "assets/sounds/" and whether it is the
    /// long loop that the media back-end never plays.
    struct Entry {
        Sound sound;
        const char* file;
        bool isLong;
    };
    static const std::array<Entry, kSoundCount>& soundTable();

    /// The count-up loop's channel on the mixing back-end.
    static constexpr int kCountUpChannel = 1;
    /// Channels 1..16 are kept out of automatic choice, whichever back-end is used, so only
    /// the count-up loop ever plays on channel 1.
    static constexpr int kReservedChannels = 16;

    /// Loads every effect from `resourceDir`/assets/sounds/ into `audio` (which must outlive
    /// the manager) and reserves the channels. `usingOpenAL` picks the mixing back-end
    /// (numbered channels); otherwise the media back-end (event sounds) is used.
    SoundManager(engine::Audio& audio, const std::filesystem::path& resourceDir, bool usingOpenAL);

    void WrongAnswer() { play(Sound::wrongAnswer); }
    void RightAnswer() { play(Sound::rightAnswer); }
    void ClearBall() { play(Sound::clearBall); }
    void CollectTime() { play(Sound::collectTime); }
    void CompleteLine() { play(Sound::completeLine); }
    void ButtonClick() { play(Sound::buttonClick); }
    void TimeUp() { play(Sound::timeUp); }
    /// The end of the countdown before a round: the same sound as TimeUp.
    void GameStart() { play(Sound::timeUp); }
    void LostShield() { play(Sound::lostShield); }
    void CountUpRegister() { play(Sound::countUpRegister); }
    void GameOver() { play(Sound::gameOver); }
    void GameComplete() { play(Sound::gameComplete); }
    void HighScoreCheer() { play(Sound::highScoreCheer); }

    /// A countdown second; `fraction` grows from 0 towards 1 as time runs out. Below 0.05 it
    /// is silent; then five bands up to 0.25, 0.45, 0.65, 0.85 and above (each bound belongs
    /// to the lower band) play tick020 up to tick100.
    void Tick(double fraction);
    /// Which tick Tick(fraction) plays, or nothing below 0.05.
    static std::optional<Sound> tickFor(double fraction);

    /// Starts the count-up loop once on the count-up channel (silent on the media back-end).
    /// Answers the count-up channel in both back-ends: the sign that a count-up may be running.
    int CountUpLoop();
    /// Stops the count-up channel (nothing on the media back-end).
    void StopCountUp();

    bool usingOpenAL() const { return usingOpenAL_; }

private:
    void play(Sound sound, int channel = 0);

    engine::Audio& audio_;
    bool usingOpenAL_;
    // Empty handles stand for files that could not be loaded, and for the long loop on the
    // media back-end, which keeps only its path.
    std::array<engine::SoundHandle, kSoundCount> handles_{};
    std::array<std::filesystem::path, kSoundCount> paths_{};
};

}  // namespace game
