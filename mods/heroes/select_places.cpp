// The character select's places and unlocks: the lock rule and the unlock
// file, the extra characters spawned in the select room, the cursor and the
// select hooks' small helpers.
#include "mods/heroes/select_places.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_calls.h"
#include "mods/fixes/hook_select.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/menu_saves.h"
#include "mods/menus/lang.h"
#include "platform/system.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

// Decides which characters the select screen offers and makes the room follow the cursor. The lock
// rule combines the game's own progress bytes with win counts parsed from the unlock file and
// compared with this table, which is indexed by skin and not by place. fe_spawn_extras finds the
// resources by scanning guest memory, adds the characters in skin order and notes their record
// addresses in s_actor. cursor_changed then goes through hero4_actor to swap numbers in those
// records, and aid reads the result back, so the addresses have to be noted before the renumbering
// can reach them.
const int s_unlock_at[7] = {2, 3, 4, 5, 6, 8, 7};
// Any value from 0 up is taken as already read, so a later change to the file stays unseen until
// this is set back to -1.
int s_halvard_wins = -1;

namespace {

using fixes::guest_ram;
using fixes::readable;
using fixes::there;

constexpr int kNameChars = 31;   // a save name as the file is read
constexpr int kLineChars = 95;   // longer lines are skipped whole
constexpr uint32_t kRoom = 0x0049F440;
constexpr uint32_t kAddCharacter = 0x000CA490, kAttachWeapon = 0x000CA540;
constexpr uint32_t kRecordBytes = 480, kCharacterNumber = 0x1B8;
constexpr uint32_t kScreenHero = 24;
constexpr uint32_t kMeshObject = 0x001709C4;
// A record is read as five words, so the last start 0x83FFFFDC plus 20 bytes ends exactly at
// 0x83FFFFF0, the limit for data addresses below.
constexpr uint32_t kScanFrom = 0x80000000u, kScanLast = 0x83FFFFDCu;
constexpr uint32_t kDataBelow = 0x83FFFFF0u, kObjectBelow = 0x88000000u;
// The model and weapon keys are bases: skin k uses 0x21 + k and 0x31 + k, so skin 2 has 0x23 and
// 0x33. The sword key is a single key shared by the skins.
constexpr uint32_t kModelKey = 0x21, kWeaponKey = 0x31, kSwordKey = 2;
// The select screen's resource slots.
constexpr uint32_t kListCount = 0x006B6DCC, kListEntries = 0x006B6DD0, kSlotCount = 0x006B4584;
constexpr uint32_t kSlots = 0x006B45C8, kSlotStride = 20;
constexpr uint32_t kListMax = 500;
constexpr uint32_t kSlotIds[2] = {2728, 2729};
constexpr uint32_t kUnavBytes = 64, kUnavEmpty = 48;
constexpr int kUnavChars = 24;

// The game's triple of each slot id, kept when a skin's went in.
struct KeptTriple {
    // False until sel_slot has seen the slot holding something other than a skin's triple; before
    // that there is nothing to give back.
    bool have;
    uint32_t w[3];
};
KeptTriple s_kept[2];  // not per player: the select screen's

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// ---- the unlock file ------------------------------------------------------

std::string unlocks_path() {
    // An empty result stands for "no path", either because the program's folder is unknown or
    // because the path would not fit the buffer. each_line treats it like a file that cannot be
    // opened.
    if (!*mk_exe_dir()) return {};
    paths();
    char path[700];
    const int n = std::snprintf(path, sizeof path, "%s/heroes/unlocks.txt", s_dir);
    return n > 0 && n < static_cast<int>(sizeof path) ? std::string(path) : std::string();
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The first word of a line and the rest after it; false when the line has
// none or the word is longer than a save name can be read.
bool first_word(const char* line, std::string* word, const char** rest) {
    while (blank(*line)) line++;
    const char* end = line;
    while (*end && !blank(*end)) end++;
    // A word of 31 characters passes and one of 32 is refused rather than cut, since a shortened
    // name could match another save. On refusal neither output is written.
    if (end == line || end - line > kNameChars) return false;
    word->assign(line, end);
    *rest = end;
    return true;
}

// A count line "<save> <count>": the count 0 to 2147483647 in decimal.
bool count_line(const char* line, std::string* save, int* count) {
    const char* rest;
    // The newest marker shares the file with the counts, so "@newest" can't be used as the name of
    // a save with a count.
    if (!first_word(line, save, &rest) || *save == "@newest") return false;
    while (blank(*rest)) rest++;
    // The number must begin with a digit or a sign. A lone sign gets past this test but converts
    // nothing, and is refused below by end == rest.
    if (!(*rest >= '0' && *rest <= '9') && *rest != '+' && *rest != '-') return false;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char* end;
    const long long v = std::strtoll(rest, &end, 10);
    // Text after the digits is ignored: "bob 12x" counts as 12, while "bob -1" and "bob
    // 2147483648" are refused.
    if (end == rest || errno == ERANGE || v < 0 || v > INT_MAX) return false;
    *count = static_cast<int>(v);
    return true;
}

// A newest line "@newest <save>".
bool newest_line(const char* line, std::string* save) {
    std::string word;
    const char* rest;
    if (!first_word(line, &word, &rest) || word != "@newest") return false;
    return first_word(rest, save, &rest);
}

// Every line of the unlock file up to 95 characters to `take`; false when
// the file cannot be opened.
template <class Take>
bool each_line(Take take) {
    const std::string path = unlocks_path();
    if (path.empty()) return false;
    std::FILE* f = plat_fopen_read(path.c_str());
    if (!f) return false;
    char line[kLineChars + 1];
    int n = 0;
    bool overlong = false;
    for (;;) {
        int c = std::fgetc(f);
        // Only a CR directly before LF is dropped. A lone CR stays in the line, where blank()
        // treats it as a separator, and the character read ahead is pushed back.
        if (c == '\r') {  // a CR LF line end is no character of the line
            const int next = std::fgetc(f);
            if (next == '\n') c = next;
            else if (next != EOF) std::ungetc(next, f);
        }
        if (c == EOF || c == '\n') {
            // A last line without a line end is still delivered, but the end of the file right
            // after a line end does not produce an extra empty line.
            if (!overlong && (n > 0 || c == '\n')) {
                line[n] = 0;
                take(static_cast<const char*>(line));
            }
            if (c == EOF) break;
            n = 0;
            overlong = false;
            continue;
        }
        if (c == 0) continue;  // a line is a text: a NUL byte would end it early
        // The buffer keeps one byte for the terminator. The 96th character marks the line
        // overlong, and it is then dropped at its end instead of being parsed in part.
        if (n < kLineChars) line[n++] = static_cast<char>(c);
        else overlong = true;
    }
    std::fclose(f);
    return true;
}

// ---- places ---------------------------------------------------------------

// The skin row of an extra place (4 to 19), null for any other.
const SkinRow* place_row(int place) {
    // Places up to 10 go through the place order, while later ones map straight to place - 4, so
    // place 11 is skin 7.
    if (place >= 4 && place < kPlaces) return &s_skins[s_place_order[place - 4]];
    if (place >= kPlaces && place < 4 + kSkins) return &s_skins[place - 4];
    return nullptr;
}

// Returns 0 and leaves *wins alone when MK_WINS is not set. Text that is no number counts as 0,
// and a negative number is kept, which leaves every extra place locked.
int wins_switch(int* wins) {
    const char* v = mk_getenv("MK_WINS");
    if (!v) return 0;
    const long long n = std::strtoll(v, nullptr, 10);
    *wins = static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
    return 1;
}

// ---- the room's resources ---------------------------------------------------

bool magic_at(uint32_t data, const char magic[4]) {
    if (!there(data, 4)) return false;
    char m[4];
    vavodo_copy_out(m, data, 4);
    return std::memcmp(m, magic, 4) == 0;
}

// The nearest candidate so far of one resource.
struct Found {
    uint32_t at = 0, value = 0;
    bool have = false;
    // Keeps the candidate closest to `near`, because the same key can turn up at several
    // addresses. With near at 0x80002000, a find at 0x80001000 is replaced by one at 0x80002800
    // (distance 0x800 against 0x1000). On a tie the earlier find stays.
    void offer(uint32_t address, uint32_t v, uint32_t near) {
        const uint32_t d = address > near ? address - near : near - address;
        const uint32_t best = at > near ? at - near : near - at;
        if (!have || d < best) at = address, value = v, have = true;
    }
};

// For model, anim and weapon the value is the address of the data the header points to; for the
// two objects it is the object's own address.
struct SkinFinds {
    Found model, anim, object, weapon, weapon_object;
};

struct Finds {
    SkinFinds skin[kExtraPlaces];
    Found sword, sword_object;
};

// A header candidate is zero, key, zero, data address. That pattern is common in plain memory, so
// the key range and the magic at the data address decide whether it counts.
void offer_header(Finds& f, uint32_t at, const uint32_t w[5], uint32_t near, bool log) {
    if (w[0] != 0 || w[2] != 0) return;
    const uint32_t key = w[1], data = w[3];
    if (log && ((key >= kWeaponKey && key < kWeaponKey + kExtraPlaces) || key == kSwordKey)) {
        uint32_t m[2] = {0, 0};
        if (there(data, 8)) vavodo_copy_out(m, data, 8);
        mk_dbg("[HEROES] fe weapon? key %X at %08X data %08X magic %08X %08X\n", key, at, data, m[0], m[1]);
    }
    if (key >= kModelKey && key < kModelKey + kExtraPlaces) {
        if (!guest_ram(data) || data >= kDataBelow) return;
        SkinFinds& s = f.skin[key - kModelKey];
        if (magic_at(data, " XBG")) s.model.offer(at, data, near);
        else if (magic_at(data, "aniz")) s.anim.offer(at, data, near);
    } else if (key >= kWeaponKey && key < kWeaponKey + kExtraPlaces) {
        bool weapon = magic_at(data, "prxb");
        // The data may also start with a pointer to the mesh instead of the mesh itself. The value
        // offered is still `data`, not the address behind it.
        if (!weapon && there(data, 4)) weapon = magic_at(rd32(data), "prxb");
        if (weapon) f.skin[key - kWeaponKey].weapon.offer(at, data, near);
    } else if (key == kSwordKey) {
        if (magic_at(data, " XBG") || magic_at(data, "prxb")) f.sword.offer(at, data, near);
    }
}

// Objects are recognised by their first word, a zero second word and a fifth word that points into
// guest memory. The key sits in the third word here, not in the second as in a header.
void offer_object(Finds& f, uint32_t at, const uint32_t w[5], uint32_t near) {
    if (w[0] != kMeshObject || w[1] != 0 || !guest_ram(w[4]) || w[4] >= kObjectBelow) return;
    const uint32_t key = w[2];
    if (key >= kModelKey && key < kModelKey + kExtraPlaces) f.skin[key - kModelKey].object.offer(at, at, near);
    else if (key >= kWeaponKey && key < kWeaponKey + kExtraPlaces)
        f.skin[key - kWeaponKey].weapon_object.offer(at, at, near);
    else if (key == kSwordKey) f.sword_object.offer(at, at, near);
}

// Guest memory from 0x80000000 to 0x83FFFFDC, word by word, in mapped pieces
// copied out a page at a time (with the 16 bytes a record reaches past it).
void scan(Finds& f, uint32_t near, bool log) {
    // A record starting at the page's last word, offset 4092, ends at 4112, so the buffer has to
    // extend past the 4096 bytes of the page.
    constexpr uint32_t kPage = 4096, kReach = 20;
    uint8_t bytes[kPage + kReach];
    for (uint64_t page = kScanFrom; page <= kScanLast; page += kPage) {
        const uint32_t p = static_cast<uint32_t>(page);
        if (!readable(p) || !readable(p + kPage - 4)) continue;
        const uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(page + kPage - 4, kScanLast));
        const bool tail = readable(p + kPage) && readable(p + kPage + kReach - 4);
        vavodo_copy_out(bytes, p, kPage);
        if (tail) vavodo_copy_out(bytes + kPage, p + kPage, kReach);
        else std::memset(bytes + kPage, 0xFF, kReach);
        for (uint32_t a = p; a <= last; a += 4) {
            uint32_t w[5];
            std::memcpy(w, bytes + (a - p), sizeof w);
            if (w[0] == 0) offer_header(f, a, w, near, log);
            else if (w[0] == kMeshObject) offer_object(f, a, w, near);
        }
    }
}

// Returns the number the game gave the new character, which the caller compares with the one it
// expects.
uint32_t add_character(uint32_t anim, uint32_t model, uint32_t object) {
    return hook_call_guest(kAddCharacter, kHostCallReturn, kRoom, {anim, model, object, s_fe_last_args[2]});
}

void attach_weapon(uint32_t n, uint32_t weapon, uint32_t object) {
    hook_call_guest(kAttachWeapon, kHostCallReturn, kRoom, {n, weapon, object});
}

// The room's character records (at most 11) noted by their numbers.
void note_actors() {
    // The cap at kPlaces bounds the walk if the room's count word is larger. s_actor is indexed by
    // the number found in the record, not by the position in the list.
    const uint32_t list = rd32(kRoom), count = std::min<uint32_t>(rd32(kRoom + 8), kPlaces);
    if (count == 0 || !there(list, count * kRecordBytes)) return;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t record = list + kRecordBytes * i;
        const uint32_t n = rd32(record + kCharacterNumber);
        if (n < static_cast<uint32_t>(kPlaces)) s_actor[n] = record;
    }
}

bool actor_known(uint32_t actor) { return there(actor + kCharacterNumber, 4); }

// ---- the select screen's slots ------------------------------------------------

bool same_sound(const uint32_t a[3], const uint32_t b[3]) { return a[1] == b[1] && a[2] == b[2]; }

}  // namespace

// ---- places -------------------------------------------------------------------

int mk_select_places() { return extras_complete() ? kPlaces : 0; }

int mk_select_place() { return s_cursor; }

const char* mk_select_place_skin(int place) {
    if (place >= 0 && place < kRetailHeroes) return s_retail_key[place];
    const SkinRow* row = place_row(place);
    return row ? row->key : nullptr;
}

const char* mk_select_place_title(int place) {
    if (place >= 0 && place < kRetailHeroes) return s_retail_title[place];
    const SkinRow* row = place_row(place);
    return row && row->title ? row->title : "?";
}

int unlocked() {
    if (mk_heroes_on() && (s_test_unlock || s_heroes_mode == 3)) return 1;
    // Each group is three bytes 15 apart, and one of them being 1 is enough; both groups have to
    // pass.
    const auto finished = [](uint32_t a, uint32_t b, uint32_t c) { return rd8(a) == 1 || rd8(b) == 1 || rd8(c) == 1; };
    return finished(0x004AB6AB, 0x004AB6BA, 0x004AB6C9) && finished(0x004AB6A9, 0x004AB6B8, 0x004AB6C7) ? 1 : 0;
}

// Places 0 to 2 are open at once, hero 4 needs only the progress, and places past the seven extras
// stay locked. For the extras the wins decide: with 4 wins skins 0, 1 and 2 are open (2, 3 and 4
// needed) and skin 3, which needs 5, is not.
int place_locked(int place) {
    if (place < 3) return 0;
    if (!unlocked()) return 1;
    if (place == 3) return 0;
    if (place >= kPlaces) return 1;
    const int skin = s_place_order[place - 4];
    int wins;
    // MK_WINS is asked first, so it applies even with the testing unlock or mode 3, which would
    // otherwise open the extras without counting wins.
    if (!wins_switch(&wins)) {
        if (s_test_unlock || s_heroes_mode == 3) return 0;
        wins = halvard_wins();
    }
    return wins < s_unlock_at[skin] ? 1 : 0;
}

int mk_select_guests_open() {
    if (!extras_complete()) return 0;
    int open = 0;
    for (int p = 4; p < kPlaces; p++) open += place_locked(p) ? 0 : 1;
    return open;
}

// ---- the unlock file ------------------------------------------------------------

int halvard_wins() {
    if (s_halvard_wins >= 0) return s_halvard_wins;
    std::string newest, save;
    int best = 0, count;
    bool have_newest = false;
    each_line([&](const char* line) {
        // If several newest lines exist the last one wins. A file with "a 3", "b 5" and "@newest
        // a" gives 3; without the newest line it gives the largest count, 5.
        if (newest_line(line, &save)) newest = save, have_newest = true;
        else if (count_line(line, &save, &count)) best = std::max(best, count);
    });
    // A newest save without a count line gives 0 and does not fall back to the best count. A
    // missing file also ends up as 0, which is then cached.
    s_halvard_wins = have_newest ? wins_read(newest.c_str()) : best;
    mk_dbg("[HEROES] unlocks: the newest save's (%s): Halvard has finished the Tower of Obsidan %d time(s)\n",
           have_newest ? newest.c_str() : "none", s_halvard_wins);
    return s_halvard_wins;
}

int wins_read(const char* save) {
    if (!save || !*save) return 0;
    int wins = 0, count;
    std::string name;
    each_line([&](const char* line) {
        // The name has to match exactly, and a later line for the same save replaces an earlier
        // one.
        if (count_line(line, &name, &count) && name == save) wins = count;
    });
    return wins;
}

int mk_heroes_unlocked_count() {
    if (!mk_heroes_on()) return 0;
    // This equals the number of skins those wins open under s_unlock_at: 1 win gives 0, 2 give 1,
    // and 8 or more give 7.
    return std::clamp(halvard_wins() - 1, 0, 7);
}

// ---- the room -------------------------------------------------------------------

void fe_spawn_extras() {
    s_fe_extra = 0;
    s_spawning = 1;
    Finds f;
    scan(f, s_fe_last_args[1], on("MK_FEWLOG"));
    const bool own_anim = on("MK_FE_OWNANIM") || s_fe_native;
    uint32_t anim[kExtraPlaces];
    // All seven are checked before the first is added, so a resource that is still missing leaves
    // the room untouched and the whole step can be repeated.
    for (int k = 0; k < kExtraPlaces; k++) {
        const SkinFinds& s = f.skin[k];
        // Retargeted skins share the animation in s_fe_anim0 unless their own is asked for; a zero
        // address counts as missing in both cases.
        anim[k] = own_anim || !s_skins[k].retarget ? s.anim.value : s_fe_anim0;
        if (!s.model.have || !anim[k] || !s.object.have) {
            if (s_spawn_pending == 1)
                mk_dbg("[HEROES] %s: menu model not loaded yet (%08X %08X %08X)\n", s_skins[k].key, s.model.value,
                       anim[k], s.object.value);
            // Moving from 1 to 2 keeps the message above from being logged again on each retry.
            s_spawn_pending = 2;
            s_spawning = 0;
            return;
        }
    }
    const bool weapons = !on("MK_NOFEW"), sword = on("MK_FE_ARASWORD");
    for (int k = 0; k < kExtraPlaces; k++) {
        const SkinFinds& s = f.skin[k];
        const int n = static_cast<int>(add_character(anim[k], s.model.value, s.object.value));
        // s_actor and hero4_actor rely on skin k being character 4 + k. Another number stops the
        // loop, and s_fe_extra then stays below seven.
        if (n != 4 + k) {
            mk_dbg("[HEROES] %s: character %d, not %d\n", s_skins[k].key, n, 4 + k);
            break;
        }
        mk_dbg("[HEROES] %s: character %d, weapon %08X %08X\n", s_skins[k].key, n, s.weapon.value,
               s.weapon_object.value);
        if (weapons) {
            uint32_t weapon = 0, object = 0;
            // A weapon is used only with both its data and its object. The sword stands in for
            // retargeted skins alone, and only when MK_FE_ARASWORD is set.
            if (s.weapon.have && s.weapon_object.have) weapon = s.weapon.value, object = s.weapon_object.value;
            else if (sword && s_skins[k].retarget && f.sword.have && f.sword_object.have)
                weapon = f.sword.value, object = f.sword_object.value;
            if (weapon) {
                attach_weapon(static_cast<uint32_t>(n), weapon, object);
                mk_dbg("[HEROES] %s: weapon on the select %08X %08X\n", s_skins[k].key, weapon, object);
            }
        }
        s_fe_extra++;
    }
    s_spawning = 0;
    s_ang_ok = 0;
    if (s_fe_extra == kExtraPlaces) s_spawn_pending = 0;
    // Addresses from an earlier spawn are dropped first, so a number that note_actors does not
    // find stays 0 instead of pointing at an old record.
    std::fill(std::begin(s_actor), std::end(s_actor), 0u);
    if (const char* key = mk_getenv("MK_FE_GUEST")) {
        const int skin = skin_by_name(key);
        if (skin >= 0 && skin < kSkins) s_guest = skin;
    }
    if (s_fe_extra == kExtraPlaces) {
        note_actors();
        s_h4_pending = 1;
        if (on("MK_FE_H4EARLY")) hero4_actor(s_guest);
    }
    mk_dbg("[HEROES] %d extra characters on the character select (%s)\n", s_fe_extra,
           unlocked() ? "unlocked" : "locked: finish Bellkeep Courtyard and the Tower of Obsidan first");
}

void cursor_changed(uint32_t screen) {
    if (s_cursor < 0) return;
    // The game's own cursor knows four heroes, so every place from 3 up is shown to it as 3.
    if (screen >= 0x10000 && readable(screen + kScreenHero))
        wr32(screen + kScreenHero, static_cast<uint32_t>(std::min(s_cursor, 3)));
    if (s_cursor < 3) return;
    // Place 3 is Halvard himself, written as guest -1. Places 4 to 10 use the place order, and
    // later ones map directly, so place 12 is skin 8.
    const int guest = s_cursor == 3 ? -1 : s_cursor < kPlaces ? s_place_order[s_cursor - 4] : s_cursor - 4;
    if (guest >= kSkins) return;
    s_guest = guest;
    rec_switch(guest);
    hero4_actor(guest);
    const char* title = guest >= 0 ? s_skins[guest].title : "Halvard";
    name_set(title ? title : "");
    upn_set(guest);
}

// Swaps two numbers: for skin 2 the actor of hero 4 gets 6 and the actor added as 6 gets 3. The
// other extras are rewritten to their own numbers in the same call, which undoes the previous
// swap.
void hero4_actor(int skin) {
    if (actor_known(s_actor[3]))
        wr32(s_actor[3] + kCharacterNumber, skin < 0 ? 3u : static_cast<uint32_t>(4 + skin));
    for (int k = 0; k < kExtraPlaces; k++)
        if (actor_known(s_actor[4 + k]))
            wr32(s_actor[4 + k] + kCharacterNumber, k == skin ? 3u : static_cast<uint32_t>(4 + k));
}

int aid(int place) {
    // s_actor is indexed by the number given at spawning, while the record holds the current one.
    // With skin 2 as guest, place 3 therefore answers 6.
    const int n = place >= 4 && place < kPlaces ? 4 + s_place_order[place - 4] : place;
    if (n < 0 || n >= kPlaces || !actor_known(s_actor[n])) return n;
    return static_cast<int>(rd32(s_actor[n] + kCharacterNumber));
}

uint32_t unav_text() {
    if (s_unav_mem) return s_unav_mem;
    const uint32_t block = xbox_ContiguousAlloc(kUnavBytes, 16);
    // A failed allocation is not remembered, so the next call tries again.
    if (!block) return 0;
    uint16_t text[kUnavChars + 1] = {};
    const int n = std::clamp(mk_tr16("Unavailable", text, kUnavChars + 1), 0, kUnavChars);
    uint8_t bytes[kUnavBytes] = {};
    std::memcpy(bytes, text, sizeof(uint16_t) * static_cast<size_t>(n));
    vavodo_copy_in(block, bytes, kUnavBytes);  // its end and the empty text at +48 are zero
    static_assert(2 * kUnavChars <= kUnavEmpty, "the word ends before the empty text");
    s_unav_mem = block;
    return block;
}

void sel_slot(uint32_t id, int skin, const void* table) {
    const int which = id == kSlotIds[0] ? 0 : id == kSlotIds[1] ? 1 : -1;
    if (which < 0 || !table) return;
    const uint32_t count = rd32(kListCount), entries = rd32(kListEntries);
    // The list's count and address come from guest memory, so both are checked before the search.
    // Each entry is eight bytes with the id first.
    if (count < 1 || count > kListMax || !there(entries, 8 * count)) return;
    const uint32_t slots = rd32(kSlotCount);
    uint32_t i = 0;
    while (i < count && rd32(entries + 8 * i) != id) i++;
    // The position in the list is also the slot's index, so it must lie within the slot count as
    // well.
    if (i == count || i >= slots) return;
    uint32_t triples[kExtraPlaces][3];
    std::memcpy(triples, table, sizeof triples);
    const uint32_t slot = kSlots + kSlotStride * i;
    uint32_t cur[3];
    for (uint32_t w = 0; w < 3; w++) cur[w] = rd32(slot + 4 * w);
    bool holds_one = false;
    // Empty triples are passed over, since a slot of zeros would otherwise look like a skin's.
    // Only offset and length are compared, not the format.
    for (const auto& t : triples) holds_one = holds_one || (t[2] != 0 && same_sound(t, cur));
    KeptTriple& kept = s_kept[which];
    // A slot that holds none of the skins' triples holds the game's, so it is stored again each
    // time that is seen. If a skin's triple is already in and nothing was kept, the slot is left
    // alone because it could not be restored.
    if (!holds_one) kept.have = true, std::memcpy(kept.w, cur, sizeof cur);
    else if (!kept.have) return;
    const bool restore = skin < 0 || skin >= kExtraPlaces || triples[skin][2] == 0;
    const uint32_t* want = restore ? kept.w : triples[skin];
    if (std::equal(want, want + 3, cur)) return;
    for (uint32_t w = 0; w < 3; w++) wr32(slot + 4 * w, want[w]);
}

void mat_row(const float vector[4], uint32_t matrix, float out[4]) {
    // An unreadable matrix gives a zero vector, so callers get defined values in every case.
    if (!readable(matrix) || !readable(matrix + 60)) {
        std::fill(out, out + 4, 0.0f);
        return;
    }
    // The sums are collected here first so that `out` may be the same array as `vector`.
    float r[4];
    for (uint32_t j = 0; j < 4; j++) {
        float sum = vector[0] * rdf(matrix + 4 * j);
        // Element j takes column j of the four rows: for j = 1 the floats at offsets 4, 20, 36 and
        // 52.
        for (uint32_t i = 1; i < 4; i++) sum = sum + vector[i] * rdf(matrix + 16 * i + 4 * j);
        r[j] = sum;
    }
    std::copy(r, r + 4, out);
}

int mk_fe_room(int room) {
    if (room != 8 || !mk_heroes_on() || on("MK_FE_ROOM8")) return room;
    mk_dbg("[HEROES] the character select's room: %u -> %u\n", 8u, 12u);
    return 12;
}

void select_places_reset_for_tests() {
    // After this the next halvard_wins reads the file again, and sel_slot has to see the game's
    // triple before it swaps one.
    s_halvard_wins = -1;
    s_kept[0] = s_kept[1] = KeptTriple{};
}
