// The achievements table, the store in "achievements.txt" and the unlock.
#include "mods/menus/achievements.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "input/gfx_settings.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/line_scanner.h"
#include "window/notices.h"
#include "window/overlay_menu.h"

// Keeps the earned achievements, the named counters and the sets of distinct values in memory,
// backed by one text file. The functions that ask for or change an entry by name load the file
// first, so a change is added to what was stored before and then the whole file is written again.
// An unlock passes the test divert, the load, the on switch and the row lookup in that order
// before its flag is set. The overlay reads by row number through callbacks handed over during
// static initialisation. Only the earned flags are atomic; counters and members have no lock and
// must stay on one thread.
const AchRow kAchTable[kAchRows] = {
    {"lv_00halv1", "The Ashen Pact", "Win the prologue on the slopes of Mount Cinder."},
    {"lv_01crow1", "Fire on Crowhill", "Drive the Shadewraiths from Crowhill."},
    {"lv_02gate2", "Say the Word", "Escape the Deepcoil at the Gates of Durnhall."},
    {"lv_04holli1", "Thunder Below", "Fight your way out of Hollik's Tomb."},
    {"lv_13varn1", "Breaking of the Wardband", "Stand against the Grak-kin at Varn Hollow."},
    {"lv_14thic2", "Into the Forest", "Get through Thicketmere Forest."},
    {"lv_16harro2", "Riders of Harrowmark", "Win the battle on the Plains of Harrowmark."},
    {"lv_16harro1", "The Burning of the Broadvale", "Save the villages of the Broadvale."},
    {"lv_16harro3", "Wolves on the Road", "Reach Cragsgate along the road."},
    {"lv_17top1", "The Sunken Wall", "Hold the Sunken Wall."},
    {"lv_18hole1", "The Wall Is Breached", "Fight on when the wall is breached."},
    {"lv_20yard1", "The Bellkeep Holds", "Defend the Bellkeep's courtyard to the dawn."},
    {"story", "The Marrowgate", "Win every level of the story."},
    {"secret", "The Tower of Obsidan", "Win the secret mission at Obsidan."},
    {"hero_caldrin", "Ranger of the North", "Win a level as Caldrin."},
    {"hero_ithvane", "Prince of Gloomwood", "Win a level as Ithvane."},
    {"hero_borrik", "Son of Durnik", "Win a level as Borrik."},
    {"hero_halvard", "Heir of Arvanel", "Win a level after the prologue as Halvard."},
    {"three_trackers", "The Three Trackers", "Win levels as Caldrin, Ithvane and Borrik."},
    {"extra_hero", "An Unexpected Ally", "Win a level as one of the extra heroes."},
    {"extra_all", "A Wardband Remade", "Unlock every extra hero."},
    {"level5", "Seasoned Warrior", "Bring a hero to level 5."},
    {"level10", "Legend of the Ember Age", "Bring a hero to level 10."},
    {"coop_level", "Side by Side", "Win a level in co-op."},
    {"coop_wall", "Shoulder to Shoulder", "Hold the Sunken Wall in co-op."},
    {"vs_round", "First Blood", "Win a round of Versus."},
    {"vs_match", "Champion of the Arena", "Win a Deathmatch."},
    {"vs_flawless", "Untouched", "Win a round of Versus without taking a blow."},
    {"vs_close", "Last Breath", "Win a round of Versus with less than a tenth of your health left."},
    {"vs_shield", "Bearer of the Shield", "Win a match of Find the Shield."},
    {"vs_nightwarden", "The Grave Chill", "Win a Versus match as the Nightwarden."},
    {"vs_orc", "Iron and Leather", "Win a Versus match as the Shield Orc."},
    {"vs_brannoc", "Third Marshal of the Steedmark", "Win a Versus match as Brannoc."},
    {"vs_shieldbreak", "Shield-breaker", "Break the Shield Orc's shield."},
    {"vs_streak_p1", "Unbroken Line", "As player 1, win 5 Versus rounds in a row."},
    {"vs_streak_p2", "The Challenger Rises", "As player 2, win 5 Versus rounds in a row."},
    {"vs_kicks", "Get Back!", "Knock your opponent back 50 times in Versus."},
    {"vs_arrows", "Eagle Eye", "Land 40 locked-on arrows on your opponent in Versus."},
    {"vs_pickups", "Scavenger", "Take 30 pickups in Versus."},
    {"vs_perfect", "None Shall Pass", "Win a Versus match without losing a round."},
    {"vs_comeback", "Against All Hope", "Win a Versus match after trailing by 3 rounds."},
    {"vs_rounds100", "Veteran of the Arena", "Win 100 Versus rounds in all."},
    {"vs_arenas", "Wanderer", "Win a Versus match on 8 different arenas."},
    {"vs_heroes", "Many Faces", "Win a Versus match as 10 different heroes."},
    {"troll_win1", "Troll Brawler", "Win a Troll Battle match."},
    {"troll_win3", "Terror of Durnhall", "Win 3 Troll Battle matches."},
    {"troll_win10", "Lord of the Deep", "Win 10 Troll Battle matches."},
    {"troll_flawless", "Thick Hide", "Win a Troll Battle match without losing a round."},
    {"troll_smash", "Bone Crusher", "Land a single smash of 400 damage or more in Troll Battle."},
    {"troll_damage", "Troll Rampage", "Deal 25,000 damage in Troll Battle, across all your matches."},
    {"troll_fast", "Swift Bludgeon", "Win a Troll Battle round in under 20 seconds."},
    {"troll_logs", "Rock and Log", "Land 25 thrown rocks or logs on the other troll in Troll Battle."},
    {"vs_foes25", "Orc-Slayer", "Slay 25 orcs and Grak-kin during Versus matches."},
    {"vs_foes150", "Scourge of Ferrowall", "Slay 150 orcs and Grak-kin during Versus matches."},
    {"vs_foe_arenas", "War on Two Fronts",
     "Win a Deathmatch on all five arenas with enemies (Varn Hollow, Thicketmere, Plains of Harrowmark, Breached "
     "Wall, Bellkeep)."},
    {"vs3_corvath", "The Pallid Hand", "Win 3 Versus matches as Corvath."},
    {"vs3_sylvar", "Shepherd of the Trees", "Win 3 Versus matches as the Sylvar."},
    {"vs3_grakcap", "Captain of Ferrowall", "Win 3 Versus matches as the Grak Captain."},
    {"vs3_elvenwarrior", "The Ashen Pact Returns", "Win 3 Versus matches as the Elven Warrior."},
    {"vs3_grosk", "Hunt Them Down", "Win 3 Versus matches as Grosk."},
    {"vs3_vaxarath", "The Dark Lord", "Win 3 Versus matches as Vaxarath."},
    {"vs3_mervald", "Servant of the Veiled Flame", "Win 3 Versus matches as Mervald."},
    {"vs3_seradel", "Lord of Fairhollow", "Win 3 Versus matches as Seradel."},
    {"vs3_tavrin", "Captain of Vallenor", "Win 3 Versus matches as Tavrin."},
    {"vs3_pellin", "Seal-bearer", "Win 3 Versus matches as Pellin."},
    {"vs3_grak", "Blood Frenzy", "Win 3 Versus matches as the Berserker."},
    {"vs_sylvar_rocks", "Hurl the Stones", "As the Sylvar, land 20 thrown rocks on your opponent in Versus."},
    {"vs_mirror", "Mirror Image", "Win a match of first to 5 or more where both players are the same hero."},
    {"ffa_win", "Last One Standing", "Win a Free-for-all match."},
    {"ffa_win5", "King of the Arena", "Win 5 Free-for-all matches."},
    {"tdm_win", "Brothers in Arms", "Win a Team Deathmatch match."},
    {"tdm_win5", "Shield Brothers", "Win 5 Team Deathmatch matches."},
    {"ffa_p1", "Last One Standing - Player 1", "Win a Free-for-all match as player 1."},
    {"ffa_p2", "Last One Standing - Player 2", "Win a Free-for-all match as player 2."},
    {"ffa_p3", "Last One Standing - Player 3", "Win a Free-for-all match as player 3."},
    {"ffa_p4", "Last One Standing - Player 4", "Win a Free-for-all match as player 4."},
    {"tdm_orange", "The Orange Banner", "Win a Team Deathmatch match as the orange team."},
    {"tdm_red", "The Red Banner", "Win a Team Deathmatch match as the red team."},
    {"tdm_p1", "Brothers in Arms - Player 1", "Win a Team Deathmatch match as player 1."},
    {"tdm_p2", "Brothers in Arms - Player 2", "Win a Team Deathmatch match as player 2."},
    {"tdm_p3", "Brothers in Arms - Player 3", "Win a Team Deathmatch match as player 3."},
    {"tdm_p4", "Brothers in Arms - Player 4", "Win a Team Deathmatch match as player 4."},
    {"troll_four", "Four Trolls Enter", "Win a Troll Battle with four trolls."},
    {"coop3_level", "A Company of Three", "Win a level in co-op with three players."},
    {"coop4_level", "The Wardband of Four", "Win a level in co-op with four players."},
    {"coop4_five", "Many Hands", "Win 5 different levels in co-op with three or four players."},
    {"coop4_secret", "Storming Obsidan", "Win the secret mission at Obsidan in co-op with four players."},
    {"imp_level", "Defiance", "Win a level on Impossible."},
    {"imp_five", "Hardened", "Win 5 different levels on Impossible."},
    {"imp_all", "DIAMOND: The Unbreakable", "Win every level of the story on Impossible. Very few ever will."},
};

// With "lv_" in front, the first twelve codes are the ids of the table's first twelve rows, in the
// same order. The last two have no such row of their own, so an index into this list is a table
// row only below 12.
const char* const kAchLevelCodes[kAchLevels] = {"00halv1", "01crow1",  "02gate2",  "04holli1", "13varn1",
                                                "14thic2", "16harro2", "16harro1", "16harro3", "17top1",
                                                "18hole1", "20yard1",  "21obsi1",  "21obsi2"};

namespace {

constexpr const char* kFileName = "achievements.txt";
// It is read back like any other line: its first word is "#", which is no row's id, so it earns
// nothing.
constexpr const char* kFirstLine = "# The Marrowgate Vavodoiled: achievements earned on this PC (an id a line)\n";
// A longer line is parsed as several pieces. The lines save writes stay far below this: the
// longest member line is 4 + 15 + 1 + 23 characters and its newline, 44 in all.
constexpr size_t kLineChars = 159;  // the longest line read at once
// Lengths without the closing zero, so a buffer for one of them needs one byte more.
constexpr size_t kCounterName = 23, kSetName = 15, kSetValue = 23, kWord = 63;
// Kept apart from -1, which stands for an item looked up and not found, so a missing item is not
// searched for again at each unlock.
constexpr int kNotLookedUp = -2;

// The name is stored already cut, so a lookup must cut its own name the same way before comparing.
struct Counter {
    char name[kCounterName + 1];
    int32_t value;
};
// One pair of set name and value. All sets share one array, so a set's size is found by walking it
// and counting.
struct Member {
    char set[kSetName + 1];
    char value[kSetValue + 1];
};

// The earned flags are read by the overlay on the render thread.
std::atomic<uint8_t> s_got[kAchRows];  // not per player
// The first s_ncnt entries are in use. None is removed or moved outside the tests' reset, so a
// pointer from find_counter stays good while others are added.
Counter s_cnt[kAchCounters];           // not per player
int s_ncnt;                            // not per player
Member s_set[kAchMembers];             // not per player
int s_nset;                            // not per player
// Holds back the toast alone; flag, file and log line are the same with it set.
bool s_quiet;                          // not per player
int s_item = kNotLookedUp;             // not per player: the overlay item "achievements"
bool s_registered;                     // not per player
void (*s_divert)(const char* call);    // not per player: tests only
const char* s_item_key = "achievements";  // not per player: tests change it
// The one load: a flag and a lock rather than std::call_once, whose
// thread-local state the Windows build's runtime library does not export.
std::mutex s_load_lock;        // not per player
// Becomes 1 after the whole file is parsed. The release store pairs with the acquire load in
// ach_load, so a thread that sees 1 also sees everything the parse wrote.
std::atomic<int> s_loaded{0};  // not per player

// An exact, case-sensitive search from the top. Null and unknown ids give -1, which callers must
// test before they index s_got or the table.
int row_of(const char* id) {
    if (!id) return -1;
    for (int i = 0; i < kAchRows; i++)
        if (std::strcmp(kAchTable[i].id, id) == 0) return i;
    return -1;
}

// Both load_file and save build their path here, so they agree on the place as long as the program
// folder does not change between them.
std::string file_path() {
    if (!g_exe_dir[0]) return kFileName;  // no program folder known: the current one
    return std::string(g_exe_dir) + PLAT_PATH_SEP + kFileName;
}

// --- one line, read as the formats "count %23s %ld", "set %15s %23s", "%63s"
// take it ---

// A decimal number held to the signed 32-bit range the counters keep.
bool number32(LineScanner& s, int32_t& out) {
    // Read in 64 bits and cut to range afterwards: 3000000000 becomes 2147483647, where a plain
    // cast would give a negative count.
    int64_t v = 0;
    // `out` keeps its value when no number follows.
    if (!s.number(v)) return false;
    out = static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
    return true;
}

Counter* find_counter(const char* name) {
    for (int i = 0; i < s_ncnt; i++)
        if (std::strcmp(s_cnt[i].name, name) == 0) return &s_cnt[i];
    return nullptr;
}

// Both texts must match; the same value may stand in several sets.
bool has_member(const char* set, const char* value) {
    for (int i = 0; i < s_nset; i++)
        if (std::strcmp(s_set[i].set, set) == 0 && std::strcmp(s_set[i].value, value) == 0) return true;
    return false;
}

void parse_line(const char* line, size_t length) {
    // A zero byte ends the line's text, as it ends a C string.
    if (const void* zero = std::memchr(line, 0, length))
        length = static_cast<size_t>(static_cast<const char*>(zero) - line);
    {
        // Each shape starts again from the line's beginning with a new scanner, since a failed
        // attempt may already have moved past some words.
        LineScanner s{line, line + length};
        char name[kCounterName + 1];
        int32_t value = 0;
        // A "count" line without a readable number falls through to the shapes below, where its
        // first word is no achievement id, so it is ignored.
        if (s.literal("count") && s.word(name, kCounterName) && number32(s, value)) {
            // A name written twice keeps its first line: one counter a name.
            if (s_ncnt < kAchCounters && !find_counter(name)) {
                Counter& c = s_cnt[s_ncnt++];
                std::memcpy(c.name, name, sizeof c.name);
                c.value = value;
            }
            // The line was understood, so it ends here even when its counter was a duplicate or
            // the array was full.
            return;
        }
    }
    {
        LineScanner s{line, line + length};
        char set[kSetName + 1], value[kSetValue + 1];
        // Needs both words. The value stays text, so a set can hold level codes and hero keys
        // alike.
        if (s.literal("set") && s.word(set, kSetName) && s.word(value, kSetValue)) {
            // A member written twice counts once in its set's size.
            if (s_nset < kAchMembers && !has_member(set, value)) {
                Member& m = s_set[s_nset++];
                std::memcpy(m.set, set, sizeof m.set);
                std::memcpy(m.value, value, sizeof m.value);
            }
            return;
        }
    }
    LineScanner s{line, line + length};
    char word[kWord + 1];
    // A blank line holds no word and changes nothing.
    if (!s.word(word, kWord)) return;
    const int row = row_of(word);
    // Flags are only ever set here. An id the table does not know is dropped, and since save
    // writes the table's ids alone, it is gone from the file after the next save. Renaming an id
    // in the table therefore loses it for those who earned it.
    if (row >= 0) s_got[row].store(1, std::memory_order_release);
}

// The whole text, in the file's order: earned ids, counters, members.
void save() {
    // The complete text is built before the file is touched, from memory alone. The store must
    // have been loaded by then, or this would replace the earlier progress with an empty state.
    std::string text = kFirstLine;
    for (int i = 0; i < kAchRows; i++)
        if (s_got[i].load(std::memory_order_acquire)) text += std::string(kAchTable[i].id) + "\n";
    // Whole lines, however long a name: a cut one would be another name.
    for (int i = 0; i < s_ncnt; i++)
        text += std::string("count ") + s_cnt[i].name + " " + std::to_string(static_cast<long>(s_cnt[i].value)) + "\n";
    for (int i = 0; i < s_nset; i++) text += std::string("set ") + s_set[i].set + " " + s_set[i].value + "\n";
    // Written beside it and moved into place: a failure keeps the old file
    // and the change stays in memory for the next write.
    const std::string path = file_path();
    // The caller is not told of a failure. The flag, counter or member is already in memory, and
    // the next successful save carries it along.
    if (!plat_file_write_replace(path.c_str(), text.data(), text.size()))
        mk_dbg("[ACH] could not write %s: kept for the next change\n", path.c_str());
}

// The length of the line piece at `text`: through its newline, or its first
// 159 characters, as a reader of 160-byte lines takes it; 0 when `length`
// holds neither and more may follow.
size_t piece(const char* text, size_t length, bool at_end) {
    // With 40 characters held and no newline the result is 0, and the reader fetches more; at the
    // end of the file the same 40 are a piece. A line of 200 characters gives 159 first and the
    // rest as the next piece.
    size_t n = 0;
    while (n < length && n < kLineChars)
        if (text[n++] == '\n') return n;
    return n == kLineChars || at_end ? n : 0;
}

// Read in chunks, a piece at a time, so a file of any size takes no more
// memory than a chunk and a piece.
void load_file() {
    // Without a file the store stays empty and still counts as loaded, so the first save creates
    // it.
    FILE* file = plat_fopen_read(file_path().c_str());
    if (!file) return;  // nothing earned yet
    // Carries a line cut by the end of a chunk over to the next read.
    std::string held;
    char chunk[4096];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        held.append(chunk, got);
        // Known one pass after the last data, when a read brings nothing. That extra pass lets a
        // last line without a newline through.
        const bool at_end = got == 0;
        size_t at = 0;
        for (size_t n; at < held.size() && (n = piece(held.data() + at, held.size() - at, at_end)) > 0; at += n)
            parse_line(held.data() + at, n);
        // Drops what was parsed. At most 158 characters remain, so the buffer stays within 4096 +
        // 158 bytes.
        held.erase(0, at);
        if (at_end) break;
    }
    std::fclose(file);
}

// Copies `text` cut to `most` characters.
void cut(char* out, const char* text, size_t most) {
    // A null text counts as an empty one. `out` must have room for `most` + 1 bytes, as the
    // closing zero comes on top.
    size_t n = 0;
    while (text && text[n] && n < most) n++;
    // Skipped for an empty text, so memcpy is not handed a null pointer.
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

// Made at start-up: the overlay gets its callbacks before its first draw.
struct AchCtor {
    // Runs during static initialisation, so nothing here may rely on main having begun. It only
    // hands over function pointers and does not read the file.
    AchCtor() { ach_register(); }
} ach_ctor;  // not per player

}  // namespace

// The first test costs one atomic read once the file is in. The lock makes a second thread that
// arrives during the load wait until it is finished.
void ach_load() {
    if (s_loaded.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> hold(s_load_lock);
    // Asked again because another thread may have loaded while this one waited. Relaxed is enough,
    // as the lock already orders the two.
    if (s_loaded.load(std::memory_order_relaxed)) return;
    load_file();
    s_loaded.store(1, std::memory_order_release);
}

// The item's number is remembered but its value is read on each call, so switching it in the
// overlay acts from the next unlock on.
int ach_on() {
    if (s_item == kNotLookedUp) {
        const int item = xbox_GfxFind(s_item_key);
        // Any negative answer becomes -1, so it cannot be mistaken for the not-looked-up mark.
        s_item = item >= 0 ? item : -1;
    }
    return s_item < 0 || xbox_GfxGet(s_item) != 0 ? 1 : 0;
}

void ach_set_quiet(bool quiet) { s_quiet = quiet; }

void mk_ach_unlock(const char* id) {
    if (s_divert) {
        // Comes before the load, so a diverted test neither reads nor writes the file. A null id
        // is turned into text because %s must not get a null pointer.
        ach_divert("mk_ach_unlock(%s)", id ? id : "null");
        return;
    }
    ach_load();
    // An unlock asked for while the item is off is not kept for later. set_add and ach_count_add
    // make no such test and go on recording.
    if (!ach_on()) return;
    const int row = row_of(id);
    // An earned id ends here, so the file write and the toast come once for an achievement.
    if (row < 0 || s_got[row].load(std::memory_order_acquire)) return;
    // Before save, which writes only the flags it finds set.
    s_got[row].store(1, std::memory_order_release);
    save();
    const AchRow& a = kAchTable[row];
    mk_dbg("[ACH] earned: %s (%s)\n", a.title, a.id);
    // From here on only the toast is at stake; the achievement is already written and logged.
    if (s_quiet || mk_getenv("MK_ACH_NONOTE")) return;
    // Chosen by the title's first seven letters. "DIAMOND: The Unbreakable" is the one row that
    // has them, and rewording that title would change its toast.
    const bool diamond = std::strncmp(a.title, "DIAMOND", 7) == 0;
    xbox_ToastShow3(diamond ? "DIAMOND ACHIEVEMENT EARNED" : "Achievement earned", a.title, a.description);
}

// Does not ask ach_on, so what was earned still counts while achievements are off.
int mk_ach_has(const char* id) {
    ach_load();
    const int row = row_of(id);
    return row >= 0 && s_got[row].load(std::memory_order_acquire) ? 1 : 0;
}

int set_add(const char* set, const char* value) {
    ach_load();
    char s[kSetName + 1], v[kSetValue + 1];
    // Cut before comparing, as the stored texts are cut. Otherwise a long value would never match
    // its own entry and would be added again on each call.
    cut(s, set, kSetName);
    cut(v, value, kSetValue);
    int size = 0;
    bool present = false;
    // One walk finds both the set's size and whether the value is in it. Entries of other sets are
    // passed over.
    for (int i = 0; i < s_nset; i++) {
        if (std::strcmp(s_set[i].set, s) != 0) continue;
        size++;
        present = present || std::strcmp(s_set[i].value, v) == 0;
    }
    // Nothing changed, so nothing is written. With three values in the set, a new fourth returns 4
    // and the same one again returns 4; when the array is full a new value leaves the size as it
    // was.
    if (present || s_nset >= kAchMembers) return size;
    Member& m = s_set[s_nset++];
    std::memcpy(m.set, s, sizeof s);
    std::memcpy(m.value, v, sizeof v);
    save();
    return size + 1;
}

// Finds or makes the counter, adds in 64 bits, then saves. `amount` may be negative.
bool ach_count_add(const char* name, int32_t amount, int32_t* after) {
    ach_load();
    char n[kCounterName + 1];
    cut(n, name, kCounterName);
    Counter* c = find_counter(n);
    if (!c) {
        // Left before anything is altered. Existing counters can still be added to when the array
        // is full.
        if (s_ncnt >= kAchCounters) return false;
        c = &s_cnt[s_ncnt++];
        std::memcpy(c->name, n, sizeof n);
        c->value = 0;
    }
    // Held at the largest value rather than wrapping round to a negative one.
    const int64_t sum = static_cast<int64_t>(c->value) + amount;
    // 2147483600 plus 100 is held at 2147483647, which is also the most number32 takes back from
    // the file.
    c->value = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
    // Each successful call rewrites the whole file, even for an amount of 0, so adding in small
    // steps costs one write a step.
    save();
    if (after) *after = c->value;
    return true;
}

// Only looks: asking for an unknown name does not create a counter.
int32_t ach_count(const char* name) {
    ach_load();
    char n[kCounterName + 1];
    cut(n, name, kCounterName);
    const Counter* c = find_counter(n);
    return c ? c->value : 0;
}

// The one overlay callback that loads. The render thread may be the first user of the store this
// way, which is why the load needs its lock.
int a_n() {
    ach_load();
    return kAchRows;
}

// The text is a constant of the table, so the pointer stays good. A row out of range gives an
// empty text, not null.
const char* a_name(int row) { return row >= 0 && row < kAchRows ? kAchTable[row].title : ""; }

const char* a_desc(int row) { return row >= 0 && row < kAchRows ? kAchTable[row].description : ""; }

// Takes no lock and does not load: before the file has been read each row shows as not earned.
int a_got(int row) { return row >= 0 && row < kAchRows && s_got[row].load(std::memory_order_acquire) ? 1 : 0; }

// The flag makes repeated calls harmless, so it does not matter whether the start-up or a later
// caller comes first.
void ach_register() {
    if (s_registered) return;
    s_registered = true;
    xbox_GfxSetAchievements(a_n, a_name, a_desc, a_got);
}

// Null ends the diverting.
void ach_divert_for_tests(void (*note)(const char* call)) { s_divert = note; }

bool ach_diverted() { return s_divert != nullptr; }

void ach_divert(const char* format, ...) {
    if (!s_divert) return;
    // A call text longer than 159 characters is cut. The buffer lives only for this call, so the
    // receiver has to copy what it wants to keep.
    char call[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(call, sizeof call, format, args);
    va_end(args);
    s_divert(call);
}

// The pointer is kept, not the text, so the key must outlive its use. Forgetting s_item makes the
// next ach_on search with the new key.
void ach_item_key_for_tests(const char* key) {
    s_item_key = key ? key : "achievements";
    s_item = kNotLookedUp;
}

// Clears memory only: the file stays on the disk and is read again at the next use. The divert and
// the item key are left as they are and have their own calls to undo them.
void achievements_reset_for_tests() {
    for (std::atomic<uint8_t>& g : s_got) g.store(0);
    std::memset(s_cnt, 0, sizeof s_cnt);
    std::memset(s_set, 0, sizeof s_set);
    s_ncnt = s_nset = 0;
    s_quiet = false;
    s_item = kNotLookedUp;
    s_registered = false;
    s_loaded.store(0);
}
