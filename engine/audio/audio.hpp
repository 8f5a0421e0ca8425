#pragma once
// Sound effects. The game sees two back-ends of one service, as on the phone: a mixing
// back-end with numbered channels 1..channelCount(), some of which may be reserved (a sound
// played without a channel never takes a reserved one), and a media back-end that plays short
// event sounds. Completions are queued and delivered by update() on the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace engine {

/// A loaded sound, owned by the Audio that loaded it; stays valid for that Audio's life.
/// The default handle (id 0) is "no sound": playing it does nothing.
struct SoundHandle {
    int id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const SoundHandle&) const = default;
};

struct PlayOptions {
    /// 1..channelCount() plays on that channel, stopping what played there; 0 picks the lowest
    /// free channel that is not reserved.
    int channel = 0;
    /// Extra repetitions: 0 plays once, n plays n + 1 times, -1 repeats until stopped.
    int loops = 0;
    /// Called from update() once the sound ends: `completed` is true when it played to its
    /// end, false when it was stopped or replaced.
    std::function<void(int channel, bool completed)> onComplete;
};

class Audio {
public:
    static constexpr int kChannels = 32;
    static constexpr int kSampleRate = 22050;

    virtual ~Audio() = default;

    /// Loads a sound file (WAV or MP3) into memory. A file that is missing or cannot be
    /// decoded logs one line naming it and gives the empty handle.
    virtual SoundHandle load(const std::filesystem::path& path) = 0;
    /// Plays on the mixing back-end; answers the channel used, or 0 when the handle is empty,
    /// the channel is out of range, or no unreserved channel is free.
    virtual int play(SoundHandle sound, PlayOptions options = {}) = 0;
    /// Stops `channel`, or every channel when 0. Completions come with `completed` false.
    virtual void stop(int channel = 0) = 0;
    /// Reserves channels 1..n (0 reserves none) from automatic choice.
    virtual void reserveChannels(int n) = 0;
    /// True while a sound plays on `channel`.
    virtual bool isChannelActive(int channel) const = 0;
    /// Volume from 0 to 1 of `channel`, or of every channel when 0.
    virtual void setVolume(float volume, int channel = 0) = 0;
    /// The decoded length of a loaded sound in milliseconds (0 for the empty handle).
    virtual int64_t lengthMs(SoundHandle sound) const = 0;
    /// The media back-end: plays a short sound at once, outside the numbered channels.
    virtual void playEventSound(SoundHandle sound) = 0;
    /// Delivers completions that are due at `nowMs` (the frame's clock), in the order the
    /// sounds ended. Called once per frame by the platform.
    virtual void update(int64_t nowMs) = 0;
    /// Holds every sound where it is while the app is in the background (`paused`), or lets
    /// them go on. A back-end whose sounds end by the app's clock, which stands still then,
    /// has nothing to do.
    virtual void setPaused(bool /*paused*/) {}

    int channelCount() const { return kChannels; }

    /// Silences everything (the desktop's sound setting) or lets it be heard again. Sounds go
    /// on playing and completing unheard, so nothing the game waits for changes.
    void setMuted(bool muted) {
        muted_ = muted;
        mutedChanged();
    }
    bool muted() const { return muted_; }

protected:
    /// Back-ends that make sound follow muted() here.
    virtual void mutedChanged() {}

private:
    bool muted_ = false;
};

}  // namespace engine
