/*
 * Decodes 8-bit, non-interlaced PNGs into RGBA, four bytes per pixel, or reads just the size from
 * the header. readPng works in stages: it walks the chunks, joins the IDAT pieces, inflates them
 * as one zlib stream, undoes the scanline filters row by row and expands each pixel. During
 * inflation one BitReader holds the position in the stream and is passed by reference through the
 * Huffman decoding, so the order of the reads has to follow the format exactly. Helpers report
 * failure as false, and readPng turns that into a text in result.error.
 */
#include "png_reader.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

// A small self-contained PNG reader for the asset tests: zlib inflate (stored, fixed and
// dynamic Huffman blocks) and the five scanline filters. Enough to check what rsvg-convert
// wrote without linking an image library into the test.

namespace assets_test {
namespace {

// Each byte is widened before the shift, as a promoted int could not hold 0x89 << 24. The bytes 00
// 00 01 40 give 320.
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

constexpr std::array<uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

bool readFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Bit reader over a deflate stream, least significant bit first.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The first bit read becomes the lowest of out: from byte 0x4d, bits(1) gives 1 and bits(2)
    // then gives 2. A count of 0 reads nothing and yields 0, which the codes without extra bits
    // depend on.
    bool bits(int count, uint32_t& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= size_) {
                return false;
            }
            uint32_t bit = (data_[pos_] >> bit_) & 1u;
            out |= bit << i;
            if (++bit_ == 8) {
                bit_ = 0;
                ++pos_;
            }
        }
        return true;
    }
    void alignToByte() {
        if (bit_ != 0) {
            bit_ = 0;
            ++pos_;
        }
    }
    // Copies from the current byte and ignores bit_, so alignToByte() has to come first. The data
    // is appended to what out already holds.
    bool bytes(size_t count, std::vector<uint8_t>& out) {
        if (pos_ + count > size_) {
            return false;
        }
        out.insert(out.end(), data_ + pos_, data_ + pos_ + count);
        pos_ += count;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    int bit_ = 0;
};

// Canonical Huffman code: number of codes per length and the symbols in code order.
struct Huffman {
    std::array<uint16_t, 16> counts{};
    std::vector<uint16_t> symbols;

    // Sorts the symbols by code length and, within a length, by value. Lengths {2, 1, 3, 3} give
    // one code of length 1, one of 2 and two of 3, so symbols becomes {1, 0, 2, 3}. Lengths must
    // stay below 16; 0 marks an unused symbol.
    bool build(const uint8_t* lengths, size_t n) {
        counts.fill(0);
        for (size_t i = 0; i < n; ++i) {
            ++counts[lengths[i]];
        }
        // Unused symbols have no place in the table; counting them would shift the offsets.
        counts[0] = 0;
        std::array<uint16_t, 16> offsets{};
        for (int len = 1; len < 16; ++len) {
            offsets[len] = static_cast<uint16_t>(offsets[len - 1] + counts[len - 1]);
        }
        symbols.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            if (lengths[i] != 0) {
                symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
            }
        }
        return true;
    }

    // Takes one bit at a time, since Huffman codes arrive highest bit first. first is the lowest
    // code of the current length and index the position of its symbol. With lengths {2, 1, 3, 3},
    // the bits 1, 1, 0 match nothing at lengths 1 and 2; at length 3 code and first are both 6 and
    // index is 2, giving symbol 2.
    bool decode(BitReader& in, uint16_t& symbol) const {
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len < 16; ++len) {
            uint32_t bit = 0;
            if (!in.bits(1, bit)) {
                return false;
            }
            code |= static_cast<int>(bit);
            int count = counts[len];
            if (code - count < first) {
                symbol = symbols[static_cast<size_t>(index + (code - first))];
                return true;
            }
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return false;
    }
};

// Indexed by symbol minus 257. Symbol 266 has index 9: base 13 plus one extra bit, so a length of
// 13 or 14.
constexpr std::array<uint16_t, 29> kLengthBase{3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistBase{1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                             193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097,
                                             6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Decodes up to the end-of-block symbol 256. out holds the output of earlier blocks too, and a
// copy may reach back into it.
bool inflateBlock(BitReader& in, const Huffman& lit, const Huffman& dist, std::vector<uint8_t>& out) {
    for (;;) {
        uint16_t sym = 0;
        if (!lit.decode(in, sym)) {
            return false;
        }
        if (sym < 256) {
            out.push_back(static_cast<uint8_t>(sym));
        } else if (sym == 256) {
            return true;
        } else {
            sym = static_cast<uint16_t>(sym - 257);
            // The fixed code can also produce 286 and 287, which have no table entry.
            if (sym >= 29) {
                return false;
            }
            uint32_t extra = 0;
            if (!in.bits(kLengthExtra[sym], extra)) {
                return false;
            }
            size_t length = kLengthBase[sym] + extra;
            uint16_t dsym = 0;
            // length is already computed, so extra can be reused. The check on dsym must precede
            // the lookup in kDistExtra.
            if (!dist.decode(in, dsym) || dsym >= 30 || !in.bits(kDistExtra[dsym], extra)) {
                return false;
            }
            size_t distance = kDistBase[dsym] + extra;
            if (distance > out.size()) {
                return false;
            }
            size_t from = out.size() - distance;
            // Byte by byte, because source and target may overlap: distance 1 and length 5 repeat
            // the last byte five times.
            for (size_t i = 0; i < length; ++i) {
                out.push_back(out[from + i]);
            }
        }
    }
}

bool inflateZlib(const std::vector<uint8_t>& z, std::vector<uint8_t>& out) {
    // Requires method 8 (deflate), a two-byte header divisible by 31 and no preset dictionary.
    // 0x789c passes: 30876 is 31 * 996.
    if (z.size() < 2 || (z[0] & 0x0f) != 8 || ((z[0] << 8) | z[1]) % 31 != 0 || (z[1] & 0x20) != 0) {
        return false;
    }
    BitReader in(z.data() + 2, z.size() - 2);
    uint32_t last = 0;
    do {
        uint32_t type = 0;
        if (!in.bits(1, last) || !in.bits(2, type)) {
            return false;
        }
        if (type == 0) {
            in.alignToByte();
            std::vector<uint8_t> header;
            if (!in.bytes(4, header)) {
                return false;
            }
            uint32_t len = header[0] | (uint32_t{header[1]} << 8);
            uint32_t nlen = header[2] | (uint32_t{header[3]} << 8);
            if ((len ^ 0xffffu) != nlen || !in.bytes(len, out)) {
                return false;
            }
        } else if (type == 1) {
            std::array<uint8_t, 288> litLengths{};
            for (size_t i = 0; i < 288; ++i) {
                litLengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
            }
            std::array<uint8_t, 30> distLengths{};
            distLengths.fill(5);
            Huffman lit, dist;
            lit.build(litLengths.data(), litLengths.size());
            dist.build(distLengths.data(), distLengths.size());
            if (!inflateBlock(in, lit, dist, out)) {
                return false;
            }
        } else if (type == 2) {
            uint32_t hlit = 0, hdist = 0, hclen = 0;
            if (!in.bits(5, hlit) || !in.bits(5, hdist) || !in.bits(4, hclen)) {
                return false;
            }
            hlit += 257;
            hdist += 1;
            hclen += 4;
            // Lengths are sent in this order, and those beyond hclen stay 0, meaning unused.
            constexpr std::array<uint8_t, 19> order{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
            std::array<uint8_t, 19> codeLengths{};
            for (uint32_t i = 0; i < hclen; ++i) {
                uint32_t v = 0;
                if (!in.bits(3, v)) {
                    return false;
                }
                codeLengths[order[i]] = static_cast<uint8_t>(v);
            }
            Huffman lengthCode;
            lengthCode.build(codeLengths.data(), codeLengths.size());
            std::vector<uint8_t> lengths;
            // Literal and distance lengths form one run, so a repeat may cross from the first
            // table into the second.
            while (lengths.size() < hlit + hdist) {
                uint16_t sym = 0;
                if (!lengthCode.decode(in, sym)) {
                    return false;
                }
                uint32_t repeat = 0;
                uint8_t value = 0;
                if (sym < 16) {
                    lengths.push_back(static_cast<uint8_t>(sym));
                    continue;
                } else if (sym == 16) {
                    // Symbol 16 repeats the previous length 3 to 6 times, so there has to be one.
                    if (lengths.empty() || !in.bits(2, repeat)) {
                        return false;
                    }
                    value = lengths.back();
                    repeat += 3;
                } else if (sym == 17) {
                    if (!in.bits(3, repeat)) {
                        return false;
                    }
                    repeat += 3;
                } else {
                    if (!in.bits(7, repeat)) {
                        return false;
                    }
                    repeat += 11;
                }
                lengths.insert(lengths.end(), repeat, value);
            }
            if (lengths.size() != hlit + hdist) {
                return false;
            }
            Huffman lit, dist;
            lit.build(lengths.data(), hlit);
            dist.build(lengths.data() + hlit, hdist);
            if (!inflateBlock(in, lit, dist, out)) {
                return false;
            }
        } else {
            return false;
        }
    } while (last == 0);
    return true;
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b; encoder and decoder must
// agree on that order. For a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b
// wins.
uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<uint8_t>(a);
    }
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

}  // namespace

// Needs just the first 24 bytes: signature, chunk length, "IHDR", width and height. Both outputs
// stay untouched on failure.
bool readPngSize(const std::filesystem::path& file, uint32_t& width, uint32_t& height) {
    std::ifstream in(file, std::ios::binary);
    std::array<uint8_t, 24> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) {
        return false;
    }
    if (std::memcmp(head.data(), kSignature.data(), kSignature.size()) != 0 || std::memcmp(head.data() + 12, "IHDR", 4) != 0) {
        return false;
    }
    width = be32(head.data() + 16);
    height = be32(head.data() + 20);
    return true;
}

PngResult readPng(const std::filesystem::path& file) {
    PngResult result;
    std::vector<uint8_t> bytes;
    if (!readFile(file, bytes)) {
        result.error = file.string() + ": cannot be read";
        return result;
    }
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) != 0) {
        result.error = file.string() + ": not a PNG";
        return result;
    }
    uint32_t width = 0, height = 0;
    uint8_t depth = 0, colour = 0, interlace = 0;
    std::vector<uint8_t> idat, palette, paletteAlpha;
    size_t pos = 8;
    bool sawEnd = false;
    while (pos + 12 <= bytes.size()) {
        uint32_t length = be32(&bytes[pos]);
        // The loop condition keeps this subtraction from wrapping. The 12 bytes are the chunk's
        // length, type and CRC.
        if (length > bytes.size() - pos - 12) {
            result.error = file.string() + ": truncated chunk";
            return result;
        }
        const char* type = reinterpret_cast<const char*>(&bytes[pos + 4]);
        const uint8_t* data = &bytes[pos + 8];
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            width = be32(data);
            height = be32(data + 4);
            depth = data[8];
            colour = data[9];
            interlace = data[12];
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            palette.assign(data, data + length);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            paletteAlpha.assign(data, data + length);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The stream may be split between IDAT chunks at any byte, so the pieces are joined
            // before inflating.
            idat.insert(idat.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            sawEnd = true;
            break;
        }
        pos += 12 + length;
    }
    if (!sawEnd || width == 0 || height == 0) {
        result.error = file.string() + ": missing IHDR or IEND";
        return result;
    }
    int channels = colour == 0 ? 1 : colour == 2 ? 3 : colour == 3 ? 1 : colour == 4 ? 2 : colour == 6 ? 4 : 0;
    if (depth != 8 || channels == 0 || interlace != 0) {
        result.error = file.string() + ": unsupported PNG format (depth " + std::to_string(depth) + ", colour type " +
                       std::to_string(colour) + ", interlace " + std::to_string(interlace) + ")";
        return result;
    }
    std::vector<uint8_t> raw;
    if (!inflateZlib(idat, raw)) {
        result.error = file.string() + ": corrupt image data";
        return result;
    }
    size_t stride = static_cast<size_t>(width) * static_cast<size_t>(channels);
    // Each row carries one filter byte ahead of its stride bytes: 320 x 220 in RGBA needs (1280 +
    // 1) * 220 = 281820.
    if (raw.size() < (stride + 1) * height) {
        result.error = file.string() + ": image data too short";
        return result;
    }
    std::vector<uint8_t> prev(stride, 0), line(stride);
    PngImage& img = result.image;
    img.width = width;
    img.height = height;
    img.rgba.resize(static_cast<size_t>(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = &raw[y * (stride + 1)];
        uint8_t filter = src[0];
        for (size_t i = 0; i < stride; ++i) {
            // a, b and c are the same channel to the left, above and above left, taken from bytes
            // already restored; beyond the left edge a and c count as 0.
            int a = i >= static_cast<size_t>(channels) ? line[i - static_cast<size_t>(channels)] : 0;
            int b = prev[i];
            int c = i >= static_cast<size_t>(channels) ? prev[i - static_cast<size_t>(channels)] : 0;
            int x = src[1 + i];
            switch (filter) {
            case 0: break;
            case 1: x += a; break;
            case 2: x += b; break;
            case 3: x += (a + b) / 2; break;
            case 4: x += paeth(a, b, c); break;
            default:
                // img is already sized and may be partly filled at this point, so callers must
                // look at error before using the image.
                result.error = file.string() + ": bad scanline filter " + std::to_string(filter);
                return result;
            }
            // The cast wraps modulo 256, as the filters require: 200 + 100 is stored as 44.
            line[i] = static_cast<uint8_t>(x);
        }
        for (uint32_t px = 0; px < width; ++px) {
            uint8_t* out = &img.rgba[(static_cast<size_t>(y) * width + px) * 4];
            const uint8_t* in = &line[static_cast<size_t>(px) * static_cast<size_t>(channels)];
            switch (colour) {
            case 0: out[0] = out[1] = out[2] = in[0]; out[3] = 255; break;
            case 4: out[0] = out[1] = out[2] = in[0]; out[3] = in[1]; break;
            case 2: out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = 255; break;
            case 6: std::memcpy(out, in, 4); break;
            case 3: {
                size_t k = in[0];
                // Entry k takes three bytes: index 5 needs bytes 15 to 17.
                if (k * 3 + 2 >= palette.size()) {
                    result.error = file.string() + ": palette index out of range";
                    return result;
                }
                out[0] = palette[k * 3];
                out[1] = palette[k * 3 + 1];
                out[2] = palette[k * 3 + 2];
                // The alpha list may be shorter than the palette; the remaining entries are
                // opaque.
                out[3] = k < paletteAlpha.size() ? paletteAlpha[k] : 255;
                break;
            }
            default: break;
            }
        }
        // The finished row becomes the one above. line then holds older data, which does not
        // matter, as each byte is written before a reads it.
        prev.swap(line);
    }
    return result;
}

}  // namespace assets_test
