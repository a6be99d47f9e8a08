// The screen, render-state and controller-feedback commands: the mode
// word, the colour pass's colour, levels and start, the screen-space pass
// parameters, a flag byte, the scene record's switch and value, a queued
// point entry, and a feedback effect whose strength falls off with the
// player's distance from a point. Three of them only check their
// arguments. None pushes a value: every one answers 0 in eax.
#include <cstring>

#include "guest/script_commands/frame_words.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kSceneView = 0x2090, kSceneSwitch = 0x480D, kSceneValue = 0x4810;
const uint32_t kModes = 3;

// A handler whose row is checked and read and then `act` run with it.
template <typename Act>
void row_command(uint32_t handler, const char* kinds, Act act) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row(kinds, a)) act(f, a);
    f.done(0);
}

}  // namespace

// (state) 1: number: checked only.
void sub_000B16E0() {
    row_command(0x000B16E0, "x", [](CommandFrame&, const RowArgs&) {});
}

// (state) 1: int: the mode word set for 0, 1 and 2; others change nothing.
void sub_000B1710() {
    row_command(0x000B1710, "i", [](CommandFrame& f, const RowArgs& a) {
        if (a[1] < kModes) vavodo_call_cdecl(sub_000E1950, f.next_ra(), {a[1]});
    });
}

// (state) 1-3: ints: the colour pass's first colour, a low byte each.
void sub_000B1780() {
    row_command(0x000B1780, "iii", [](CommandFrame& f, const RowArgs& a) {
        vavodo_call_cdecl(sub_000E1970, f.next_ra(), {a[1] & 0xFF, a[2] & 0xFF, a[3] & 0xFF});
    });
}

// (state) 1: number: the colour pass's first level.
void sub_000B1820() {
    row_command(0x000B1820, "x", [](CommandFrame& f, const RowArgs& a) {
        vavodo_call_cdecl(sub_000E19D0, f.next_ra(), {a[1]});
    });
}

// (state) 1: number: handed to a routine that does nothing.
void sub_000B1870() {
    row_command(0x000B1870, "x", [](CommandFrame& f, const RowArgs& a) {
        vavodo_call_cdecl(sub_000E47D0, f.next_ra(), {a[1]});
    });
}

// (state) 1: number: the colour pass's second level.
void sub_000B18C0() {
    row_command(0x000B18C0, "x", [](CommandFrame& f, const RowArgs& a) {
        vavodo_call_cdecl(sub_000E1C00, f.next_ra(), {a[1]});
    });
}

// (state) 1, 2: numbers: read and dropped.
void sub_000B1910() {
    row_command(0x000B1910, "xx", [](CommandFrame&, const RowArgs&) {});
}

// (state) 1, 2: numbers, 3-5: the second colour, 6: number, 7: flag: the
// colour pass started on the scene view; a set flag keeps the first colour
// as the second.
void sub_000B1970() {
    row_command(0x000B1970, "xxxxxxf", [](CommandFrame& f, const RowArgs& a) {
        const uint32_t view = rd32(g_object_database) + kSceneView;
        if (a[7] != 0) {
            vavodo_call_cdecl(sub_000E1B70, f.next_ra(), {view, a[1], a[2], a[6]});
            return;
        }
        uint32_t colour[3];
        for (uint32_t k = 0; k < 3; k++) {
            float v;
            std::memcpy(&v, &a.word[3 + k], 4);
            colour[k] = static_cast<uint32_t>(f.truncate(static_cast<double>(v)));
        }
        vavodo_call_cdecl(sub_000E1AD0, f.next_ra(), {view, a[1], a[2], colour[0], colour[1], colour[2], a[6]});
    });
}

// (state) 1: flag: the screen-space pass's parameters, on or off.
void sub_000B1C60() {
    row_command(0x000B1C60, "f", [](CommandFrame& f, const RowArgs& a) {
        if (a[1] != 0) vavodo_call_cdecl(sub_00021B00, f.next_ra(), {vavodo_bits(30.0f), vavodo_bits(0.5f), vavodo_bits(8.0f)});
        else vavodo_call_cdecl(sub_00021B00, f.next_ra(), {vavodo_bits(0.0f), vavodo_bits(1.0f), vavodo_bits(8.0f)});
    });
}

// (state) 1-3: numbers: one entry queued in the point table.
void sub_000B1CD0() {
    row_command(0x000B1CD0, "xxx", [](CommandFrame& f, const RowArgs& a) {
        vavodo_call_cdecl(sub_0004A470, f.next_ra(), {a[1], a[2], a[3]});
    });
}

// (state) 1: flag: the flag byte of the screen-space pass.
void sub_000B1D60() {
    row_command(0x000B1D60, "f", [](CommandFrame& f, const RowArgs& a) {
        vavodo_call_cdecl(sub_00024020, f.next_ra(), {a[1]});
    });
}

// (state) 1: number, 2: flag: the scene record's value and switch.
void sub_000B24A0() {
    row_command(0x000B24A0, "xf", [](CommandFrame&, const RowArgs& a) {
        const uint32_t scene = rd32(g_object_database);
        wr32(scene + kSceneValue, a[1]);
        wr8(scene + kSceneSwitch, static_cast<uint8_t>(a[2]));
    });
}

// (state) 1: int n, 2: kind (0 or 1; others start nothing), 3: near
// strength, 4: level, 5: falloff flag, 6: range, 7: far strength, 8:
// unused, 9-11: the source point: a feedback effect; with the falloff the
// strength goes from near to far over the range from the player.
void sub_000B2650() {
    row_command(0x000B2650, "iixxfxxxxxx", [](CommandFrame& f, const RowArgs& a) {
        float near, range, far;
        std::memcpy(&near, &a.word[3], 4);
        std::memcpy(&range, &a.word[6], 4);
        std::memcpy(&far, &a.word[7], 4);
        uint32_t strength = a[3];
        if (a[5] != 0) {
            double d;
            {
                const FrameVec4 source(a[9], a[10], a[11], vavodo_bits(1.0f));
                const FrameVec4 gap(0, 0, 0, 0);
                f.method(sub_0001BC10, source.at, f.next_ra(),
                         {gap.at, rd32(g_player_character) + game_object::kPosition});
                g_ecx = gap.at;
                vavodo_call(sub_0001CC10, f.next_ra());
                d = vavodo_fpop();
            }
            const double floor = static_cast<double>(rdf(kFlagFalse));
            double t = floor;
            if (static_cast<double>(range) > floor) {
                t = static_cast<double>(rdf(kFlagTrue)) - d / static_cast<double>(range);
                if (t < floor) t = floor;
            }
            strength = vavodo_bits(vavodo_f32(static_cast<double>(far) + (static_cast<double>(near) - static_cast<double>(far)) * t));
        }
        if (a[2] == 0 || a[2] == 1) vavodo_call_cdecl(sub_0001F6C0, f.next_ra(), {a[1], a[2], strength, a[4]});
    });
}
