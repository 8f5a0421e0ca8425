/*
 * Turns each drawing call into two things at once: bytes folded into the running hash_ and a Call
 * appended to calls_. Both happen in call order, so the same calls in another order give another
 * hash sequence. Whatever can alter the output has to pass through a mix() overload as well as
 * into the Call.
 */
#include "engine/display/draw_list.hpp"

#include <cstring>

namespace engine {

// Size and view go in first, so equal calls for another output start from another hash state.
DrawList::DrawList(int width, int height, const Affine& view) : width_(width), height_(height) {
    setView(view);
    mix(static_cast<uint64_t>(width));
    mix(static_cast<uint64_t>(height));
    mix(view);
}

// Takes all eight bytes, lowest first by shifting, so the result does not depend on the machine's
// byte order.
void DrawList::mix(uint64_t v) {
    // FNV-1a over the value's bytes.
    for (int i = 0; i < 8; ++i) {
        hash_ ^= (v >> (i * 8)) & 0xFF;
        hash_ *= 0x100000001b3ull;
    }
}

void DrawList::mix(double v) {
    uint64_t bits = 0;
    // Hashes the exact bit pattern: 0.0 and -0.0 count as different values.
    std::memcpy(&bits, &v, sizeof bits);
    mix(bits);
}

void DrawList::mix(const Affine& m) {
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) mix(v);
}

void DrawList::mix(Color c) {
    // With channels of 0 to 255, r=255, g=128, b=0, a=255 packs to 0xFF0080FF.
    mix(static_cast<uint64_t>(c.r) | static_cast<uint64_t>(c.g) << 8 | static_cast<uint64_t>(c.b) << 16 |
        static_cast<uint64_t>(c.a) << 24);
}

void DrawList::mixClip() {
    const PixelBox b = clipBox();
    // Narrowing to 16 bits first keeps a negative edge inside its field: -1 becomes 0xFFFF instead
    // of setting the higher fields too.
    mix(static_cast<uint64_t>(static_cast<uint16_t>(b.x0)) | static_cast<uint64_t>(static_cast<uint16_t>(b.y0)) << 16 |
        static_cast<uint64_t>(static_cast<uint16_t>(b.x1)) << 32 |
        static_cast<uint64_t>(static_cast<uint16_t>(b.y1)) << 48);
}

void DrawList::clear(Color c) {
    // 1, 2 and 3 mark the kind of call. The type is spelled out because a plain int would be
    // ambiguous between the uint64_t and double overloads.
    mix(uint64_t{1});
    mix(c);
    // A clear covers the whole output, so the clip in force is not mixed in.
    calls_.push_back(Call{.kind = Call::Kind::clear, .clip = {0, 0, width_, height_}, .style = {.tint = c}});
}

void DrawList::drawBitmap(const Bitmap& bitmap, const SourceRect& src, const Affine& world, double w, double h,
                                const DrawStyle& style) {
    mix(uint64_t{2});
    mixClip();
    // Versions are unique among all bitmaps: the same version is the same pixels.
    mix(bitmap.version());
    mix(static_cast<uint64_t>(static_cast<uint32_t>(src.x)) | static_cast<uint64_t>(static_cast<uint32_t>(src.y)) << 32);
    mix(static_cast<uint64_t>(static_cast<uint32_t>(src.w)) | static_cast<uint64_t>(static_cast<uint32_t>(src.h)) << 32);
    mix(world);
    mix(w);
    mix(h);
    mix(style.alpha);
    mix(style.tint);
    // Bit 0 is left for smooth: a blend value of 2 with smooth on gives 5.
    mix(static_cast<uint64_t>(style.blend) << 1 | (style.smooth ? 1 : 0));
    calls_.push_back(Call{.kind = Call::Kind::bitmap,
                          .clip = clipBox(),
                          .bitmap = &bitmap,
                          .src = src,
                          .world = world,
                          .w = w,
                          .h = h,
                          .style = style});
}

void DrawList::fillRect(const Affine& world, double w, double h, Color color, double alpha) {
    mix(uint64_t{3});
    mixClip();
    mix(world);
    mix(w);
    mix(h);
    mix(color);
    mix(alpha);
    calls_.push_back(Call{.kind = Call::Kind::fill,
                          .clip = clipBox(),
                          .world = world,
                          .w = w,
                          .h = h,
                          .style = {.alpha = alpha, .tint = color}});
}

}  // namespace engine
