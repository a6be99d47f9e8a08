// The view, scene and world parameter commands: the weather's commands
// check their number arguments, scale them by the command's factor and hand
// them to one weather setter; the fog switch and the per-area switch byte
// (bounded by the world's area count) go to their own setters.
#include "guest/scene/weather.h"
#include "guest/script_commands/command_frame.h"
#include "guest/world/world_block.h"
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

// (state): the spawn area size; eax = 0; pops 0. The filler before it runs
// the same code.
void sub_000B4289() { vavodo_jump(sub_000B4290); }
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

// (state) 1: area, 2: int: the area's switch byte = (int != 0). An area
// outside the world's per-area table writes nothing.
void sub_000B4220_gen() {
    script_commands::CommandFrame f(0x000B4220);
    script_commands::RowArgs a;
    if (f.row("ii", a)) {
        const int32_t area = static_cast<int32_t>(a[1]);
        const uint32_t world = rd32(world::WorldGlobals::kWorld);
        const int32_t areas = world != 0 ? static_cast<int32_t>(rd32(world + world::World::kAreaCount)) : 0;
        if (area < 0 || area >= areas) VAVODO_LOG_ONCE("[SCRIPT] sub_000B4220: area %d out of range\n", area);
        else vavodo_call_cdecl(sub_00043F70, f.next_ra(), {a[1], a[2] != 0 ? 1u : 0u});
    }
    f.done(0);
}

// (state): the count check, then the rest in sub_000B4400.
void sub_000B43F0() {
    script_commands::CommandFrame f(0x000B43F0);
    const bool counted = f.count_ok(1);
    vavodo_set_al(counted ? 1 : 0);
    vavodo_jump(sub_000B4400);
}

// (state), al the count check's answer: 0 returns 0; else 1: flag: the fog
// switch = the flag.
void sub_000B4400() {
    script_commands::CommandFrame f(0x000B4400);
    script_commands::RowArgs a;
    if ((g_eax & 0xFF) != 0 && f.type_ok(script::kTagNumber, 1)) {
        f.read_row("f", a);
        vavodo_call_cdecl(sub_000506A0, f.next_ra(), {a[1]});
    }
    f.done(0);
}
