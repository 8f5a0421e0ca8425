/*
 * Checks that a sound's length in milliseconds is worked out from its bytes alone, for WAV and MP3
 * data built in memory. WAV input comes from wavBytes(), while mp3Frames() repeats a frame header
 * over zero contents. Data that gives no length must yield nullopt, which differs from the 0 of a
 * valid but empty WAV.
 */
#include "engine/audio/sound_length.hpp"

#include "wav_writer.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using audio_test::wavBytes;
using engine::soundLengthMs;

TEST(SoundLength, WavFiles) {
    struct Case {
        const char* what;
        std::string bytes;
        int64_t ms;
    };
    // The endless case states a data size of 0xFFFFFFFF, so the length has to come from the bytes
    // really present: 8820 frames at 22050 Hz give 400 ms.
    const Case cases[] = {
        {"22050 Hz mono 16-bit", wavBytes(500), 500},
        {"44100 Hz stereo 16-bit", wavBytes(250, 44100, 2), 250},
        {"11025 Hz mono 8-bit", wavBytes(1000, 11025, 1, 8), 1000},
        {"odd-sized chunk before the data", wavBytes(300, 22050, 1, 16, true), 300},
        {"data size announced as endless", wavBytes(400, 22050, 1, 16, false, 0xFFFFFFFF), 400},
        {"empty", wavBytes(0), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(soundLengthMs(c.bytes), c.ms) << c.what;
}

TEST(SoundLength, BrokenWavFilesHaveNoLength) {
    std::string wav = wavBytes(500);
    std::string noFmt = wav;
    // Offset 12 is the id of the first chunk, after "RIFF", the size and "WAVE". Renaming it
    // leaves a file without a format chunk.
    noFmt.replace(12, 4, "fmx ");
    std::string zeroRate = wav;
    // Offset 24 is the sample rate, the divisor when frames are turned into time.
    zeroRate.replace(24, 4, std::string(4, '\0'));
    for (const std::string& bytes : {wav.substr(0, 11), wav.substr(0, 30), noFmt, zeroRate, std::string("RIFF")})
        EXPECT_EQ(soundLengthMs(bytes), std::nullopt);
}

// MPEG audio frames with silent (zero) contents: only the headers matter for the length.
std::string mp3Frames(int count, unsigned char b1, unsigned char b2, size_t frameLength) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // frameLength must match what the header bytes imply, since that is where a reader looks
        // for the next header.
        std::string frame(frameLength, '\0');
        frame[0] = static_cast<char>(0xFF);
        frame[1] = static_cast<char>(b1);
        frame[2] = static_cast<char>(b2);
        frame[3] = static_cast<char>(0xC4);  // mono
        out += frame;
    }
    return out;
}

TEST(SoundLength, Mp3Files) {
    // MPEG-1 layer III, 128 kbit/s, 44100 Hz: 417-byte frames of 1152 samples.
    std::string mpeg1 = mp3Frames(100, 0xFB, 0x90, 417);
    // MPEG-2 layer III, 64 kbit/s, 22050 Hz: 208-byte frames of 576 samples.
    std::string mpeg2 = mp3Frames(50, 0xF3, 0x80, 208);
    // The tag's last size byte, 0x0A, announces the ten bytes that follow its ten-byte header.
    std::string id3v2 = std::string("ID3\x03\x00\x00\x00\x00\x00\x0A", 10) + std::string(10, 'x');
    std::string id3v1 = "TAG" + std::string(125, ' ');
    struct Case {
        const char* what;
        std::string bytes;
        int64_t ms;
    };
    // Multiplying before dividing truncates only once, giving 2612 ms and 1306 ms. The junk starts
    // with 0xFF 0xFB like a real frame, so those two bytes alone must not be taken for the first
    // one.
    const Case cases[] = {
        {"MPEG-1", mpeg1, 100 * 1152 * 1000 / 44100},
        {"MPEG-2 at 22050 Hz", mpeg2, 50 * 576 * 1000 / 22050},
        {"with ID3 tags at both ends", id3v2 + mpeg2 + id3v1, 50 * 576 * 1000 / 22050},
        {"with junk before the first frame", std::string("\xFF\xFB junk", 7) + mpeg1, 100 * 1152 * 1000 / 44100},
    };
    for (const Case& c : cases) EXPECT_EQ(soundLengthMs(c.bytes), c.ms) << c.what;
}

TEST(SoundLength, Mp3InfoHeaderGivesTheExactLength) {
    // The encoder's first frame holds the frame count and the samples it added at both ends.
    std::string frames = mp3Frames(40, 0xF3, 0x80, 208);
    std::string info = "Info";
    info += std::string("\x00\x00\x00\x01", 4);  // flags: frame count present
    info += std::string("\x00\x00\x00\x27", 4);  // 39 audio frames follow
    info += "LAME3.100";
    info += std::string(12, '\0');
    // Two 12-bit numbers share these three bytes: 0x240 is 576 and 0x064 is 100.
    info += std::string("\x24\x00\x64", 3);  // delay 576, padding 100 samples
    frames.replace(4 + 9, info.size(), info);  // after the mono MPEG-2 side information
    // The frame holding the header is not counted. 22464 samples less 676 leave 21788, or 988 ms,
    // where counting all 40 frames would give 1044.
    int64_t samples = 39 * 576 - 576 - 100;
    EXPECT_EQ(soundLengthMs(frames), samples * 1000 / 22050);
}

TEST(SoundLength, ArbitraryBytesAreSafe) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> byte(0, 255), length(0, 2000);
    const std::string seeds[] = {wavBytes(50), mp3Frames(5, 0xFB, 0x90, 417), "ID3\x04"};
    for (int i = 0; i < 2000; ++i) {
        // Each seed is cut at a random length first, then up to eight bytes are overwritten. Their
        // positions stay below 256, near the headers at the start.
        std::string bytes = seeds[i % 3].substr(0, static_cast<size_t>(length(gen)));
        for (int k = 0; k < 8 && !bytes.empty(); ++k)
            bytes[static_cast<size_t>(byte(gen)) % bytes.size()] = static_cast<char>(byte(gen));
        EXPECT_NO_FATAL_FAILURE(soundLengthMs(bytes));
    }
    EXPECT_EQ(soundLengthMs(""), std::nullopt);
    EXPECT_EQ(soundLengthMs("not a sound at all"), std::nullopt);
}

}  // namespace
