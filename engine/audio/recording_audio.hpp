#pragma once
// Audio for tests and headless runs: plays nothing, records what would have played, when and
// on which channel, and ends each sound after its real length on the platform's clock.

#include "engine/audio/audio.hpp"
#include "engine/core/clock.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class RecordingAudio final : public Audio {
public:
    struct Played {
        std::filesystem::path path;
        int channel = 0;  // 0 for an event sound
        int64_t atMs = 0;
        int loops = 0;
        bool eventSound = false;
    };
    struct Stopped {
        int channel = 0;  // 0 when every channel was stopped
        int64_t atMs = 0;
    };

    /// Times come from `clock`, which must outlive this object.
    explicit RecordingAudio(const Clock& clock);
    ~RecordingAudio() override;

    SoundHandle load(const std::filesystem::path& path) override;
    int play(SoundHandle sound, PlayOptions options = {}) override;
    void stop(int channel = 0) override;
    void reserveChannels(int n) override;
    bool isChannelActive(int channel) const override;
    void setVolume(float volume, int channel = 0) override;
    int64_t lengthMs(SoundHandle sound) const override;
    void playEventSound(SoundHandle sound) override;
    void update(int64_t nowMs) override;

    /// Everything played, in order.
    const std::vector<Played>& played() const { return played_; }
    /// Every stop() call, in order.
    const std::vector<Stopped>& stopped() const { return stopped_; }
    /// The paths of played(), in order (for compact assertions).
    std::vector<std::string> playedFiles() const;
    int reservedChannels() const { return reserved_; }
    void clear() {
        played_.clear();
        stopped_.clear();
    }

private:
    struct Sound {
        std::filesystem::path path;
        int64_t lengthMs = 0;
    };
    struct Voice {
        int sound = 0;
        int64_t endMs = 0;  // -1 while looping forever
        std::function<void(int, bool)> onComplete;
        bool active = false;
    };
    void finish(int channel, bool completed);

    const Clock& clock_;
    std::vector<Sound> sounds_;
    Voice voices_[kChannels + 1];
    std::vector<std::function<void()>> pending_;
    std::vector<Played> played_;
    std::vector<Stopped> stopped_;
    int reserved_ = 0;
};

}  // namespace engine
