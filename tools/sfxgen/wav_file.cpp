/*
 * Carries sound between double samples, 16-bit PCM, WAV files and MP3. A buffer goes through
 * quantise and writeWav to disk, encodeMp3 and decodeMp3 turn that file into MP3 and back, and
 * readWav with toBuffer returns the result for measuring. Both MP3 steps go through run, which
 * starts the encoder and waits, so their output file is complete when they return true. The
 * functions share no state beyond the files and the process environment, and report failure by
 * return value.
 */
#include "tools/sfxgen/wav_file.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

// POSIX leaves this declaration to the program; the child processes inherit our environment
// through it.
extern char** environ;

namespace sfxgen {
namespace {

// WAV fields are little-endian whatever the host is: 0x1234 is appended as 34 12.
void put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
// The step through unsigned char stops bytes from 0x80 up being sign-extended into the higher
// bits. The caller must make sure that at + 1 is inside the string.
uint32_t get16(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8;
}
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | get16(s, at + 2) << 16; }

}  // namespace

// Scaling by 32767 both here and in toBuffer makes the round trip exact for every value this
// returns. 0.5 becomes 16384, and 1.2 would be 39320 but is held at 32767; -32768 is never
// produced.
std::vector<int16_t> quantise(const Buffer& buf) {
    std::vector<int16_t> pcm(buf.size());
    for (size_t i = 0; i < buf.size(); ++i) {
        const double v = std::clamp(std::round(buf[i] * 32767.0), -32767.0, 32767.0);
        pcm[i] = static_cast<int16_t>(v);
    }
    return pcm;
}

Buffer toBuffer(const std::vector<int16_t>& pcm) {
    Buffer buf(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) buf[i] = pcm[i] / 32767.0;
    return buf;
}

bool writeWav(const std::filesystem::path& path, const std::vector<int16_t>& pcm) {
    const uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 3 samples give 6 data bytes, 42 here and a
    // file of 50.
    put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, dataBytes);
    for (int16_t s : pcm) put16(out, static_cast<uint16_t>(s));
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

std::optional<std::vector<int16_t>> readWav(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (s.size() < 12 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    bool pcm16Mono = false;
    // Walks the chunks in file order, so unknown ones are skipped, but "fmt " has to come before
    // "data".
    for (size_t at = 12; at + 8 <= s.size();) {
        const std::string id = s.substr(at, 4);
        const size_t size = get32(s, at + 4);
        const size_t body = at + 8;
        // Checked before the body is touched, so the reads below stay inside the string.
        if (body + size > s.size()) return std::nullopt;
        if (id == "fmt " && size >= 16) {
            pcm16Mono = get16(s, body) == 1 && get16(s, body + 2) == 1 && get16(s, body + 14) == 16;
        } else if (id == "data") {
            if (!pcm16Mono) return std::nullopt;
            std::vector<int16_t> out(size / 2);
            for (size_t i = 0; i < out.size(); ++i) {
                out[i] = static_cast<int16_t>(static_cast<uint16_t>(get16(s, body + 2 * i)));
            }
            return out;
        }
        // Chunks are padded to an even length: a 5-byte body at 20 puts the next header at 26.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

bool run(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> storage;
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once storage is full, since growing it could move the strings.
    for (std::string& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool encodeMp3(const std::string& lame, const std::filesystem::path& wav,
               const std::filesystem::path& mp3) {
    // The rate is given because lame may otherwise choose a lower one to suit the bitrate; it has
    // to agree with kRate.
    return run(lame, {"--silent", "--noreplaygain", "-m", "m", "-b", "64", "--resample", "22.05",
                      "-q", "2", wav.string(), mp3.string()});
}

bool decodeMp3(const std::string& lame, const std::filesystem::path& mp3,
               const std::filesystem::path& wav) {
    return run(lame, {"--silent", "--decode", mp3.string(), wav.string()});
}

std::string lameVersion(const std::string& lame) {
    // popen would need a shell; a pipe and posix_spawn keep the argument vector.
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = lame, flag = "--version";
    std::array<char*, 3> argv{program.data(), flag.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, lame.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never see end of file.
    close(fds[1]);
    std::string text;
    if (rc == 0) {
        char chunk[256];
        ssize_t got = 0;
        while ((got = read(fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
        // Waiting comes after the pipe is drained, so a child with much to print cannot block on a
        // full pipe.
        int status = 0;
        waitpid(pid, &status, 0);
    }
    close(fds[0]);
    // Without a newline find gives npos and the whole text is returned; a failed start gives an
    // empty string.
    return text.substr(0, text.find('\n'));
}

}  // namespace sfxgen
