// The co-op HUD pass's diagnostics. Every read through a word of the HUD (a
// list's table, an item's text, the dump's pointer at +0x40) follows the
// valid-pointer rule, a span only when all of it lies below 0x88000000.
#include "mods/coop_hud/hud_pass_logs.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "guest/app/game_progress.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_hud/hud_model.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/vavodo.h"

namespace {

using E = app::MenuElement;
constexpr uint32_t kHealth = 0x2FC, kMaximum = 0x300;
// HudModel::kItemBytes is 220, so an item is dumped as 55 words at offsets 0 to 0xD8.
constexpr uint32_t kItemWords = HudModel::kItemBytes / 4;  // 55
constexpr uint32_t kHeroQuery = 0x000D2310;
constexpr uint32_t kRatingPopup = 14;

// Per player: the periods of the sword lines, the strip lines and dumps,
// and the gauge probe's last signature and dump.
COOP_PP(uint32_t, s_sword_t, 0);
COOP_PP(uint32_t, s_sword_words_t, 0);
COOP_PP(uint32_t, s_strip_t, 0);
COOP_PP(uint32_t, s_strip_dump_t, 0);
COOP_PP(uint32_t, s_gauge_sig, 0);
COOP_PP(uint32_t, s_gauge_t, 0);

// The list dump's times (read once) and the ones already dumped in this run.
constexpr int kDumpTimes = 16;
// -1 means the variable has not been read yet, while 0 means it was read and named no time. The
// difference keeps coop_hudlist_dump from parsing it again each frame.
int s_dump_n = -1;
uint32_t s_dump_at[kDumpTimes];
// One bit per entry of s_dump_at. kDumpTimes must stay at 32 or below for the shift by the entry's
// index to fit this word.
uint32_t s_dump_done;

// A log period's stamp: the clock, 1 for a clock of 0 (0 is never).
uint32_t stamp_of(uint32_t now) { return now ? now : 1; }

// Due once `period` ms passed since the stamp.
bool due(uint32_t& stamp, uint32_t now, uint32_t period) {
    // The subtraction is unsigned, so the wait stays right when the clock wraps. With a stamp of
    // 1000 and a period of 400, a clock of 1399 is too early and 1400 is due. A stamp of 0 is due
    // at once.
    if (stamp && now - stamp < period) return false;
    stamp = stamp_of(now);
    return true;
}

int32_t i32(uint32_t at) { return static_cast<int32_t>(rd32(at)); }

// A line built in a buffer, cut at its end.
struct line_text {
    // The buffer belongs to the caller and must outlive this object. `room` counts the closing
    // zero, so at most room - 1 characters are kept.
    char* text;
    size_t room, used = 0;
    line_text(char* buffer, size_t bytes) : text(buffer), room(bytes) { text[0] = 0; }
    __attribute__((format(printf, 2, 3))) void add(const char* format, ...) {
        if (used + 1 >= room) return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text + used, room - used, format, args);
        va_end(args);
        // vsnprintf returns the length it wanted, not what it wrote, so the sum is held at the
        // closing zero. In a buffer of 800 with 790 used, a piece of 14 would give 804. `used`
        // becomes 799, and later calls return at the first test.
        if (n > 0) used = std::min(used + static_cast<size_t>(n), room - 1);
    }
};

// The 55 words of an item, " offset:word" each.
void item_words(line_text& out, uint32_t item) {
    // A whole item takes 656 characters: 4 words with a one-digit offset at 11 each and 51 at 12.
    // A buffer for it needs 657 bytes or the last words are cut.
    for (uint32_t w = 0; w < kItemWords; w++) out.add(" %X:%08X", 4 * w, rd32(item + 4 * w));
}

// Up to `limit` low bytes of the UTF-16 units at `from`, to the first zero
// unit; nothing when the span does not lie in guest memory.
void low_bytes(char* out, uint32_t from, uint32_t limit) {
    out[0] = 0;
    // The whole span of `limit` units must be readable, even if the text would end sooner. `out`
    // needs limit + 1 bytes and is an empty string when the span is refused.
    if (!coop_span_ok(from, 2 * limit)) return;
    uint32_t i = 0;
    for (; i < limit; i++) {
        const uint16_t unit = rd16(from + 2 * i);
        if (!unit) break;
        // The high byte is dropped, so a unit such as 0x0141 is logged as 0x41, the letter A.
        out[i] = static_cast<char>(unit & 0xFF);
    }
    out[i] = 0;
}

// The item's text: at its address, inline below 0x10000.
void item_text(char* out, uint32_t item, uint32_t limit) {
    const uint32_t at = rd32(item + E::kText);
    // A text word below 0x10000 is not taken as an address; the characters are then read from the
    // buffer inside the item itself.
    low_bytes(out, at < 0x10000u ? item + E::kTextBuf : at, limit);
}

// --- the HUD list dump ---------------------------------------------------------

void read_dump_times() {
    // Set before the variable is looked at, so an unset or empty one also counts as read.
    s_dump_n = 0;
    const char* text = mk_getenv("MK_COOP_HUDLISTDUMP");
    while (text && *text && s_dump_n < kDumpTimes) {
        char* end = nullptr;
        const unsigned long ms = std::strtoul(text, &end, 10);
        // No digits here ends the list, and so does anything but a comma after a number.
        // "5000,12000" gives two times, "5000;7000" just 5000.
        if (end == text) break;
        s_dump_at[s_dump_n++] = static_cast<uint32_t>(ms);
        text = *end == ',' ? end + 1 : end;
        if (*end != ',') break;
    }
}

void strip_item_24(uint32_t table, uint32_t count) {
    constexpr uint32_t kQuiverWordsAt = 0x40, kPointedWords = 16;
    // The list must be long enough to hold the quiver item, and the table readable up to that
    // item's end, before either is touched.
    if (count <= HudModel::kQuiver || !coop_span_ok(table, (HudModel::kQuiver + 1) * HudModel::kItemBytes)) return;
    const uint32_t item = hud_item(table, HudModel::kQuiver);
    char text[800];
    line_text whole{text, sizeof text};
    item_words(whole, item);
    mk_dbg("[COOPHUDL]  0.24 whole:%s\n", text);
    // This word is followed as a guest pointer, so it gets its own span test for the 16 words
    // behind it.
    const uint32_t pointed = rd32(item + kQuiverWordsAt);
    if (!coop_span_ok(pointed, 4 * kPointedWords)) return;
    line_text words{text, sizeof text};
    for (uint32_t w = 0; w < kPointedWords; w++) words.add(" %08X", rd32(pointed + 4 * w));
    mk_dbg("[COOPHUDL]  +40 -> %08X:%s\n", pointed, text);
}

void list_items(int n, uint32_t table, uint32_t count) {
    constexpr uint32_t kMostItems = 64, kTextChars = 20;
    // The count comes from guest memory and is bounded before it is multiplied: 64 items of 220
    // bytes make a span of 14080 at most. Lists that are off get no item lines, just the head line
    // from dump_lists.
    if (!hud_list_on(n) || count < 1 || count > kMostItems || !coop_span_ok(table, count * HudModel::kItemBytes)) return;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t item = hud_item(table, i);
        char text[kTextChars + 1];
        item_text(text, item, kTextChars);
        mk_dbg("[COOPHUDL]   %d.%u %s %d,%d %dx%d col %08X font %d | 00 %08X 04 %08X 18 %08X 1C %08X 28 %08X 30 %08X | "
               "'%s'\n",
               n, i, rd8(item + E::kOn) ? "ON " : "off", i32(item + E::kX), i32(item + E::kY), i32(item + E::kW),
               i32(item + E::kH), rd32(item + E::kColour), i32(item + E::kFont), rd32(item + E::kState),
               rd32(item + E::kKind), rd32(item + E::kTexU), rd32(item + E::kTexV), rd32(item + E::kAlign),
               rd32(item + E::kShadow), text);
    }
}

void dump_lists(int entry, uint32_t elapsed) {
    // -1.00 in the log stands for a record that could not be read.
    const float rating = coop_span_ok(coop_rec_addr, 8) ? rdf(coop_rec_addr + 4) : -1.0f;
    mk_dbg("[COOPHUDL] dump %d at t %u (player 1's rating +4 %.2f)\n", entry, elapsed, static_cast<double>(rating));
    for (int n = 0; n < HudModel::kLists; n++) {
        const uint32_t table = hud_list_table(n), count = hud_list_count(n);
        mk_dbg("[COOPHUDL]  list %d table %08X n %u on %d\n", n, table, count, rd8(app::Hud::kShowFlags + n));
        // List 0 gets its quiver item dumped in full even while the list is off, as strip_item_24
        // does not look at the show flag.
        if (n == 0) strip_item_24(table, count);
        list_items(n, table, count);
    }
}

// --- the sword and strip logs ----------------------------------------------------

// A line's head, then player 1's strip items 0 to 22.
void sword_line(const char* head) {
    char text[1200];
    line_text line{text, sizeof text};
    line.add("%s", head);
    for (uint32_t k = 0; k <= 22; k++) {
        const uint32_t item = HudModel::strip_item(k);
        line.add(" %u:%u,%d,%dx%d,%08X", k, rd8(item + E::kOn), i32(item + E::kX), i32(item + E::kW), i32(item + E::kH),
                 rd32(item + E::kColour));
    }
    mk_dbg("%s\n", text);
}

}  // namespace

void coop_hudlist_dump(uint32_t now) {
    // Times count from coop_p2_t0, so nothing is read or dumped while it is 0.
    if (!coop_p2_t0) return;
    if (s_dump_n < 0) read_dump_times();
    const uint32_t elapsed = now - coop_p2_t0;
    for (int i = 0; i < s_dump_n; i++) {
        const uint32_t bit = 1u << i;
        // A time fires in the first call at or after it, so a skipped millisecond loses nothing
        // and the times may stand in any order. The done bits are not cleared when coop_p2_t0
        // changes, so an entry is dumped once per program run.
        if ((s_dump_done & bit) || elapsed < s_dump_at[i]) continue;
        s_dump_done |= bit;
        dump_lists(i, elapsed);
    }
}

void coop_sword_logs(uint32_t now) {
    if (!mk_getenv("MK_COOP_SWORDLOG")) return;
    const uint32_t p1 = coop_first_char;
    // 0x30C takes in the furthest word read below, the one at +308. Without a readable character
    // the lines still appear, with zeros for his words.
    const bool there = coop_span_ok(p1, 0x30C);
    const auto word = [&](uint32_t offset) { return there ? i32(p1 + offset) : 0; };
    char head[160];
    if (due(s_sword_t, now, 400)) {
        std::snprintf(head, sizeof head, "[SWORD] t %u P1 hp %d/%d |", now, word(kHealth), word(kMaximum));
        sword_line(head);
    }
    // This line has its own stamp. Both stamps are tested in the same call with the same period,
    // so the short and the long line come out together.
    if (due(s_sword_words_t, now, 400)) {
        // The value at +304 is 16 bits wide and signed: 0xFFFF is logged as -1.
        const int16_t ammo = there ? static_cast<int16_t>(rd16(p1 + 0x304)) : int16_t{0};
        std::snprintf(head, sizeof head, "[SWORD] t %u P1 hp %d/%d +2F8 %d +300 %d +304 %d +308 %d |", now,
                      word(kHealth), word(kMaximum), word(0x2F8), word(0x300), ammo, word(0x308));
        sword_line(head);
    }
}

void coop_strip_logs(uint32_t now) {
    if (mk_getenv("MK_VS_STRIPLOG") && due(s_strip_t, now, 250)) {
        const bool all = mk_getenv("MK_VS_STRIPALL") != nullptr;
        for (uint32_t k = 0; k <= 16; k++) {
            if (!all && k != 0 && k != 1 && k != 2 && k != 7 && k != 8 && k != 16) continue;
            const uint32_t item = HudModel::strip_item(k);
            mk_dbg("[STRIP] t %u el %u on %u x %d y %d w %d h %d col %08X tex %08X\n", now, k, rd8(item + E::kOn),
                   i32(item + E::kX), i32(item + E::kY), i32(item + E::kW), i32(item + E::kH), rd32(item + E::kColour),
                   rd32(item + E::kTexU));
        }
    }
    if (mk_getenv("MK_VS_STRIPDUMP") && due(s_strip_dump_t, now, 3000)) {
        constexpr size_t kMostChars = 900;
        char text[kMostChars + 1];
        for (uint32_t k : {0u, 16u}) {
            line_text words{text, sizeof text};
            item_words(words, HudModel::strip_item(k));
            mk_dbg("[STRIPD] el %u:%s\n", k, text);
        }
        // coop_strip_logs runs first among the panel steps, so copy 0 is logged as it stood before
        // this frame's strip step.
        if (coop_el_mem) {
            line_text words{text, sizeof text};
            item_words(words, coop_el(0));
            mk_dbg("[STRIPD] copy 0:%s\n", text);
        }
    }
}

// The post pass calls this before it puts hidden gauge items back, so the shown flags are the ones
// the game's draw has just used.
void coop_gauge_probe(uint32_t now) {
    if (!mk_getenv("MK_COOP_GAUGEPROBE")) return;
    uint32_t sig = 0;
    // Multiplying by 31 makes the order count: 1 then 2 gives 33, 2 then 1 gives 63. The signature
    // takes in the two experience words and each item's height, colour and shown flag, so a move
    // alone writes no line.
    const auto mix = [&sig](uint32_t v) { sig = sig * 31u + v; };
    mix(rd32(app::Hud::kExperienceShown));
    mix(rd32(app::Hud::kExperienceSpan));
    for (uint32_t k = 0; k < HudModel::kGaugeItems; k++) {
        const uint32_t item = HudModel::gauge_item(k);
        mix(rd32(item + E::kH));
        mix(rd32(item + E::kColour));
        mix(rd8(item + E::kOn));
    }
    // A change within 200 ms of the last line returns without storing the signature. It still
    // differs at a later call and is logged then, unless the gauge has gone back meanwhile.
    if (sig == s_gauge_sig || (s_gauge_t && now - s_gauge_t < 200)) return;
    s_gauge_sig = sig;
    s_gauge_t = stamp_of(now);
    // The guest function is called after the change and time tests, so quiet frames do not run it.
    const uint32_t hero = mk_gcall(kHeroQuery, 0, 0, nullptr);
    const uint32_t record = app::GameProgress::hero_progress(hero);
    const bool there = coop_span_ok(record, 0x7C);
    char text[1200];
    line_text line{text, sizeof text};
    for (uint32_t k = 0; k < HudModel::kGaugeItems; k++) {
        const uint32_t item = HudModel::gauge_item(k);
        if (!rd8(item + E::kOn)) continue;
        line.add(" %u(%d,%d %dx%d %08X)", k, i32(item + E::kX), i32(item + E::kY), i32(item + E::kW),
                 i32(item + E::kH), rd32(item + E::kColour));
    }
    const uint32_t popup = HudModel::gauge_item(kRatingPopup);
    char rating[41];
    // The rating is read from the item's inline buffer whatever its text word holds; that word is
    // logged beside it as ptr.
    low_bytes(rating, popup + E::kTextBuf, 40);
    // t is counted from coop_p2_t0 here, unlike the sword and strip lines, which log the clock
    // itself.
    mk_dbg("[COOPGAUGE] hero %u record %08X: +6C %d +78 %d | [COOPGAUGE] t %u exp %d/%d | on:%s | rating '%s' ptr "
           "%08X\n",
           hero, record, there ? i32(record + 0x6C) : 0, there ? i32(record + 0x78) : 0, now - coop_p2_t0,
           i32(app::Hud::kExperienceShown), i32(app::Hud::kExperienceSpan), text, rating, rd32(popup + E::kText));
}

void coop_hud_pass_logs_reset_for_tests() {
    // Makes the next coop_hudlist_dump read the variable again. The stamps kept per player are
    // left as they are.
    s_dump_n = -1;
    s_dump_done = 0;
    for (uint32_t& at : s_dump_at) at = 0;
}
