// The engine's pure helpers: decibels, the pan law and the four speaker
// attenuations, sound handles, wave formats, the name table and the volume
// factor getters and setters.
#include <cmath>

#include "guest/sound/engine_layout.h"
#include "guest/sound/levels.h"
#include "guest/sound/sound_handles.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

struct Gains {
    double fl, fr, bl, br;
};

// The pan law; `split_off` leaves front and back at ONE. Returns also the
// two values the guest stores into its argument slots.
struct PanLaw {
    Gains gains;
    float h_balance, left;
};

PanLaw pan_law(double volume, double pan, double balance, uint8_t flag) {
    const double h = static_cast<double>(rdf(kHalfPower));
    PanLaw law;
    law.h_balance = vavodo_f32(h * balance);
    const double left = std::sqrt(h - h * pan), right = std::sqrt(h + h * pan);
    law.left = vavodo_f32(left);
    double front = std::sqrt(h + static_cast<double>(law.h_balance));
    double back = std::sqrt(h - static_cast<double>(law.h_balance));
    if (flag == 0 && rd8(kNoFrontBack)) front = back = static_cast<double>(rdf(kUpperBound));
    const double l = static_cast<double>(law.left);
    law.gains = {vavodo_f32(volume * l * front), vavodo_f32(volume * right * front), vavodo_f32(volume * l * back),
                 vavodo_f32(volume * right * back)};
    return law;
}

uint32_t level_bits(int32_t level) { return static_cast<uint32_t>(level); }

}  // namespace

// Pan law (pFL, pBR, volume, pan, balance; ecx pFR, edx pBL, al flag):
// four float gains; H × balance goes into the pan slot, left into the
// balance slot.
void sub_000E95C0() {
    const uint32_t p_fl = vavodo_arg(0), p_br = vavodo_arg(1), p_fr = g_ecx, p_bl = g_edx;
    const PanLaw law = pan_law(vavodo_argf(2), vavodo_argf(3), vavodo_argf(4), static_cast<uint8_t>(g_eax));
    vavodo_set_arg(3, vavodo_bits(law.h_balance));
    vavodo_set_arg(4, vavodo_bits(law.left));
    wrf(p_fl, static_cast<float>(law.gains.fl));
    wrf(p_fr, static_cast<float>(law.gains.fr));
    wrf(p_bl, static_cast<float>(law.gains.bl));
    wrf(p_br, static_cast<float>(law.gains.br));
    vavodo_ret();
}

// Four speaker attenuations (pBL, pBR, volume, pan, balance; esi pFL, edi
// pFR, bl flag): stereo sends nothing to the back; surround behind the
// listener without a front/back split scales all four by the behind factor.
void sub_000E9870() {
    const uint32_t p_bl = vavodo_arg(0), p_br = vavodo_arg(1), p_fl = g_esi, p_fr = g_edi;
    const uint8_t flag = static_cast<uint8_t>(g_ebx);
    const float balance = vavodo_argf(4);
    const Gains g = pan_law(vavodo_argf(2), vavodo_argf(3), balance, flag).gains;
    if (rd32(kSpeakerMode) != 2) {
        wr32(p_fl, level_bits(decibels(g.fl, 0x000E9871)));
        wr32(p_fr, level_bits(decibels(g.fr, 0x000E9872)));
        wr32(p_bl, level_bits(kBelowFloor));
        wr32(p_br, level_bits(kBelowFloor));
    } else if (flag == 0 && rd8(kNoFrontBack) && balance < rdf(kLowerBound)) {
        const double k = static_cast<double>(rdf(kBehindFactor));
        const uint32_t targets[4] = {p_fl, p_fr, p_bl, p_br};
        const double gains[4] = {g.fl, g.fr, g.bl, g.br};
        for (uint32_t n = 0; n < 4; n++) {
            vavodo_call_cdecl(sub_000E9840, 0x000E9873 + n, {vavodo_bits(vavodo_f32(k * gains[n]))});
            wr32(targets[n], g_eax);
        }
    } else {
        wr32(p_fl, level_bits(decibels(g.fl, 0x000E9877)));
        wr32(p_fr, level_bits(decibels(g.fr, 0x000E9878)));
        wr32(p_bl, level_bits(decibels(g.bl, 0x000E9879)));
        wr32(p_br, level_bits(decibels(g.br, 0x000E987A)));
    }
    vavodo_ret();
}

// Decibels of a gain (x): eax.
void sub_000E9840() {
    g_eax = level_bits(decibels(vavodo_argf(0), 0x000E9841));
    vavodo_ret();
}

// Handle of channels esi and edx (63 = no second): eax, 0 when either is
// out of range; each handle made takes the next serial.
void sub_000E9AE0() {
    g_eax = make_handle(g_esi, g_edx);
    vavodo_ret();
}

// Handle test (handle): al = 1 while the handle is live.
void sub_000EA390() {
    vavodo_set_al(handle_current(vavodo_arg(0)) ? 1 : 0);
    vavodo_ret();
}

// Wave format (eax the format word's address, ecx the 20-byte record).
void sub_000E9B20() {
    const uint32_t word = rd32(g_eax), format = g_ecx;
    for (uint32_t k = 0; k < 20; k += 4) wr32(format + k, 0);
    const uint32_t channels = (word >> 1) & 7, rate = (word >> 4) & 0x7FFFFFF;
    wr16(format + 2, static_cast<uint16_t>(channels));
    wr32(format + 4, rate);
    if (word & 1) {
        const uint32_t align = channels * 36;
        wr16(format + 0, 0x0069);
        wr16(format + 12, static_cast<uint16_t>(align));
        wr16(format + 14, 4);
        wr16(format + 16, 2);
        wr16(format + 18, 64);
        wr32(format + 8, (rate >> 6) * align);
    } else {
        const uint32_t bits = (word & 0x80000000u) ? 16 : 8;
        const uint32_t align = (channels * bits) >> 3;
        wr16(format + 0, 1);
        wr16(format + 12, static_cast<uint16_t>(align));
        wr16(format + 14, static_cast<uint16_t>(bits));
        wr32(format + 8, align * rate);
    }
    vavodo_ret();
}

// Name table (entries, count, name): eax = the value of the first 68-byte
// entry whose name equals the name, else -1.
void sub_000E9550() {
    const uint32_t entries = vavodo_arg(0), name = vavodo_arg(2);
    const int32_t count = static_cast<int32_t>(vavodo_arg(1));
    g_eax = 0xFFFFFFFFu;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t entry = entries + 68 * static_cast<uint32_t>(i);
        uint32_t k = 0;
        while (k < 64 && rd8(entry + k) == rd8(name + k) && rd8(name + k) != 0) k++;
        if (k < 64 && rd8(entry + k) == rd8(name + k)) {
            g_eax = rd32(entry + 64);
            break;
        }
    }
    vavodo_ret();
}

// The effects master, stream volume and second volume factors on the x87 stack.
void sub_000EA4A0() {
    vavodo_fpush(static_cast<double>(rdf(kEffectsMaster)));
    vavodo_ret();
}

void sub_000EA4B0() {
    vavodo_fpush(static_cast<double>(rdf(kStreamVolume)));
    vavodo_ret();
}

void sub_000EA4C0() {
    vavodo_fpush(static_cast<double>(rdf(kSecondVolume)));
    vavodo_ret();
}

// Second volume pair (x, y).
void sub_000EA4D0() {
    const float x = vavodo_argf(0), y = vavodo_argf(1);
    wrf(kSecondVolume, x > rdf(kUpperBound) ? 1.0f : x < rdf(kLowerBound) ? 0.0f : x);
    if (y >= rdf(kLowerBound)) {
        wrf(kSecondVolumeB, y);
    } else {
        wrf(kClassZeroVolume, 1.0f);
    }
    vavodo_ret();
}

// Master level and its target at 1.0.
void sub_000EA370() {
    wrf(kMasterLevel, 1.0f);
    wrf(kMasterTarget, 1.0f);
    vavodo_ret();
}

namespace {

// Distance between the points at a and b on the x87 stack, as a float.
float distance(uint32_t a, uint32_t b, uint32_t ra) {
    vavodo_call_cdecl(sub_00061FB0, ra, {a, b});
    return vavodo_f32(vavodo_fpop());
}

void put_vector(uint32_t at, float x, float y, float z, float w) {
    wrf(at, x);
    wrf(at + 4, y);
    wrf(at + 8, z);
    wrf(at + 12, w);
}

double dot3(uint32_t a, uint32_t b) {
    return static_cast<double>(rdf(a)) * rdf(b) + static_cast<double>(rdf(a + 4)) * rdf(b + 4) +
           static_cast<double>(rdf(a + 8)) * rdf(b + 8);
}

}  // namespace

// 3D conversion (volume, radius, pVolume; esi position, ebx pPan, edi
// pBalance): the distance volume from the player's position, pan and
// balance from the listener's, drawn toward the centre close by.
void sub_000E9660() {
    const float volume = vavodo_argf(0), radius = vavodo_argf(1);
    const uint32_t p_volume = vavodo_arg(2), position = g_esi, p_pan = g_ebx, p_balance = g_edi;
    const uint32_t mark = g_esp;
    const uint32_t rel = vavodo_locals(16, 4), side = vavodo_locals(16, 4), flat = vavodo_locals(16, 4),
                   listener = vavodo_locals(16, 4);
    const double one = static_cast<double>(rdf(kUpperBound));

    const float d = distance(position, kListenerReference, 0x000E9661);
    wrf(p_volume, volume);
    if (d > radius) {
        vavodo_fpush(rdd(kDistanceBase));
        vavodo_fpush(static_cast<double>(d) / static_cast<double>(radius) - one);
        vavodo_call(sub_001002D4, 0x000E9662);
        wrf(p_volume, vavodo_f32(static_cast<double>(volume) * (one / vavodo_fpop())));
    }

    const float x = rdf(position), y = rdf(position + 4), w = rdf(position + 12);
    const float lx = rdf(kListenerPosition), ly = rdf(kListenerPosition + 4), lw = rdf(kListenerPosition + 12);
    put_vector(rel, x - lx, y - ly, 0.0f, w - lw);
    vavodo_call_args(sub_000FF0C2, 0x000E9663, {rel, rel});
    put_vector(side, rdf(kListenerFacing + 4), -rdf(kListenerFacing), 0.0f, 1.0f);
    vavodo_call_args(sub_000FF0C2, 0x000E9664, {side, side});
    wrf(p_pan, vavodo_f32(dot3(rel, side)));
    wrf(p_balance, vavodo_f32(dot3(rel, kListenerFacing)));

    put_vector(flat, x, y, 0.0f, w);
    put_vector(listener, lx, ly, 0.0f, lw);
    const float h = distance(flat, listener, 0x000E9665);
    const float centre = rdf(kCentreRadius);
    if (h < centre) {
        const double pull = one - static_cast<double>(h) / static_cast<double>(centre);
        for (uint32_t out : {p_pan, p_balance}) {
            const double v = static_cast<double>(rdf(out));
            wrf(out, vavodo_f32(v - v * pull));
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
