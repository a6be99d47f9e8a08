// A character's hit and impact sounds: the character's and the struck
// material's classes pick a base id from the image's table, a random variant
// and a random pitch are drawn (exactly two draws: lockstep peers count
// them), and the sound plays at the character's position.
#include "guest/sound/interface_globals.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kBaseIds = 0x17B0C8, kBaseIdBytes = 12;  // three u32 ids by character class
constexpr uint32_t kPitchLow = 0x17B0C0, kPitchHigh = 0x17B0C4;
constexpr uint32_t kStoneShift = 0x1706A4, kMetalScale = 0x1742B4;  // pitch adjustments of classes 3 and 5
constexpr uint32_t kHitVolume = 0x1B1300;
constexpr uint32_t kFailed = 0xFFFFFFFFu;
constexpr float kDefaultRadius = -1.0f;  // a negative radius takes the engine's default

struct Classes {
    uint32_t character, material;
    bool ok;
};

// The lock and both class lookups; false when the routine has answered.
bool classes(uint32_t code, uint32_t material, uint32_t ra, Classes& out) {
    if (rd8(kSoundLock)) {
        vavodo_set_al(rd8(kSoundLock));
        return false;
    }
    g_eax = code;
    vavodo_call(sub_000C2ED0, ra);
    out.character = g_eax;
    if (out.character == kFailed) return false;
    g_eax = material;
    vavodo_call(sub_000C2FA0, ra + 1);
    out.material = g_eax;
    if (out.material == kFailed) {
        g_eax = kFailed;
        return false;
    }
    return true;
}

double draw(uint32_t ra) {
    vavodo_call(sub_000F8980, ra);
    return vavodo_fpop();
}

// 0 or 1: the draw doubled and truncated by the runtime.
uint32_t pick_of_two(uint32_t ra) {
    vavodo_fpush(draw(ra) * 2.0);
    vavodo_call(sub_000FF7BC, ra + 1);
    return g_eax;
}

float pitch_between(double low, double high, uint32_t ra) {
    return vavodo_f32(low + (high - low) * draw(ra));
}

uint32_t base_id(uint32_t character, uint32_t which) {
    return rd32(kBaseIds + kBaseIdBytes * character + 4 * which);
}

// The positional play (id, volume, pitch, x, y, z, w, radius, 0, 0, 0, 0).
void play(uint32_t id, float volume, float pitch, uint32_t position_arg, uint32_t ra) {
    vavodo_call_cdecl(sub_000ED2F0, ra,
                      {id, vavodo_bits(volume), vavodo_bits(pitch), vavodo_arg(position_arg),
                       vavodo_arg(position_arg + 1), vavodo_arg(position_arg + 2), vavodo_arg(position_arg + 3),
                       vavodo_bits(kDefaultRadius), 0, 0, 0, 0});
}

}  // namespace

// Strike (code, material, kind, a4, x, y, z, w): eax = the handle, -1 when a
// class is unknown, the lock byte in al when locked. A kind other than 2 or
// 3 adds no offset.
void sub_000C3C40() {
    Classes c{};
    if (!classes(vavodo_arg(0), vavodo_arg(1), 0x000C3C41, c)) return vavodo_ret();
    const uint32_t kind = vavodo_arg(2);
    const uint32_t offset = kind == 2 ? 4 : 0;
    const uint32_t variant = pick_of_two(0x000C3C43);
    double low = rdf(kPitchLow), high = rdf(kPitchHigh);
    if (c.material == 3) {
        low -= static_cast<double>(rdf(kStoneShift));
        high -= static_cast<double>(rdf(kStoneShift));
    } else if (c.material == 5) {
        low *= static_cast<double>(rdf(kMetalScale));
        high *= static_cast<double>(rdf(kMetalScale));
    }
    const float pitch = pitch_between(low, high, 0x000C3C45);
    play(base_id(c.character, 0) + 10 * c.material + offset + variant, rdf(kHitVolume), pitch, 4, 0x000C3C46);
    vavodo_ret();
}

// Impact (code, material, x, y, z, w).
void sub_000C3D80() {
    Classes c{};
    if (!classes(vavodo_arg(0), vavodo_arg(1), 0x000C3D81, c)) return vavodo_ret();
    const uint32_t variant = pick_of_two(0x000C3D83);
    const float pitch = pitch_between(rdf(kPitchLow), rdf(kPitchHigh), 0x000C3D85);
    play(base_id(c.character, 1) + 2 * c.material + variant, rdf(kHitVolume), pitch, 2, 0x000C3D86);
    vavodo_ret();
}

// Impact of the second kind (code, material, x, y, z, w): the first draw is
// spent unused; material class 8 plays the id three further on.
void sub_000C3E50() {
    Classes c{};
    if (!classes(vavodo_arg(0), vavodo_arg(1), 0x000C3E51, c)) return vavodo_ret();
    draw(0x000C3E53);
    const float pitch = pitch_between(rdf(kPitchLow), rdf(kPitchHigh), 0x000C3E54);
    play(base_id(c.character, 2) + (c.material == 8 ? 3 : 0), 1.0f, pitch, 2, 0x000C3E55);
    vavodo_ret();
}
