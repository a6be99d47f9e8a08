// The weather's script commands: each checks its number arguments, scales
// them by the command's factor and hands them to one weather setter.
#include "guest/scene/weather.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kNumberTag = 2;

// The count and the number tags of positions 1..count, in that order; false
// (the handler returns 0, nothing changed) at the first failure.
bool numbers(uint32_t state, uint32_t count, uint32_t ra) {
    vavodo_call_cdecl(sub_000B4520, ra, {state, count});
    if ((g_eax & 0xFF) == 0) return false;
    for (uint32_t position = 1; position <= count; position++) {
        vavodo_call_cdecl(sub_000B4590, ra + position, {state, kNumberTag, position});
        if ((g_eax & 0xFF) == 0) return false;
    }
    return true;
}

double number(uint32_t state, uint32_t position, uint32_t ra) {
    vavodo_call_cdecl(sub_0009F2A0, ra, {state, position});
    return vavodo_fpop();
}

// A getter's factor from the x87 stack.
double factor(vavodo_fn getter, uint32_t ra) {
    vavodo_call(getter, ra);
    return vavodo_fpop();
}

// Runs one single-number command: f1 through `pass` to the setter.
template <typename Pass>
void one_number(uint32_t ra, Pass pass) {
    const uint32_t state = vavodo_arg(0);
    if (numbers(state, 1, ra)) pass(number(state, 1, ra + 2), ra + 3);
    g_eax = 0;
    vavodo_ret();
}

}  // namespace

// (state): the spawn area size; eax = 0; pops 0.
void sub_000B4290() {
    one_number(0x000B4291, [](double f, uint32_t ra) {
        const float v = vavodo_f32(f * factor(sub_0004B7D0, ra));
        vavodo_call_cdecl(sub_0004B810, ra + 1, {vavodo_bits(v)});
    });
}

// (state): the drop rate; at or below zero it passes 0.0.
void sub_000B42E0() {
    one_number(0x000B42E1, [](double f, uint32_t ra) {
        const float v = f <= rdf(scene::WeatherImage::kZero) ? 0.0f : vavodo_f32(f);
        vavodo_call_cdecl(sub_0004B840, ra, {vavodo_bits(v)});
    });
}

// (state): the drop speed.
void sub_000B4340() {
    one_number(0x000B4341, [](double f, uint32_t ra) {
        const float v = vavodo_f32(f * factor(sub_0004B7E0, ra));
        vavodo_call_cdecl(sub_0004B880, ra + 1, {vavodo_bits(v)});
    });
}

// (state): the drops' head and tail alphas from one number.
void sub_000B4390() {
    one_number(0x000B4391, [](double f, uint32_t ra) {
        const float head = vavodo_f32(f * factor(sub_0004B7F0, ra));
        const float tail = vavodo_f32(f * factor(sub_0004B800, ra + 1));
        vavodo_call_cdecl(sub_0004B890, ra + 2, {vavodo_bits(head), vavodo_bits(tail)});
    });
}

// (state): the scripted spawn point: a truncated selector and a vector.
void sub_000B4450() {
    const uint32_t state = vavodo_arg(0), ra = 0x000B4451;
    if (numbers(state, 4, ra)) {
        vavodo_fpush(number(state, 1, ra + 5));
        vavodo_call(sub_000FF7BC, ra + 6);
        const uint32_t on = g_eax;
        const float x = vavodo_f32(number(state, 2, ra + 7));
        const float y = vavodo_f32(number(state, 3, ra + 8));
        const float z = vavodo_f32(number(state, 4, ra + 9));
        vavodo_call_cdecl(sub_0004C220, ra + 10,
                          {on, vavodo_bits(x), vavodo_bits(y), vavodo_bits(z), scene::kOneBits});
    }
    g_eax = 0;
    vavodo_ret();
}
