// Weather parameters: the script commands' scale factors, the setters they
// call, the no-flash flag and the scripted spawn point; the removal of one
// particle from a list; the random spot of a new particle.
#include "guest/scene/weather.h"
#include "runtime/vavodo.h"

namespace {

using scene::WeatherImage;
using scene::WeatherState;

constexpr uint32_t kZeroBits = 0x00000000;
constexpr uint32_t kIdleInterval = 0x4CBEBC20;  // 1.0e8: no drops

// v < zero gives `low`, else v > one gives `high`, else v (one and NaN
// included); a replacement is written back into the argument slot.
uint32_t clamped(uint32_t k, uint32_t low, uint32_t high) {
    const double v = vavodo_argf(k);
    uint32_t bits = vavodo_arg(k);
    if (v < rdf(WeatherImage::kZero)) bits = low;
    else if (v > rdf(WeatherImage::kOne)) bits = high;
    else return bits;
    vavodo_set_arg(k, bits);
    return bits;
}

uint32_t clamped(uint32_t k) { return clamped(k, kZeroBits, scene::kOneBits); }

// Moves the last element into e (all but the words `skip` names) and shrinks
// the list: eax = used, ecx = free.
void remove_element(const scene::WeatherList& list, uint32_t copied_bytes, uint32_t skip_offset) {
    const uint32_t e = vavodo_arg(0);
    const uint32_t last = rd32(list.end) - list.element_bytes;
    wr32(list.end, last);
    if (last != e) {
        for (uint32_t o = 0; o < copied_bytes; o += 4) {
            if (o != skip_offset) wr32(e + o, rd32(last + o));
        }
    }
    const uint32_t free = rd32(list.free) + 1, used = rd32(list.used) - 1;
    wr32(list.free, free);
    wr32(list.used, used);
    g_eax = used;
    g_ecx = free;
    vavodo_ret();
}

void push_image(uint32_t address) {
    vavodo_fpush(rdf(address));
    vavodo_ret();
}

}  // namespace

// (): x87 = a script command's scale factor; pops 0.
void sub_0004B7D0() { push_image(WeatherImage::kAreaScale); }
void sub_0004B7E0() { push_image(WeatherImage::kSpeedScale); }
void sub_0004B7F0() { push_image(WeatherImage::kHeadAlphaScale); }
void sub_0004B800() { push_image(WeatherImage::kTailAlphaScale); }

// (x): the spawn area size, its sign dropped as fchs does; pops 0.
void sub_0004B810() {
    const uint32_t x = vavodo_arg(0);
    const bool keep = vavodo_argf(0) >= rdf(WeatherImage::kZero);  // false for a NaN
    wr32(WeatherState::kSpawnArea, keep ? x : scene::negated(x));
    vavodo_ret();
}

// (rate): frame time per drop; pops 0.
void sub_0004B840() {
    const double rate = vavodo_argf(0);
    if (rate <= rdf(WeatherImage::kZero)) {
        wr32(WeatherState::kDropInterval, kIdleInterval);
    } else {
        const double one = rdf(WeatherImage::kOne);
        wrf(WeatherState::kDropInterval, vavodo_f32(one / (rate * (one / rdf(WeatherImage::kIntervalScale)))));
    }
    vavodo_ret();
}

// (v): drop speed; eax = v; pops 0.
void sub_0004B880() {
    g_eax = vavodo_arg(0);
    wr32(WeatherState::kDropSpeed, g_eax);
    vavodo_ret();
}

// (head, tail): the drops' alphas; pops 0.
void sub_0004B890() {
    wr32(WeatherState::kDropHeadAlpha, clamped(0));
    wr32(WeatherState::kDropTailAlpha, clamped(1));
    vavodo_ret();
}

// (start, end): the splashes' alphas and their change per unit of time; pops 0.
void sub_0004B910() {
    wr32(WeatherState::kSplashStartAlpha, clamped(0));
    wr32(WeatherState::kSplashEndAlpha, clamped(1));
    const double change = static_cast<double>(rdf(WeatherState::kSplashEndAlpha)) - rdf(WeatherState::kSplashStartAlpha);
    wrf(WeatherState::kSplashAlphaStep, vavodo_f32(change / rdf(WeatherImage::kSplashDuration)));
    vavodo_ret();
}

// (r, g, b): the colour; blue is clamped to the image's bounds. eax = the red
// bits, ecx = the green bits; pops 0.
void sub_0004B9B0() {
    const uint32_t red = clamped(0), green = clamped(1);
    wr32(WeatherState::kRed, red);
    wr32(WeatherState::kGreen, green);
    wr32(WeatherState::kBlue, clamped(2, rd32(WeatherImage::kZero), rd32(WeatherImage::kOne)));
    g_eax = red;
    g_ecx = green;
    vavodo_ret();
}

// (v): the no-flash flag, 0 or 1 only; eax = v; pops 0.
void sub_0004BA70() {
    g_eax = vavodo_arg(0);
    scene::store_no_flash(g_eax);
    vavodo_ret();
}
void sub_0004BA6D() { vavodo_jump(sub_0004BA70); }

// (on, x, y, z, w): the scripted spawn point; eax = w when on, else 0; pops 0.
void sub_0004C220() {
    const uint32_t on = vavodo_arg(0);
    wr32(WeatherState::kScriptedOn, on);
    g_eax = 0;
    if (on != 0) {
        for (uint32_t i = 0; i < 4; i++) wr32(WeatherState::kScriptedPoint + 4 * i, vavodo_arg(1 + i));
        g_eax = vavodo_arg(4);
    }
    vavodo_ret();
}

// (e): removal from the drop list; the hole keeps its speed word. eax = used,
// ecx = free; pops 0.
void sub_0004BA90() { remove_element(WeatherState::kDrops, 48, scene::WeatherDrop::kSpeed); }
void sub_0004BB20() { remove_element(WeatherState::kSecondDrops, 48, scene::WeatherDrop::kSpeed); }
// Splashes move only their first seven words.
void sub_0004BBB0() { remove_element(WeatherState::kSplashes, 28, 0xFFFFFFFF); }
void sub_0004BBAB() { vavodo_jump(sub_0004BBB0); }

// (src, dst): dst = src moved by up to half the spawn area in x and y, two
// random draws, x first. eax = dst, ecx = the f32 bits of the x offset,
// edx = src.z; pops 0.
void sub_0004C1C0() {
    const uint32_t src = vavodo_arg(0), dst = vavodo_arg(1);
    vavodo_call(sub_000F8980, 0x0004C1C1);
    const double u = vavodo_fpop();
    const float ox = vavodo_f32((u - rdf(WeatherImage::kHalf)) * rdf(WeatherState::kSpawnArea));
    vavodo_call(sub_000F8980, 0x0004C1D6);
    const double v = vavodo_fpop();
    const double oy = rdf(WeatherState::kSpawnArea) * (v - rdf(WeatherImage::kHalf));
    scene::copy_vector(dst, src);
    wrf(dst, vavodo_f32(static_cast<double>(ox) + rdf(src)));
    wrf(dst + 4, vavodo_f32(rdf(src + 4) + oy));
    g_eax = dst;
    g_ecx = vavodo_bits(ox);
    g_edx = rd32(src + 8);
    vavodo_ret();
}
