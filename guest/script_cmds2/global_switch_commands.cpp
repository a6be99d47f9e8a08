// The global switches, HUD items and player progress commands: two
// targeting flags, the HUD's overlay switch, the parameters and point the
// character code reads, HUD items chosen by keyword with the level status
// block's objects, the player character's limit word and the hero's
// progress entries. Every one answers eax 0 except the progress query.
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t kTargetingFlagA = 0x004114A0, kTargetingFlagB = 0x00411248;
const uint32_t kOverlaySwitch = 0x004A8C74;
const uint32_t kCharacterParameters = 0x00438394, kCharacterPoint = 0x0043839C;
const uint32_t kStatusFirst = 0x004ACB34, kStatusSecond = 0x004ACB38, kStatusThird = 0x004ACB54;
const uint32_t kPlayerLimit = 0x370;
const uint32_t kProgressEntries = 40;
const uint32_t kOne = 0x3F800000;

void byte_flag(uint32_t handler, uint32_t at) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row("f", a)) wr8(at, static_cast<uint8_t>(a[1]));
    f.done(0);
}

// The keyword rows: the HUD item, how many of the objects B, C, D go to
// the level status block first (0 for none), and whether the first
// pending kind-38 message follows the flag after the HUD call.
struct HudKeyword {
    uint32_t keyword, item, objects;
    bool message;
};
const HudKeyword kHudKeywords[] = {
    {0x0017AAA0, 10, 0, true}, {0x0017AA90, 11, 0, false}, {0x0017AA84, 13, 0, false}, {0x0017AA78, 12, 0, false},
    {0x0017AA70, 18, 0, false}, {0x0017AA68, 16, 1, false}, {0x0017AA60, 14, 1, false}, {0x0017AA58, 19, 1, false},
    {0x0017AA50, 15, 2, false}, {0x0017AA48, 17, 2, false}, {0x0017AA3C, 20, 3, false},
};

// The player character when the named object is it, else 0 (a missing
// object included).
uint32_t named_player(const RowArgs& a) {
    const uint32_t player = rd32(g_player_character);
    return a[1] != 0 && a[1] == player ? player : 0;
}

}  // namespace

// (state) 1: number: checked, nothing awarded.
void sub_000ACA40_gen() {
    CommandFrame f(0x000ACA40);
    f.checks(1, {kTagNumber});
    f.done(0);
}

// (state) 1: int: the player character's limit word.
void sub_000AD4F0() {
    CommandFrame f(0x000AD4F0);
    RowArgs a;
    if (f.row("i", a)) {
        const uint32_t player = rd32(g_player_character);
        if (player != 0) wr32(player + kPlayerLimit, a[1]);
        else f.no_player();
    }
    f.done(0);
}

// (state) 1: int: the HUD's overlay switch on when it is not 0.
void sub_000AD540() {
    CommandFrame f(0x000AD540);
    RowArgs a;
    if (f.row("i", a)) wr8(kOverlaySwitch, a[1] != 0 ? 1 : 0);
    f.done(0);
}

// (state) 1, 2: parameters, 3-5: point: stored for the character code,
// the point with 1.0.
void sub_000AD590() {
    CommandFrame f(0x000AD590);
    RowArgs a;
    if (f.row("xxxxx", a)) {
        wr32(kCharacterParameters, a[1]);
        wr32(kCharacterParameters + 4, a[2]);
        wr32(kCharacterPoint, a[3]);
        wr32(kCharacterPoint + 4, a[4]);
        wr32(kCharacterPoint + 8, a[5]);
        wr32(kCharacterPoint + 12, kOne);
    }
    f.done(0);
}

// (state) 1: flag: the two targeting flags.
void sub_000ADA60() { byte_flag(0x000ADA60, kTargetingFlagA); }
void sub_000ADAC0() { byte_flag(0x000ADAC0, kTargetingFlagB); }

// (state) 1: object, 2: int: on the player character, the progress entry
// of an index 0 to 39 is given; anything else does nothing.
void sub_000AE0B0() {
    CommandFrame f(0x000AE0B0);
    RowArgs a;
    if (f.row("oi", a) && named_player(a) != 0 && a[2] < kProgressEntries)
        vavodo_call_cdecl(sub_00099AB0, f.next_ra(), {a[2], 0});
    f.done(0);
}

// (state) 1: object, 2: int: on the player character, the progress entry's
// state of an index 0 to 39 (0 outside) pushed; nothing for another object.
void sub_000AE130() {
    CommandFrame f(0x000AE130);
    RowArgs a;
    if (!f.row("oi", a) || named_player(a) == 0) {
        f.done(0);
        return;
    }
    uint32_t r = 0;
    if (a[2] < kProgressEntries) {
        vavodo_call_cdecl(sub_00099A90, f.next_ra(), {a[2]});
        r = g_eax & 0xFF;
    }
    f.push_integer(static_cast<int32_t>(r));
    f.done(1);
}

// (state) 1: keyword, 2-4: objects B, C, D, 5: int n: the HUD item of the
// first keyword equal to it (letter case ignored) shown when n is not 0,
// after the objects it names are stored in the level status block; no
// keyword hands the keyword and the flag to the level status with B. A
// row whose objects a name does not name skips with one line.
void sub_000AD0A0() {
    CommandFrame f(0x000AD0A0);
    RowArgs a;
    if (f.row("toooi", a)) {
        const uint32_t flag = a[5] != 0 ? 1 : 0;
        const HudKeyword* row = nullptr;
        for (const HudKeyword& k : kHudKeywords) {
            vavodo_call_cdecl(sub_001012E4, f.next_ra(), {a[1], k.keyword});
            if (g_eax == 0) {
                row = &k;
                break;
            }
        }
        const uint32_t needed = row != nullptr ? row->objects : 1;
        for (uint32_t k = 2; k < 2 + needed; k++) {
            if (a[k] == 0) {
                f.no_object(a.text[k]);
                f.done(0);
                return;
            }
        }
        if (row == nullptr) {
            vavodo_call_cdecl(sub_000D2E80, f.next_ra(), {a[1], a[2]});
            vavodo_call_cdecl(sub_000D30F0, f.next_ra(), {flag, a[2]});
        } else {
            if (row->objects != 0) {
                wr32(kStatusFirst, a[2]);
                wr32(kStatusSecond, row->objects >= 2 ? a[3] : 0);
                wr32(kStatusThird, row->objects >= 3 ? a[4] : 0);
            }
            vavodo_call_cdecl(sub_000CC830, f.next_ra(), {row->item, flag});
            if (row->message) f.helper(flag != 0 ? sub_000C68E0 : sub_000C68F0, {a[2]});
        }
    }
    f.done(0);
}
