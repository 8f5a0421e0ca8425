/*
 * Loads the effects from a fixed table and plays them on one of two back-ends, chosen once at
 * construction. The constructor fills paths and handles indexed by the Sound value; play looks the
 * handle up by the same index and picks the back-end's call. The count-up loop has a channel of
 * its own, so it can be stopped without remembering what was started.
 */
#include "game/gameScripts/soundManager.hpp"

#include <utility>

namespace game {

const std::array<SoundManager::Entry, SoundManager::kSoundCount>& SoundManager::soundTable() {
    static const std::array<Entry, kSoundCount> table = {{
        {Sound::wrongAnswer, "012524381_Wrong.wav", false},
        {Sound::rightAnswer, "012524382_Coin.wav", false},
        {Sound::clearBall, "012524387_Coin Oldschool.mp3", false},
        {Sound::collectTime, "012524380_Bonus Up.mp3", false},
        {Sound::completeLine, "completeLine.mp3", false},
        {Sound::buttonClick, "012524379_Click.mp3", false},
        {Sound::timeUp, "timeUp.mp3", false},
        {Sound::tick100, "tick_100.mp3", false},
        {Sound::tick080, "tick_080.mp3", false},
        {Sound::tick060, "tick_060.mp3", false},
        {Sound::tick040, "tick_040.mp3", false},
        {Sound::tick020, "tick_020.mp3", false},
        {Sound::lostShield, "012524389_Break 1.mp3", false},
        {Sound::countUpLoop, "012524392_Scoring_CountLoop.mp3", true},
        {Sound::countUpRegister, "012524392_Scoring_Register.mp3", false},
        {Sound::gameOver, "011161323_Game Over.mp3", false},
        {Sound::gameComplete, "011440584_Winner of Game 2.mp3", false},
        {Sound::highScoreCheer, "highScoreCheer.mp3", false},
    }};
    return table;
}

SoundManager::SoundManager(engine::Audio& audio, const std::filesystem::path& resourceDir,
                           bool usingOpenAL)
    : audio_(audio), usingOpenAL_(usingOpenAL) {
    // StopCountUp stops whatever is on the count-up channel, so that channel is reserved before
    // any effect can play.
    audio_.reserveChannels(kReservedChannels);
    for (const Entry& entry : soundTable()) {
        const auto index = static_cast<size_t>(entry.sound);
        paths_[index] = resourceDir / "assets" / "sounds" / entry.file;
        // The media back-end never plays the long loop, so it keeps only the path.
        if (!usingOpenAL_ && entry.isLong) continue;
        handles_[index] = audio_.load(paths_[index]);
    }
}

// The channel matters only on the mixing back-end; playEventSound takes none.
void SoundManager::play(Sound sound, int channel) {
    const engine::SoundHandle handle = handles_[static_cast<size_t>(sound)];
    if (usingOpenAL_) {
        engine::PlayOptions options;
        options.channel = channel;
        audio_.play(handle, std::move(options));
    } else {
        audio_.playEventSound(handle);
    }
}

// The bounds are tested upwards, so each test needs only its upper limit: 0.5 fails at 0.45 and
// stops at 0.65, giving tick060. Values above 1 also give tick100.
std::optional<SoundManager::Sound> SoundManager::tickFor(double fraction) {
    if (fraction < 0.05) return std::nullopt;
    if (fraction <= 0.25) return Sound::tick020;
    if (fraction <= 0.45) return Sound::tick040;
    if (fraction <= 0.65) return Sound::tick060;
    if (fraction <= 0.85) return Sound::tick080;
    return Sound::tick100;
}

void SoundManager::Tick(double fraction) {
    if (const auto tick = tickFor(fraction)) play(*tick);
}

int SoundManager::CountUpLoop() {
    // On the media back-end the loop's handle was never loaded, so nothing is played.
    if (usingOpenAL_) play(Sound::countUpLoop, kCountUpChannel);
    return kCountUpChannel;
}

void SoundManager::StopCountUp() {
    if (usingOpenAL_) audio_.stop(kCountUpChannel);
}

}  // namespace game
