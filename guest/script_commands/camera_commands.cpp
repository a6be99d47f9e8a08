// The camera commands: the 21 parameter and 4 switch setters on a named
// camera object, the switch to a named camera with a transition, the
// camera stack, the query of the camera in use and the director's three
// switches. A name that names no camera object does nothing.
#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t g_camera_director = 0x0043B164;
const uint32_t kTransitionValue = 0xEF8;
const uint32_t kCurrentCamera = 0x18;
const uint32_t kWordCut = 0x001745D0, kWordBlend = 0x001745D8, kWordThird = 0x0017A938;
const uint32_t kKeptType1 = 18, kKeptType2 = 20;

// One setter command: its handler and the camera object's setter.
struct Setter {
    uint32_t handler;
    vavodo_fn setter;
};
const Setter kParameterSetters[21] = {
    {0x000A2F70, sub_00061030}, {0x000A2FF0, sub_00061040}, {0x000A3070, sub_00061050}, {0x000A30F0, sub_00061060},
    {0x000A3170, sub_00061070}, {0x000A31F0, sub_00061080}, {0x000A3270, sub_00061090}, {0x000A32F0, sub_000610A0},
    {0x000A3370, sub_000610B0}, {0x000A33F0, sub_000610C0}, {0x000A3470, sub_000610D0}, {0x000A34F0, sub_000610E0},
    {0x000A3570, sub_000610F0}, {0x000A35F0, sub_00061100}, {0x000A3670, sub_00061110}, {0x000A36F0, sub_00061120},
    {0x000A3770, sub_00061130}, {0x000A37F0, sub_00061140}, {0x000A3870, sub_00061150}, {0x000A38F0, sub_00061160},
    {0x000A3970, sub_00061170},
};
const Setter kSwitchSetters[4] = {
    {0x000A3B20, sub_00061180}, {0x000A3C50, sub_00061190}, {0x000A3CF0, sub_000611A0}, {0x000A3E80, sub_000611D0}};

// The camera object a name names, or 0 (no object, or one without the
// camera object's mark).
uint32_t camera_named(CommandFrame& f, uint32_t text) {
    const uint32_t o = f.lookup(text, f.next_ra());
    return o != 0 && (rd32(o + game_object::kClassFlags) & game_object::class_flag::kCamera) != 0 ? o : 0;
}

// The director, or 0 with one line per handler.
uint32_t director(uint32_t handler) {
    const uint32_t d = rd32(g_camera_director);
    if (d == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_%08X: no camera director\n", handler);
    return d;
}

bool same_word(CommandFrame& f, uint32_t word, uint32_t image_word) {
    vavodo_call_cdecl(sub_001012E4, f.next_ra(), {word, image_word});
    return g_eax == 0;
}

// (state) 1: camera name, 2: number or flag: the setter on the camera.
void setter_command(const Setter* table, uint32_t count, uint32_t handler, bool flag) {
    CommandFrame f(handler);
    const Setter* s = nullptr;
    for (uint32_t i = 0; i < count; i++)
        if (table[i].handler == handler) s = &table[i];
    if (s != nullptr && f.count_ok(2) && f.type_ok(kTagString, 1) && f.type_ok(kTagNumber, 2)) {
        const uint32_t name = f.arg_text(1);
        const uint32_t value = flag ? f.arg_flag(2) : vavodo_bits(f.arg_float(2));
        const uint32_t camera = camera_named(f, name);
        if (camera != 0) f.method(s->setter, camera, f.next_ra(), {value});
    }
    f.done(0);
}

// (state) 1: int: a director switch byte.
void director_switch(uint32_t handler, uint32_t byte) {
    CommandFrame f(handler);
    if (f.count_ok(1) && f.type_ok(kTagNumber, 1)) {
        const int32_t n = f.arg_int(1);
        const uint32_t d = director(handler);
        if (d != 0) wr8(d + byte, n != 0 ? 1 : 0);
    }
    f.done(0);
}

}  // namespace

// The parameter commands: (state) 1: camera name, 2: number; eax 0.
void sub_000A2F70() { setter_command(kParameterSetters, 21, 0x000A2F70, false); }
void sub_000A2FF0() { setter_command(kParameterSetters, 21, 0x000A2FF0, false); }
void sub_000A3070() { setter_command(kParameterSetters, 21, 0x000A3070, false); }
void sub_000A30F0() { setter_command(kParameterSetters, 21, 0x000A30F0, false); }
void sub_000A3170() { setter_command(kParameterSetters, 21, 0x000A3170, false); }
void sub_000A31F0() { setter_command(kParameterSetters, 21, 0x000A31F0, false); }
void sub_000A3270() { setter_command(kParameterSetters, 21, 0x000A3270, false); }
void sub_000A32F0() { setter_command(kParameterSetters, 21, 0x000A32F0, false); }
void sub_000A3370() { setter_command(kParameterSetters, 21, 0x000A3370, false); }
void sub_000A33F0() { setter_command(kParameterSetters, 21, 0x000A33F0, false); }
void sub_000A3470() { setter_command(kParameterSetters, 21, 0x000A3470, false); }
void sub_000A34F0() { setter_command(kParameterSetters, 21, 0x000A34F0, false); }
void sub_000A3570() { setter_command(kParameterSetters, 21, 0x000A3570, false); }
void sub_000A35F0() { setter_command(kParameterSetters, 21, 0x000A35F0, false); }
void sub_000A3670() { setter_command(kParameterSetters, 21, 0x000A3670, false); }
void sub_000A36F0() { setter_command(kParameterSetters, 21, 0x000A36F0, false); }
void sub_000A3770() { setter_command(kParameterSetters, 21, 0x000A3770, false); }
void sub_000A37F0() { setter_command(kParameterSetters, 21, 0x000A37F0, false); }
void sub_000A3870() { setter_command(kParameterSetters, 21, 0x000A3870, false); }
void sub_000A38F0() { setter_command(kParameterSetters, 21, 0x000A38F0, false); }
void sub_000A3970() { setter_command(kParameterSetters, 21, 0x000A3970, false); }

// The switch commands: (state) 1: camera name, 2: flag; eax 0.
void sub_000A3B20() { setter_command(kSwitchSetters, 4, 0x000A3B20, true); }
void sub_000A3C50() { setter_command(kSwitchSetters, 4, 0x000A3C50, true); }
void sub_000A3CF0() { setter_command(kSwitchSetters, 4, 0x000A3CF0, true); }
void sub_000A3E80() { setter_command(kSwitchSetters, 4, 0x000A3E80, true); }

// (state) 1: camera name, 2: transition word, 3: transition value, 4: int:
// the view switches to the camera unless it is in use or the current
// camera is of type 18 or 20; eax 0.
void sub_000A2E00() {
    CommandFrame f(0x000A2E00);
    if (f.count_ok(4) && f.type_ok(kTagString, 1) && f.type_ok(kTagString, 2) && f.type_ok(kTagNumber, 3) &&
        f.type_ok(kTagNumber, 4)) {
        const uint32_t name = f.arg_text(1), word = f.arg_text(2);
        const float x3 = f.arg_float(3), x4 = f.arg_float(4);
        const uint32_t camera = camera_named(f, name);
        const uint32_t d = camera != 0 ? director(0x000A2E00) : 0;
        if (d != 0) {
            uint32_t mode = 0;
            if (word != 0) {
                if (same_word(f, word, kWordCut)) mode = 1;
                else if (same_word(f, word, kWordBlend)) mode = 0;
                else if (same_word(f, word, kWordThird)) mode = 2;
            }
            const bool in_use = f.method(sub_00067D00, d, f.next_ra(), {}) == camera;
            const uint32_t current = rd32(d + kCurrentCamera);
            const bool kept = current != 0 && (rd32(current) == kKeptType1 || rd32(current) == kKeptType2);
            if (!in_use && !kept) {
                f.method(sub_00060F50, camera, f.next_ra(), {mode});
                wr32(camera + kTransitionValue, vavodo_bits(x3));
                vavodo_fpush(static_cast<double>(x4));
                vavodo_call(sub_000FF7BC, f.next_ra());
                f.method(sub_00068A60, d, f.next_ra(), {camera, g_eax});
            }
        }
    }
    f.done(0);
}

// (state): the director's camera values step; eax 0.
void sub_000A39F0() {
    CommandFrame f(0x000A39F0);
    if (f.count_ok(0)) {
        const uint32_t d = director(0x000A39F0);
        if (d != 0) f.method(sub_000685E0, d, f.next_ra(), {});
    }
    f.done(0);
}

// (state): the camera in use pushed on the camera stack; eax 0.
void sub_000A3A20() {
    CommandFrame f(0x000A3A20);
    if (f.count_ok(0)) {
        const uint32_t d = director(0x000A3A20);
        if (d != 0) f.method(sub_000683A0, d, f.next_ra(), {});
    }
    f.done(0);
}

// (state) 1: transition word, 2: number, 3: int: the camera stack popped
// with a transition; eax 0.
void sub_000A3A50() {
    CommandFrame f(0x000A3A50);
    if (f.count_ok(3) && f.type_ok(kTagString, 1) && f.type_ok(kTagNumber, 2) && f.type_ok(kTagNumber, 3)) {
        const uint32_t word = f.arg_text(1);
        const float x2 = f.arg_float(2);
        const int32_t n3 = f.arg_int(3);
        const uint32_t mode = word != 0 && same_word(f, word, kWordCut) ? 1 : 0;
        const uint32_t d = director(0x000A3A50);
        if (d != 0) f.method(sub_00068D30, d, f.next_ra(), {mode, vavodo_bits(x2), static_cast<uint32_t>(n3)});
    }
    f.done(0);
}

// (state) 1: camera name: pushes 1.0 when it names a camera object other
// than the owner of the camera in use, else 0.0; eax 1.
void sub_000A3BC0() {
    CommandFrame f(0x000A3BC0);
    float result = 0.0f;
    if (f.count_ok(1) && f.type_ok(kTagString, 1)) {
        const uint32_t camera = camera_named(f, f.arg_text(1));
        const uint32_t d = camera != 0 ? director(0x000A3BC0) : 0;
        if (d != 0 && f.method(sub_00067D00, d, f.next_ra(), {}) != camera) result = 1.0f;
    }
    f.push_number(result);
    f.done(1);
}

// (state) 1: int: the director's byte +0x18A; eax 0.
void sub_000A3D90() {
    director_switch(0x000A3D90, 0x18A);
}

// (state) 1: int: whether the death camera is allowed (+0x18B); eax 0.
void sub_000A3DE0_gen() {
    director_switch(0x000A3DE0, 0x18B);
}

// (state) 1: int: the director's byte +0x18C; eax 0.
void sub_000A3E30() {
    director_switch(0x000A3E30, 0x18C);
}
