#include "engine/audio/mixer_audio.hpp"

#include "engine/core/log.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

namespace engine {
namespace {

// SDL_mixer reports finished channels through a plain function pointer, from its mixing
// thread (or from inside Mix_HaltChannel on ours), with no user data. The one open mixer's
// queue is therefore reachable from here; SDL_mixer itself allows only one open device.
std::mutex gFinishedMutex;
std::vector<int>* gFinished = nullptr;

void onChannelFinished(int channel) {
    std::lock_guard lock(gFinishedMutex);
    if (gFinished) gFinished->push_back(channel);
}

}  // namespace

struct MixerAudio::Impl {
    std::vector<Mix_Chunk*> chunks;
    std::vector<int> finished;  // SDL channels, guarded by gFinishedMutex
    struct Voice {
        std::function<void(int, bool)> onComplete;
        bool stopped = false;
    };
    // Per SDL channel, the sounds started there whose end has not been delivered yet, oldest
    // first. SDL reports every end (natural, halted or replaced) once, in order.
    std::deque<Voice> voices[kChannels];

    Mix_Chunk* chunk(SoundHandle s) const {
        return s && s.id <= static_cast<int>(chunks.size()) ? chunks[static_cast<size_t>(s.id - 1)] : nullptr;
    }
    void markStopped(int sdlChannel) {
        if (Mix_Playing(sdlChannel) && !voices[sdlChannel].empty()) voices[sdlChannel].back().stopped = true;
    }
};

std::unique_ptr<MixerAudio> MixerAudio::open() {
    {
        std::lock_guard lock(gFinishedMutex);
        if (gFinished) {
            log("Audio: the mixer is already open");
            return nullptr;
        }
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log(std::string("Audio: no audio device: ") + SDL_GetError());
        return nullptr;
    }
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) log(std::string("Audio: no MP3 decoder: ") + Mix_GetError());
    // Mono or stereo, whichever the device prefers; the rate is ours and SDL converts.
    if (Mix_OpenAudioDevice(kSampleRate, AUDIO_S16SYS, 2, 1024, nullptr, SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        log(std::string("Audio: cannot open the audio device: ") + Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<MixerAudio> audio(new MixerAudio());
    audio->impl_ = std::make_unique<Impl>();
    Uint16 format = 0;
    Mix_QuerySpec(&audio->frequency_, &format, &audio->outputChannels_);
    Mix_AllocateChannels(kChannels);
    Mix_ReserveChannels(0);
    {
        std::lock_guard lock(gFinishedMutex);
        gFinished = &audio->impl_->finished;
    }
    Mix_ChannelFinished(&onChannelFinished);
    return audio;
}

MixerAudio::~MixerAudio() {
    Mix_ChannelFinished(nullptr);
    Mix_HaltChannel(-1);
    {
        std::lock_guard lock(gFinishedMutex);
        gFinished = nullptr;
    }
    for (Mix_Chunk* c : impl_->chunks) Mix_FreeChunk(c);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SoundHandle MixerAudio::load(const std::filesystem::path& path) {
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) {
        log("Audio: cannot load sound " + path.string() + ": " + Mix_GetError());
        return {};
    }
    impl_->chunks.push_back(chunk);
    return SoundHandle{static_cast<int>(impl_->chunks.size())};
}

int MixerAudio::play(SoundHandle sound, PlayOptions options) {
    Mix_Chunk* chunk = impl_->chunk(sound);
    if (!chunk || options.channel < 0 || options.channel > kChannels) return 0;
    int wanted = options.channel - 1;  // -1: the first free unreserved channel
    if (wanted >= 0) impl_->markStopped(wanted);
    int channel = Mix_PlayChannel(wanted, chunk, options.loops < 0 ? -1 : options.loops);
    if (channel < 0) return 0;
    impl_->voices[channel].push_back({std::move(options.onComplete), false});
    return channel + 1;
}

void MixerAudio::stop(int channel) {
    if (channel < 0 || channel > kChannels) return;
    for (int c = 0; c < kChannels; ++c)
        if (channel == 0 || c == channel - 1) impl_->markStopped(c);
    Mix_HaltChannel(channel - 1);
}

void MixerAudio::setPaused(bool paused) {
    if (paused) {
        Mix_Pause(-1);
    } else {
        Mix_Resume(-1);
    }
}

void MixerAudio::reserveChannels(int n) { Mix_ReserveChannels(n < 0 ? 0 : n > kChannels ? kChannels : n); }

bool MixerAudio::isChannelActive(int channel) const {
    return channel >= 1 && channel <= kChannels && Mix_Playing(channel - 1) != 0;
}

void MixerAudio::setVolume(float volume, int channel) {
    if (channel < 0 || channel > kChannels) return;
    float v = volume < 0 ? 0 : volume > 1 ? 1 : volume;
    Mix_Volume(channel - 1, static_cast<int>(std::lround(v * MIX_MAX_VOLUME)));
}

void MixerAudio::mutedChanged() {
    // Over every channel's own volume, which the game keeps setting as it likes.
    Mix_MasterVolume(muted() ? 0 : MIX_MAX_VOLUME);
}

void MixerAudio::playEventSound(SoundHandle sound) {
    Mix_Chunk* chunk = impl_->chunk(sound);
    if (!chunk) return;
    int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel >= 0) impl_->voices[channel].push_back({});
}

void MixerAudio::update(int64_t) {
    std::vector<int> ended;
    {
        std::lock_guard lock(gFinishedMutex);
        ended.swap(impl_->finished);
    }
    for (int channel : ended) {
        if (channel < 0 || channel >= kChannels || impl_->voices[channel].empty()) continue;
        Impl::Voice voice = std::move(impl_->voices[channel].front());
        impl_->voices[channel].pop_front();
        if (voice.onComplete) voice.onComplete(channel + 1, !voice.stopped);
    }
}

int64_t MixerAudio::lengthMs(SoundHandle sound) const {
    Mix_Chunk* chunk = impl_->chunk(sound);
    if (!chunk || frequency_ <= 0 || outputChannels_ <= 0) return 0;
    // The chunk holds 16-bit samples for every output channel at the device's rate.
    return static_cast<int64_t>(chunk->alen) * 1000 / (static_cast<int64_t>(frequency_) * outputChannels_ * 2);
}

}  // namespace engine
