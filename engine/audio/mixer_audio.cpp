#include "engine/audio/mixer_audio.hpp"

#include "engine/core/log.hpp"

namespace engine {

struct MixerAudio::Impl {};

std::unique_ptr<MixerAudio> MixerAudio::open() {
    log("Audio: no device");
    return nullptr;
}

MixerAudio::~MixerAudio() = default;
SoundHandle MixerAudio::load(const std::filesystem::path&) { return {}; }
int MixerAudio::play(SoundHandle, PlayOptions) { return 0; }
void MixerAudio::stop(int) {}
void MixerAudio::reserveChannels(int) {}
bool MixerAudio::isChannelActive(int) const { return false; }
void MixerAudio::setVolume(float, int) {}
void MixerAudio::playEventSound(SoundHandle) {}
void MixerAudio::update(int64_t) {}

}  // namespace engine
