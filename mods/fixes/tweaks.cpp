// The tweak lookup by name (guest 0x000E3AF0), replaced whole: the game's own
// table is never searched. The definitions come from MK_TWEAKS, read at the
// first lookup; each value lives in guest memory, a number as a 4-byte
// integer, anything else as text, one after another from 0x004B91F0.
#include "mods/fixes/tweaks.h"

#include <cstring>

#include "mods/fixes/fix_text.h"
#include "mods/fixes/game_words.h"
#include "mods/net/net_state.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr int kMaxTweaks = 16;
constexpr size_t kMaxText = 47;      // longest name or value kept
constexpr size_t kMaxAsked = 63;     // longest name a lookup compares
constexpr uint32_t kStorage = 0x004B91F0;

struct Tweak {
    char name[kMaxText + 1];
    uint32_t value;  // guest address of the value
};

Tweak g_tweaks[kMaxTweaks];
int g_count = -1;  // -1 until MK_TWEAKS has been read
uint8_t g_post;    // a post-level screen has been current during a lookup

void copy_cut(char* to, const char* from, size_t length) {
    if (length > kMaxText) length = kMaxText;
    std::memcpy(to, from, length);
    to[length] = 0;
}

void parse(const char* text) {
    g_count = 0;
    if (!text) return;
    uint32_t storage = kStorage;
    const char* at = text;
    while (*at && g_count < kMaxTweaks) {
        const char* end = std::strchr(at, ';');
        if (!end) end = at + std::strlen(at);
        const char* equals = static_cast<const char*>(std::memchr(at, '=', static_cast<size_t>(end - at)));
        if (equals) {
            Tweak& t = g_tweaks[g_count++];
            copy_cut(t.name, at, static_cast<size_t>(equals - at));
            char value[kMaxText + 1];
            copy_cut(value, equals + 1, static_cast<size_t>(end - equals - 1));
            t.value = storage;
            if (fixes::digits_only(value)) {
                wr32(storage, static_cast<uint32_t>(fixes::switch_number(value)));
                storage += 4;
            } else {
                const uint32_t length = static_cast<uint32_t>(std::strlen(value));
                vavodo_copy_in(storage, value, length + 1);
                storage += (length + 4) & ~3u;
            }
        }
        at = *end ? end + 1 : end;
    }
}

// The asked name, at most 63 characters of it.
void read_asked(uint32_t name_address, char (&asked)[kMaxAsked + 1]) {
    size_t n = 0;
    for (; n < kMaxAsked; n++) {
        asked[n] = static_cast<char>(rd8(name_address + static_cast<uint32_t>(n)));
        if (!asked[n]) break;
    }
    asked[n] = 0;
}

uint32_t find(const char* asked) {
    for (int i = 0; i < g_count; i++)
        if (fixes::same_ignoring_case(asked, g_tweaks[i].name)) return g_tweaks[i].value;
    return 0;
}

void note_post_level_screen() {
    const uint32_t screen = rd32(fixes::kScreenId);
    if (screen == 7 || screen == 9 || screen == 10) g_post = 1;
}

// Online, once a level's results have been shown, the start-up tweaks no
// longer start a level or skip the main menu.
bool held_back(const char* asked) {
    using fixes::same_ignoring_case;
    return g_post && mk_net_on() && (same_ignoring_case(asked, "LEVEL") || same_ignoring_case(asked, "SKIPMAINMENU"));
}

}  // namespace

void tweaks_reset() {
    g_count = -1;
    g_post = 0;
}

void sub_000E3AF0() {
    if (g_count < 0) parse(mk_getenv("MK_TWEAKS"));
    const uint32_t name_address = vavodo_arg(0);
    uint32_t value = 0;
    char asked[kMaxAsked + 1] = {};
    if (g_count > 0 && name_address) {
        read_asked(name_address, asked);
        value = find(asked);
    }
    note_post_level_screen();
    if (value && held_back(asked)) value = 0;
    vavodo_take_over(value, 0);
}
