// The level-select map's reveal of newly opened places: each set reveal
// byte whose place really is open lights that place's markers and accents,
// restarts its label effects at the place, and is cleared; a byte whose
// place is still closed stays set for a later visit.
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using Pr = LevelSelectProgress;

constexpr uint32_t kCaseTable = 0x00074468;
constexpr uint32_t kRevealBytes = 20, kFirstCaseByte = 2, kCases = 18;

// The accents' slot words (map effect entries 30, 31, 32, 33, 34, 35, 37).
constexpr uint32_t kAccent30 = 0x001B1F24, kAccent31 = 0x001B1F44, kAccent32 = 0x001B1F64;
constexpr uint32_t kAccent33 = 0x001B1F84, kAccent34 = 0x001B1FA4, kAccent35 = 0x001B1FC4;
constexpr uint32_t kAccent37 = 0x001B2004;

enum class Test : uint8_t { kNone, kLevelByte, kSecret, kRoute, kBonus, kFourthHero };
enum class Op : uint8_t { kMarker, kAccent, kLabel };

// kMarker: the place's marker (a); kAccent: the element named by the slot
// word at a; kLabel: effect entry b restarted at place a.
struct Step {
    Op op;
    uint32_t a, b;
};
constexpr Step marker(uint32_t place) { return {Op::kMarker, place, 0}; }
constexpr Step accent(uint32_t slot_word) { return {Op::kAccent, slot_word, 0}; }
constexpr Step label(uint32_t place, uint32_t entry) { return {Op::kLabel, place, entry}; }

// kLevelByte: some hero of 1..3 beat level `arg`; kRoute: hero `arg` has
// banked 4 and place `via` is open; kBonus: the unlock-all byte, or the last
// level and hero `arg` banked 9.
struct RevealCase {
    uint32_t address;
    Test test;
    uint32_t arg, via;
    Step steps[16];
    uint32_t count;
};

const RevealCase kRevealCases[kCases] = {
    {0x00073C8B, Test::kNone, 0, 0,
     {accent(kAccent30), accent(kAccent31), accent(kAccent32), accent(kAccent33), accent(kAccent34),
      label(13, 30), label(14, 31), label(15, 32), label(16, 33), label(17, 34), label(0, 35), marker(1),
      accent(kAccent37), label(1, 36), marker(2), label(2, 37)},
     16},
    {0x00073E2A, Test::kLevelByte, 2, 0, {marker(3), label(3, 30)}, 2},
    {0x00073E7A, Test::kLevelByte, 3, 0,
     {marker(4), marker(18), accent(kAccent35), accent(kAccent30), label(4, 35), label(18, 30)}, 6},
    {0x00073EFE, Test::kLevelByte, 4, 0, {marker(5), label(5, 30)}, 2},
    {0x00073F4E, Test::kLevelByte, 5, 0,
     {marker(6), marker(19), accent(kAccent35), accent(kAccent30), label(6, 35), label(19, 30)}, 6},
    {0x00073FD2, Test::kLevelByte, 6, 0,
     {marker(7), marker(20), accent(kAccent35), accent(kAccent30), label(7, 35), label(20, 30)}, 6},
    {0x00074056, Test::kLevelByte, 7, 0, {marker(8), label(8, 30)}, 2},
    {0x000740A6, Test::kLevelByte, 8, 0, {marker(9), label(9, 30)}, 2},
    {0x000740F6, Test::kLevelByte, 9, 0, {marker(10), label(10, 30)}, 2},
    {0x00074146, Test::kLevelByte, 10, 0, {marker(11), label(11, 30)}, 2},
    {0x00074196, Test::kSecret, 0, 0, {marker(12), accent(kAccent30), label(12, 30)}, 3},
    {0x00074208, Test::kRoute, 1, 7, {marker(21), accent(kAccent31), label(21, 31)}, 3},
    {0x00074245, Test::kRoute, 2, 6, {marker(23), accent(kAccent31), label(23, 31)}, 3},
    {0x00074298, Test::kRoute, 3, 4, {marker(25), accent(kAccent31), label(25, 31)}, 3},
    {0x000742F3, Test::kBonus, 1, 0, {marker(22), accent(kAccent32), label(22, 32)}, 3},
    {0x0007434D, Test::kBonus, 2, 0, {marker(24), accent(kAccent33), label(24, 33)}, 3},
    {0x000743A7, Test::kBonus, 3, 0, {marker(26), accent(kAccent34), label(26, 34)}, 3},
    {0x000743FE, Test::kFourthHero, 0, 0, {marker(27), label(27, 35)}, 2},
};

bool last_level_beaten() {
    vavodo_call(sub_00073960, 0x00073C63);
    return (g_eax & 0xFF) != 0;
}

bool case_passes(const RevealCase& c) {
    switch (c.test) {
    case Test::kNone: return true;
    case Test::kLevelByte: return any_hero_beat_level(c.arg, 0x00073C62);
    case Test::kSecret: return last_level_beaten() && any_hero_beat_level(Pr::kSecretLevel, 0x00073C62);
    case Test::kRoute: return hero_banked_level(c.arg, 0x00073C64) >= 4 && place_available(c.via, 0x00073C65);
    case Test::kBonus:
        return rd8(Pr::kUnlockAll) != 0 || (last_level_beaten() && hero_banked_level(c.arg, 0x00073C64) > 8);
    case Test::kFourthHero: return hero_beat_level(Pr::kFourthHeroLevel, 4, 0x00073C62);
    }
    return false;
}

void reveal(const RevealCase& c) {
    for (uint32_t k = 0; k < c.count; k++) {
        const Step& s = c.steps[k];
        switch (s.op) {
        case Op::kMarker: show_map_element(place_marker_element(s.a), 1, 0x00073C66); break;
        case Op::kAccent: show_map_element(rd32(s.a), 1, 0x00073C66); break;
        case Op::kLabel: restart_effect_at_place(s.b, s.a, 0x00073C67); break;
        }
    }
}

}  // namespace

// ecx ignored: every reveal byte 2..19 that is set chooses its case in the
// image's table; the case reveals its places when its test passes.
void sub_00073C60() {
    for (uint32_t n = 0; n < kRevealBytes; n++) {
        vavodo_call_cdecl(sub_000D2470, 0x00073C61, {n});
        if ((g_eax & 0xFF) == 0 || n - kFirstCaseByte >= kCases) continue;
        const uint32_t word = rd32(kCaseTable + 4 * (n - kFirstCaseByte));
        const RevealCase* found = nullptr;
        for (const RevealCase& c : kRevealCases)
            if (c.address == word) found = &c;
        if (found == nullptr) {
            vavodo_ijump(word);
            return;
        }
        if (!case_passes(*found)) continue;
        reveal(*found);
        vavodo_call_cdecl(sub_000D2460, 0x00073C68, {n, 0});
    }
    vavodo_ret();
}
