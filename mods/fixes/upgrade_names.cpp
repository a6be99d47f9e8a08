// The search for hero 4's upgrade and move names, their upkeep and dump.
#include "mods/fixes/upgrade_names.h"

#include <string>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/lang.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

// Searches two address ranges of guest memory for a fixed run of three names, then records the
// strings near it that contain one of a list of keys. upn_find drops the old records and runs
// scan, which hands an anchor's address to window, which hands accepted strings to record. The
// arrays run in parallel, so index n below s_upn_n is one string in all of them. The frame hook
// compares the records with guest memory through dump, and calls upn_set when s_guest differs from
// s_upn_cur.
int s_upn_n;
uint32_t s_upn_at[kUpgradeNameMax];
uint32_t s_upn_len[kUpgradeNameMax];
std::vector<uint16_t> s_upn_orig[kUpgradeNameMax], s_upn_now[kUpgradeNameMax];
int s_upn_cur = -1;

namespace {

using fixes::kHeroByte;
constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kWindowBefore = 0x3000, kWindowAfter = 0x400;
constexpr uint32_t kLongest = 200;
constexpr uint64_t kDumpMs = 4000;

// The three names, each with its zero, one after the other.
const char kAnchor[] = "Triple Strike\0Double Hack\0Highfolk Bow";
// The names with their zeros are 14 + 12 + 13 = 39 characters, so a match spans 78 bytes of UTF-16
// text.
constexpr uint32_t kAnchorChars = sizeof kAnchor;  // with the last zero

const char* const kKeys[] = {
    "Halvard's",           "Ranger Fury",       "Highfolk Bow",         "Harrowmark Bow",
    "Vallenor Bow",        "Strength of the Stewards", "Strength of Halvard", "Strength of Arvanel",
    "Strength of the Twinwardens", "Wilderness Rage", "Master Swordsman",  "Wrath of Westerhold",
    "Sword Parry",         "Bane of Corvath",   "Fire with the A button",
};
// kNoKey has to equal the length of kKeys, and kButtonKey the index of its last entry; a key added
// to the list moves both.
constexpr int kNoKey = 15, kButtonKey = 14;

bool mapped(uint32_t a) { return fixes::readable(a); }

bool printable(uint16_t c) { return c >= 32 && c <= 126; }

bool anchor_at(uint32_t a) {
    if (!mapped(a + 2 * kAnchorChars)) return false;
    for (uint32_t k = 0; k < kAnchorChars; k++)
        if (rd16(a + 2 * k) != static_cast<uint8_t>(kAnchor[k])) return false;
    return true;
}

std::string narrow(uint32_t a, uint32_t chars) {
    std::string s;
    for (uint32_t k = 0; k < chars; k++) s.push_back(static_cast<char>(rd16(a + 2 * k) & 0xFF));
    return s;
}

int key_of(const std::string& s) {
    for (int k = 0; k < kNoKey; k++)
        if (s.find(kKeys[k]) != std::string::npos) return k;
    return kNoKey;
}

void record(uint32_t at, uint32_t chars) {
    if (s_upn_n >= kUpgradeNameMax) return;
    const int n = s_upn_n++;
    s_upn_at[n] = at;
    s_upn_len[n] = chars;
    s_upn_orig[n].assign(chars + 1, 0);
    for (uint32_t k = 0; k < chars; k++) s_upn_orig[n][k] = rd16(at + 2 * k);
    s_upn_now[n] = s_upn_orig[n];
}

// The strings of one window around the anchor at `a`.
void window(uint32_t a) {
    bool no_string_seen = false;  // a 7-character "No…g" string, or the button text taken
    for (uint32_t p = a - kWindowBefore; p < a + kWindowAfter; p += 2) {
        // A string starts at a printable character right after a zero word, so the middle of a
        // longer text is passed over.
        if (!mapped(p - 2) || !mapped(p) || !printable(rd16(p)) || rd16(p - 2) != 0) continue;
        uint32_t l = 0;
        while (l < kLongest && mapped(p + 2 * l) && printable(rd16(p + 2 * l))) l++;
        // A run still going after 200 characters has no zero here and is dropped, as are texts of
        // one or two characters.
        if (!mapped(p + 2 * l) || rd16(p + 2 * l) != 0 || l <= 2) continue;
        const std::string s = narrow(p, l);
        if (l == 7 && s[0] == 'N' && s[1] == 'o' && s[6] == 'g') no_string_seen = true;
        const int key = key_of(s);
        // The button text is taken at most once per window, and not at all after a seven-character
        // No...g string; kNoKey fails both tests.
        const bool take = key < kButtonKey || (key == kButtonKey && !no_string_seen);
        if (key == kButtonKey && take) no_string_seen = true;
        if (take) record(p, l);
        // This lands on the terminating zero; the loop's own step then reaches the word after it,
        // where the next string may begin.
        p += 2 * l;
    }
}

void scan(uint32_t from, uint32_t to) {
    uint32_t a = from;
    while (a <= to) {
        const uint32_t page_end = (a & ~(kPage - 1)) + kPage;
        if (!mapped(a)) {
            a = page_end;
            continue;
        }
        for (; a < page_end && a <= to; a += 2) {
            if (rd16(a) != 'T' || !anchor_at(a)) continue;
            window(a);
            // The address may now lie in another page, so the break returns to the outer loop,
            // which tests it before it is read.
            a += kWindowAfter;  // the scan goes on after the window
            break;
        }
    }
}

uint64_t s_last_dump;
bool s_dumped;

void dump() {
    const uint64_t now = mk_sim_tick();
    if (s_dumped && now - s_last_dump < kDumpMs) return;
    s_dumped = true;
    s_last_dump = now;
    if (s_upn_n == 0 && !mk_lang_on()) upn_find();
    int changed = 0;
    for (int n = 0; n < s_upn_n; n++) {
        bool differs = false;
        for (uint32_t k = 0; k < s_upn_len[n] && !differs; k++) differs = rd16(s_upn_at[n] + 2 * k) != s_upn_orig[n][k];
        if (!differs) continue;
        if (changed++ < 6)
            mk_dbg("[UPNDUMP]   now '%s'\n", narrow(s_upn_at[n], s_upn_len[n] < 150 ? s_upn_len[n] : 150).c_str());
    }
    mk_dbg("[UPNDUMP] lang %d, hero byte %u, guest %d, cur %d: %d of %d strings changed\n", mk_lang_on(),
           static_cast<unsigned>(rd8(kHeroByte)), s_guest, s_upn_cur, changed, s_upn_n);
}

}  // namespace

void upn_find() {
    for (int n = 0; n < kUpgradeNameMax; n++) {
        // Swapping with an empty vector gives the memory back, which clear alone need not do.
        std::vector<uint16_t>().swap(s_upn_orig[n]);
        std::vector<uint16_t>().swap(s_upn_now[n]);
    }
    s_upn_n = 0;
    scan(0x00010000u, 0x03FEFFFEu);
    scan(0x80000000u, 0x87FFFFBFu);
    mk_dbg("[HEROES] %d upgrade name strings\n", s_upn_n);
}

void upgrade_names_frame() {
    if (mk_getenv("MK_UPNDUMP")) dump();
    if (mk_heroes_on() && rd8(kHeroByte) == 4 && s_guest >= 0 && s_guest != s_upn_cur) upn_set(s_guest);
}

void upgrade_names_reset() {
    for (int n = 0; n < kUpgradeNameMax; n++) {
        std::vector<uint16_t>().swap(s_upn_orig[n]);
        std::vector<uint16_t>().swap(s_upn_now[n]);
    }
    s_upn_n = 0;
    s_upn_cur = -1;
    s_last_dump = 0;
    s_dumped = false;
}
