// A character's show/hide and a skinned model's draw run only when the
// pointers they are about to follow are plausible; otherwise the call
// returns as the game's would, having done nothing, and says so in the log.
//
// Beyond the game: a model's name for the log is copied at most 63
// characters, from guest memory only.
#include "mods/fixes/stale_guards.h"

#include <cstdint>
#include <string>

#include "guest/spawning/game_object.h"
#include "mods/fixes/game_words.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

bool object(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool class_table(uint32_t p) { return p >= 0x00012000u && p <= 0x008E4B1Fu; }
bool code(uint32_t p) { return p >= 0x00012000u && p <= 0x0016FF9Fu; }

// An object whose class table is plausible with its first entry in code.
bool plausible(uint32_t p) { return object(p) && class_table(rd32(p)) && code(rd32(rd32(p))); }

// Show/hide: the character, its model and every attached object with its slot 12.
constexpr uint32_t kModel = 0x3D0, kAttachedCount = 0x174, kAttached = 0x74, kAttachedMost = 32, kSlotShow = 0x30;
bool show_hide_plausible(uint32_t self) {
    if (!plausible(self)) return false;
    const uint32_t model = rd32(self + kModel);
    if (!object(model)) return false;
    const uint32_t n = rd32(model + kAttachedCount);
    if (n > kAttachedMost) return false;
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t attached = rd32(model + kAttached + 8 * k);
        if (!plausible(attached) || !code(rd32(rd32(attached) + kSlotShow))) return false;
    }
    return true;
}

// Skinned draw: the part table and its count (at most 64 parts drawn).
constexpr uint32_t kParts = 0x5EC, kPartCount = 0x2C, kPartsMost = 64;
constexpr uint32_t kDumpBytes = 1536;
constexpr uint32_t kNameChars = 63;

struct GuardLog {
    uint32_t show_hide_lines = 0;
    uint32_t seen[64] = {};
    uint32_t seen_count = 0;
    uint32_t skipped = 0;
};
GuardLog s_guards;

std::string name_text(uint32_t p) {
    if (!object(p) || !fixes::readable(p)) return "?";
    std::string s;
    for (uint32_t k = 0; k < kNameChars && fixes::readable(p + k); k++) {
        const char c = static_cast<char>(rd8(p + k));
        if (!c) break;
        s += c;
    }
    return s;
}

void list_model(uint32_t self, uint32_t parts, uint32_t count) {
    for (uint32_t k = 0; k < s_guards.seen_count; k++)
        if (s_guards.seen[k] == self) return;
    if (s_guards.seen_count >= 64) return;
    s_guards.seen[s_guards.seen_count++] = self;
    const bool is = object(self);
    mk_dbg("[SKINDRAW] %08X vt %08X owner %08X model %08X parts %u\n", self, is ? rd32(self) : 0,
           is ? rd32(self + game_object::kHolder) : 0, parts, count);
}

}  // namespace

void stale_guards_reset() { s_guards = {}; }

// A character's show/hide (ecx the character, [esp+4] the flag; pops 4).
void sub_000869E0() {
    const uint32_t self = g_ecx;
    if (show_hide_plausible(self) || mk_getenv("MK_ATTACHNOCHECK")) {
        sub_000869E0_gen();
        return;
    }
    if (s_guards.show_hide_lines < 8) {
        s_guards.show_hide_lines++;
        mk_dbg("[ATTACH] show/hide of %08X (class %08X) left out: it or what it carries is gone\n", self,
               object(self) ? rd32(self) : 0);
    }
    vavodo_take_over(g_eax, 4);
}

// A skinned model's draw (ecx the model, one argument; pops 4).
void sub_0002D5C0() {
    const uint32_t self = g_ecx;
    const uint32_t parts = object(self) ? rd32(self + kParts) : 0;
    const uint32_t count = object(parts) ? rd32(parts + kPartCount) : 0xFFFFFFFFu;
    const bool log = mk_getenv("MK_SKINDRAWLOG") != nullptr;
    if (log) list_model(self, parts, count);
    if (object(parts) && count <= kPartsMost) {
        sub_0002D5C0_gen();
        return;
    }
    s_guards.skipped++;
    if (s_guards.skipped <= 10) {
        const bool is = object(self);
        mk_dbg("[SKINDRAW] %08X (vt %08X, owner %08X, '%s'): model %08X with %u parts -- not drawn\n", self,
               is ? rd32(self) : 0, is ? rd32(self + game_object::kHolder) : 0,
               is ? name_text(rd32(self + game_object::kName)).c_str() : "?", parts, count);
    }
    if (s_guards.skipped == 1 && log && object(self)) {
        for (uint32_t o = 0; o < kDumpBytes; o += 32)
            mk_dbg("[SKINDRAW]   +%03X %08X %08X %08X %08X %08X %08X %08X %08X\n", o, rd32(self + o), rd32(self + o + 4),
                   rd32(self + o + 8), rd32(self + o + 12), rd32(self + o + 16), rd32(self + o + 20),
                   rd32(self + o + 24), rd32(self + o + 28));
    }
    vavodo_take_over(g_eax, 4);
}
