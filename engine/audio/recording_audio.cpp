#include "engine/audio/recording_audio.hpp"

#include "engine/core/log.hpp"

namespace engine {

RecordingAudio::RecordingAudio(const Clock& clock) : clock_(clock) {}
RecordingAudio::~RecordingAudio() = default;

SoundHandle RecordingAudio::load(const std::filesystem::path& path) {
    sounds_.push_back({path, 0});
    return SoundHandle{static_cast<int>(sounds_.size())};
}

int RecordingAudio::play(SoundHandle sound, PlayOptions options) {
    if (!sound || sound.id > static_cast<int>(sounds_.size())) return 0;
    int channel = options.channel;
    if (channel == 0) {
        for (int c = reserved_ + 1; c <= kChannels; ++c) {
            if (!voices_[c].active) {
                channel = c;
                break;
            }
        }
        if (channel == 0) return 0;
    }
    if (channel < 1 || channel > kChannels) return 0;
    voices_[channel] = {sound.id, clock_.millis(), std::move(options.onComplete), true};
    played_.push_back({sounds_[sound.id - 1].path, channel, clock_.millis(), options.loops, false});
    return channel;
}

void RecordingAudio::stop(int channel) { stopped_.push_back({channel, clock_.millis()}); }
void RecordingAudio::reserveChannels(int n) { reserved_ = n; }
bool RecordingAudio::isChannelActive(int channel) const {
    return channel >= 1 && channel <= kChannels && voices_[channel].active;
}
void RecordingAudio::setVolume(float, int) {}
void RecordingAudio::playEventSound(SoundHandle sound) {
    if (!sound || sound.id > static_cast<int>(sounds_.size())) return;
    played_.push_back({sounds_[sound.id - 1].path, 0, clock_.millis(), 0, true});
}
void RecordingAudio::update(int64_t) {}
void RecordingAudio::finish(int, bool) {}

std::vector<std::string> RecordingAudio::playedFiles() const {
    std::vector<std::string> out;
    for (const Played& p : played_) out.push_back(p.path.string());
    return out;
}

int64_t RecordingAudio::lengthMs(SoundHandle sound) const {
    if (!sound || sound.id > static_cast<int>(sounds_.size())) return 0;
    return sounds_[sound.id - 1].lengthMs;
}

}  // namespace engine
