// Thin overrides over the game's debug prints, its text lookup by string id
// and its package chunk handler. With their switches unset they only run
// the game's bodies.
#include "mods/fixes/text_logs.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPrintBuffer = 512, kChannelBuffer = 256;  // below the entry stack pointer
constexpr uint32_t kKeys = 256, kTextUnits = 44;
constexpr uint32_t kStrlogAfterMs = 5000;
constexpr uint32_t kChunkWords = 96;

struct TextLogs {
    int gamelog = -1, strlog = -1;  // MK_GAMELOG, MK_STRLOG; -1 unread
    uint32_t seen[kKeys] = {};
    uint32_t ns = 0;
};
TextLogs s_text;

bool gamelog_on() {
    if (s_text.gamelog < 0) s_text.gamelog = mk_getenv("MK_GAMELOG") ? 1 : 0;
    return s_text.gamelog == 1;
}

// The print's text as the body left it below the entry stack pointer: up to
// its zero, at most `limit` characters, line breaks as blanks.
void log_print(uint32_t buffer, uint32_t limit, const char* tag) {
    std::string text;
    for (uint32_t k = 0; k < limit; k++) {
        const char c = static_cast<char>(rd8(buffer + k));
        if (c == 0) break;
        text.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    if (!text.empty()) mk_dbg("[GAME%s] %s\n", tag, text.c_str());
}

// The printable head of a UTF-16 text: units 32 to 126, at most 44.
std::string printable_head(uint32_t text) {
    std::string out;
    if (text < 0x00010000u || text > 0x87FFFFFFu) return out;
    for (uint32_t k = 0; k < kTextUnits && fixes::readable(text + 2 * k) && fixes::readable(text + 2 * k + 1); k++) {
        const uint16_t unit = rd16(text + 2 * k);
        if (unit < 32 || unit > 126) break;
        out.push_back(static_cast<char>(unit));
    }
    return out;
}

void log_lookup(uint32_t id, uint32_t ra, uint32_t result) {
    const uint32_t key = id ^ (ra << 12);
    for (uint32_t k = 0; k < s_text.ns; k++)
        if (s_text.seen[k] == key) return;
    if (s_text.ns == kKeys) return;
    s_text.seen[s_text.ns++] = key;
    mk_dbg("[STRLOG] t %u id %u (0x%X) from %06X -> %08X '%s' | player %08X depth %d\n", mk_game_ms, id, id, ra,
           result, printable_head(result).c_str(), rd32(fixes::kPlayer), coop_depth);
}

}  // namespace

void text_logs_reset() { s_text = {}; }

// (format, values...; the caller removes them): the game's debug print.
void sub_000E3CA0() {
    const uint32_t entry = g_esp;
    sub_000E3CA0_gen();
    if (gamelog_on()) log_print(entry - kPrintBuffer, kPrintBuffer - 1, "");
}

// (channel, format, values...; the caller removes them): the game's channel print.
void sub_000E5220() {
    const uint32_t entry = g_esp;
    sub_000E5220_gen();
    if (gamelog_on()) log_print(entry - kChannelBuffer, kChannelBuffer - 1, "SCR");
}

// ecx set; (id): eax the text; pops 4. Each text listed once per caller
// after the game's first five seconds.
void sub_0003FA60() {
    const uint32_t id = vavodo_arg(0), ra = vavodo_caller_ra();
    sub_0003FA60_gen();
    if (s_text.strlog < 0) s_text.strlog = mk_getenv("MK_STRLOG") ? 1 : 0;
    if (s_text.strlog == 1 && mk_game_ms > kStrlogAfterMs) log_lookup(id, ra, g_eax);
}

// ecx the world-step record; (chunk, key): eax the game's; pops 8. The
// chunk's first 96 words, as far as memory goes, before the game's handler.
void sub_000F4380() {
    if (mk_getenv("MK_PKCHUNK")) {
        const uint32_t chunk = vavodo_arg(0);
        std::string text;
        if (chunk > 0xFFFFu) {
            char word[16];
            for (uint32_t k = 0; k < kChunkWords && fixes::readable(chunk + 4 * k + 3); k++) {
                std::snprintf(word, sizeof word, " %08X", rd32(chunk + 4 * k));
                text += word;
            }
        }
        mk_dbg("[PKCHUNK] %08X:%s\n", chunk, text.c_str());
    }
    sub_000F4380_gen();
}
