// The letterbox bars and the two cutscene commands of self's cinematic.
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

// The letterbox words in the order they are compared, with the index each
// gives into the action table.
struct LetterboxWord {
    uint32_t text, index;
};
const LetterboxWord kLetterboxWords[4] = {{0x0017A968, 2}, {0x0017A960, 3}, {0x0017A954, 0}, {0x0017A948, 1}};
const uint32_t kLetterboxActions = 0x000A4010, kSlideTime = 0x0017B554;

}  // namespace

// (state) 1: the letterbox word: the bars slide in or out over the image's
// slide time, or are on or off at once; another word does nothing; eax 0.
void sub_000A3F20_gen() {
    CommandFrame f(0x000A3F20);
    if (f.count_ok(1) && f.type_ok(kTagString, 1)) {
        const uint32_t word = f.arg_text(1);
        int32_t index = -1;
        for (const LetterboxWord& w : kLetterboxWords) {
            if (word == 0) break;
            vavodo_call_cdecl(sub_001012E4, f.next_ra(), {word, w.text});
            if (g_eax == 0) {
                index = static_cast<int32_t>(w.index);
                break;
            }
        }
        if (index >= 0) {
            const uint32_t target = rd32(kLetterboxActions + 4 * static_cast<uint32_t>(index));
            const uint32_t at_once = vavodo_bits(-1.0f);
            switch (target) {
            case 0x000A3FC5: vavodo_call_cdecl(sub_000CC3A0, 0x000A3FC6, {rd32(kSlideTime)}); break;
            case 0x000A3FD8: vavodo_call_cdecl(sub_000CC3F0, 0x000A3FD9, {rd32(kSlideTime)}); break;
            case 0x000A3FEC: vavodo_call_cdecl(sub_000CC3A0, 0x000A3FED, {at_once}); break;
            case 0x000A3FFE: vavodo_call_cdecl(sub_000CC3F0, 0x000A3FFF, {at_once}); break;
            default: vavodo_ijump(target); return;
            }
        }
    }
    f.done(0);
}

// (state) no arguments: the cutscene player of self's cinematic runs its
// cutscene routine; eax 0.
void sub_000A4020() {
    CommandFrame f(0x000A4020);
    if (f.count_ok(0)) {
        const uint32_t self = f.self();
        if (self == 0) f.no_self();
        else f.method(sub_000894B0, self, f.next_ra(), {});
    }
    f.done(0);
}

// (state) no arguments: the debug texts of self's cutscene events; eax 0.
void sub_000A4050() {
    CommandFrame f(0x000A4050);
    if (f.count_ok(0)) {
        const uint32_t self = f.self();
        if (self == 0) f.no_self();
        else f.method(sub_000894D0, self, f.next_ra(), {});
    }
    f.done(0);
}
