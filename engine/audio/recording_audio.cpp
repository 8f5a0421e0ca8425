/*
 * Simulates playback without a device: load() reads a sound's length from its bytes, play() turns
 * that into an end time on the clock, and update() retires voices whose end time has passed. Sound
 * ids and channels both count from 1. Completion callbacks do not run inside play() or stop();
 * finish() queues them in pending_ and update() runs them, so nothing completes until update() is
 * called with a time from the same clock.
 */
#include "engine/audio/recording_audio.hpp"

#include "engine/audio/sound_length.hpp"
#include "engine/core/log.hpp"
#include "engine/system/files.hpp"

#include <algorithm>

namespace engine {

RecordingAudio::RecordingAudio(const Clock& clock) : clock_(clock) {}
RecordingAudio::~RecordingAudio() = default;

SoundHandle RecordingAudio::load(const std::filesystem::path& path) {
    std::optional<std::string> bytes = Files::read(path);
    if (!bytes) {
        log("Audio: cannot load sound " + path.string() + ": no such file");
        return {};
    }
    std::optional<int64_t> length = soundLengthMs(*bytes);
    if (!length) {
        log("Audio: cannot load sound " + path.string() + ": not a WAV or MP3 file");
        return {};
    }
    sounds_.push_back({path, *length});
    return SoundHandle{static_cast<int>(sounds_.size())};
}

int RecordingAudio::play(SoundHandle sound, PlayOptions options) {
    if (!sound || sound.id > static_cast<int>(sounds_.size())) return 0;
    int channel = options.channel;
    if (channel == 0) {
        // The automatic search skips reserved channels: with 4 reserved it starts at 5. Asking for
        // a channel by number can still use a reserved one.
        for (int c = reserved_ + 1; c <= kChannels && channel == 0; ++c)
            if (!voices_[c].active) channel = c;
        if (channel == 0) return 0;
    }
    if (channel < 1 || channel > kChannels) return 0;
    // This has to happen before the slot is refilled, because finish() takes the old callback out
    // of the same voice.
    if (voices_[channel].active) finish(channel, false);  // the new sound replaces the old one

    int64_t now = clock_.millis();
    int64_t length = sounds_[static_cast<size_t>(sound.id - 1)].lengthMs;
    Voice& v = voices_[channel];
    v.sound = sound.id;
    // The loop count is the number of repeats after the first pass: a 500 ms sound with loops 2
    // started at 1000 ends at 1000 + 500 * 3 = 2500. The -1 of an endless sound is skipped by
    // update(), so only stop() or a replacement ends it.
    v.endMs = options.loops < 0 ? -1 : now + length * (static_cast<int64_t>(options.loops) + 1);
    v.onComplete = std::move(options.onComplete);
    v.active = true;
    played_.push_back({sounds_[static_cast<size_t>(sound.id - 1)].path, channel, now, options.loops, false});
    return channel;
}

void RecordingAudio::finish(int channel, bool completed) {
    Voice& v = voices_[channel];
    v.active = false;
    if (v.onComplete) {
        auto done = std::move(v.onComplete);
        // Channel and outcome are captured by value because the voice may already hold another
        // sound when update() runs the call.
        pending_.push_back([done = std::move(done), channel, completed] { done(channel, completed); });
    }
    v.onComplete = nullptr;
}

void RecordingAudio::stop(int channel) {
    if (channel < 0 || channel > kChannels) return;
    stopped_.push_back({channel, clock_.millis()});
    for (int c = 1; c <= kChannels; ++c)
        if ((channel == 0 || c == channel) && voices_[c].active) finish(c, false);
}

void RecordingAudio::reserveChannels(int n) { reserved_ = std::clamp(n, 0, kChannels); }

bool RecordingAudio::isChannelActive(int channel) const {
    return channel >= 1 && channel <= kChannels && voices_[channel].active;
}

void RecordingAudio::setVolume(float, int) {}

void RecordingAudio::playEventSound(SoundHandle sound) {
    if (!sound || sound.id > static_cast<int>(sounds_.size())) return;
    // Event sounds occupy no voice, so stop() and isChannelActive() do not see them.
    played_.push_back({sounds_[static_cast<size_t>(sound.id - 1)].path, 0, clock_.millis(), 0, true});
}

void RecordingAudio::update(int64_t nowMs) {
    // Sounds that ended by now, in the order they ended (ties by channel).
    std::vector<std::pair<int64_t, int>> due;
    for (int c = 1; c <= kChannels; ++c)
        if (voices_[c].active && voices_[c].endMs >= 0 && voices_[c].endMs <= nowMs) due.emplace_back(voices_[c].endMs, c);
    std::sort(due.begin(), due.end());
    for (const auto& [end, channel] : due) finish(channel, true);

    // Callbacks may play or stop sounds; what they queue waits for the next update.
    std::vector<std::function<void()>> calls;
    // Swapping leaves pending_ empty, so a callback that queues another one does not grow the
    // vector being iterated.
    calls.swap(pending_);
    for (auto& call : calls) call();
}

std::vector<std::string> RecordingAudio::playedFiles() const {
    std::vector<std::string> out;
    for (const Played& p : played_) out.push_back(p.path.string());
    return out;
}

int64_t RecordingAudio::lengthMs(SoundHandle sound) const {
    if (!sound || sound.id > static_cast<int>(sounds_.size())) return 0;
    return sounds_[static_cast<size_t>(sound.id - 1)].lengthMs;
}

}  // namespace engine
