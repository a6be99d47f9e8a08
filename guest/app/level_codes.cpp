// The levels' codes: the direct start's choice by a tweak, the level's
// package file name and its sound-set name. The two names are cut to their
// 64-byte buffers (the sound set's ends where the file name's begins).
#include "guest/app/game_progress.h"
#include "guest/app/package_area.h"
#include "runtime/vavodo.h"

using app::LevelState;
using app::PackageArea;

namespace {

const uint32_t kCodes = 0x17B7A4;  // 15 x {code string, unused word}
const uint32_t kLevelTweak = 0x174120, kSoundSetTweak = 0x17BA38;
const uint32_t kSoundSetName = 0x4AB170, kFileName = 0x4AB1B0, kNameBytes = 64;
const int32_t kLastLevel = 14;

uint32_t code_of(uint32_t level) { return rd32(kCodes + 8 * level); }

// The tweak's string value, or 0 when it is not set.
uint32_t tweak(uint32_t name, uint32_t ra) {
    vavodo_call_cdecl(sub_000E3AF0, ra, {name});
    return g_eax;
}

// Copies `source` from `at` into the buffer, keeping room for the zero;
// false when it had to be cut.
bool put(uint32_t buffer, uint32_t& at, uint32_t source, bool with_zero) {
    for (uint32_t i = 0;; i++) {
        const uint8_t c = rd8(source + i);
        if (c == 0 || at == kNameBytes - 1) {
            if (with_zero || c != 0) wr8(buffer + at, 0);
            return c == 0;
        }
        wr8(buffer + at++, c);
    }
}

}  // namespace

// Level 14 with the level tweak set: the level whose code the tweak names.
void sub_000D1A10() {
    if (static_cast<int32_t>(rd32(LevelState::kNumber)) == kLastLevel) {
        const uint32_t value = tweak(kLevelTweak, 0x000D1A11);
        if (value != 0) {
            for (uint32_t level = 0; level <= static_cast<uint32_t>(kLastLevel); level++)
                if (vavodo_guest_streq(value, code_of(level))) {
                    wr32(LevelState::kNumber, level);
                    break;
                }
        }
    }
    vavodo_ret();
}

// eax the level's package file name: its name, then its code (or level
// 14's tweak).
void sub_000D1A70() {
    for (uint32_t i = 0; i < kNameBytes; i += 4) wr32(kFileName + i, 0);
    const uint32_t level = rd32(LevelState::kNumber);
    uint32_t at = 0;
    bool whole = put(kFileName, at, rd32(LevelState::kName), false);
    uint32_t code = code_of(level);
    if (static_cast<int32_t>(level) == kLastLevel) {
        const uint32_t value = tweak(kLevelTweak, 0x000D1A71);
        if (value != 0) code = value;
    }
    whole = put(kFileName, at, code, true) && whole;
    if (!whole) VAVODO_LOG_ONCE("[LEVEL] level %d's file name is cut to %u bytes\n", static_cast<int32_t>(level), kNameBytes - 1);
    g_eax = kFileName;
    vavodo_ret();
}

// eax the level's sound-set name: its code; level 14's from its tweak or
// else the shared area's package base name.
void sub_000D1B30() {
    const uint32_t level = rd32(LevelState::kNumber);
    uint32_t source = code_of(level);
    if (static_cast<int32_t>(level) == kLastLevel) {
        const uint32_t value = tweak(kSoundSetTweak, 0x000D1B31);
        source = value != 0 ? value : PackageArea::kShared + PackageArea::kBaseName;
    }
    uint32_t at = 0;
    if (!put(kSoundSetName, at, source, true))
        VAVODO_LOG_ONCE("[LEVEL] level %d's sound-set name is cut to %u bytes\n", static_cast<int32_t>(level), kNameBytes - 1);
    g_eax = kSoundSetName;
    vavodo_ret();
}
