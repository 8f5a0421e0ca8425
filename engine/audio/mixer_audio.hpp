#pragma once
// The audio of a normal run: SDL_mixer at 22050 Hz with 32 channels.

#include "engine/audio/audio.hpp"

#include <memory>
#include <string>

namespace engine {

class MixerAudio final : public Audio {
public:
    /// Opens the audio device (SDL's audio subsystem is initialised here when needed). Answers
    /// nothing, with one log line, when there is no usable device; only one MixerAudio may be
    /// open at a time.
    static std::unique_ptr<MixerAudio> open();
    ~MixerAudio() override;

    SoundHandle load(const std::filesystem::path& path) override;
    int play(SoundHandle sound, PlayOptions options = {}) override;
    void stop(int channel = 0) override;
    void reserveChannels(int n) override;
    bool isChannelActive(int channel) const override;
    void setVolume(float volume, int channel = 0) override;
    int64_t lengthMs(SoundHandle sound) const override;
    void playEventSound(SoundHandle sound) override;
    void update(int64_t nowMs) override;
    void setPaused(bool paused) override;

    /// The device's output as opened: frequency in Hz and channel count (1 mono, 2 stereo).
    int frequency() const { return frequency_; }
    int outputChannels() const { return outputChannels_; }

    struct Impl;

protected:
    void mutedChanged() override;

private:
    MixerAudio() = default;
    std::unique_ptr<Impl> impl_;
    int frequency_ = 0, outputChannels_ = 0;
};

}  // namespace engine
