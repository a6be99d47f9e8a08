// Hero 4's name and his upgrade and move names written as the extra hero's,
// and player 2's versions of them for the co-op HUD.
#include "mods/heroes/hero_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/upgrade_names.h"
#include "mods/heroes/hero_pick.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/lang.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_modes.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

char s_name_cur[8] = "Halvard";

namespace {

using Text = std::u16string;

// --- the replacement tables --------------------------------------------------
// Every skin table names the six special moves and the bare possessive first,
// so that the longer texts are replaced before "Halvard's" alone; the ranged
// descriptions come before the item names they contain.
#define MOVES(his)                                                                                            \
    {"Halvard's Swift Terror", his " Swift Terror"}, {"Halvard's Deliverance", his " Deliverance"},          \
        {"Halvard's Death Charge", his " Death Charge"}, {"Halvard's Gambit", his " Gambit"},                \
        {"Halvard's War Rush", his " War Rush"}, {"Halvard's Judgment", his " Judgment"}, {"Halvard's", his}
#define STRENGTH(name) {"Strength of Halvard", "Strength of " name}
// A caster's staff and spells in place of the bows and arrows.
#define CASTS                                                                                                 \
    {"Fired like the Highfolk Bow, the barbed arrows of the Harrowfolk do serious damage.",                  \
     "Cast like the Ember Staff, the barbed flames of the Harrowfolk do serious damage."},                   \
        {"The iron arrows of Vallenor do terrible damage.  (Requires Harrowmark Bow)",                       \
         "The iron flames of Vallenor do terrible damage.  (Requires Cinder Staff)"},                        \
        {"Fire with the A button", "Cast with the A button"}, {"Highfolk Bow", "Ember Staff"},               \
        {"Harrowmark Bow", "Cinder Staff"}, {"Vallenor Bow", "Flame Staff"}, {"Ranger Fury", "Mage Fury"},   \
        {"Sword Parry", "Staff Parry"}, {"Master Swordsman", "Master of Staves"}
// A thrower's own shot in place of the bows and arrows.
#define THROWS(light, heavy, iron, plural)                                                                    \
    {"Fired like the Highfolk Bow, the barbed arrows of the Harrowfolk do serious damage.",                  \
     "Thrown like the " light ", the barbed " plural " of the Harrowfolk do serious damage."},              \
        {"The iron arrows of Vallenor do terrible damage.  (Requires Harrowmark Bow)",                       \
         "The iron " plural " of Vallenor do terrible damage.  (Requires " heavy ")"},                       \
        {"Fire with the A button", "Hurl with the A button"}, {"Highfolk Bow", light},                       \
        {"Harrowmark Bow", heavy}, {"Vallenor Bow", iron}, {"Ranger Fury", "Hurler Fury"}
constexpr NamePair kEnd{nullptr, nullptr};

constexpr NamePair kTavrin[] = {MOVES("Tavrin's"), STRENGTH("Tavrin"), {"Master Swordsman", "Master Bladesman"}, kEnd};
constexpr NamePair kMervald[] = {MOVES("Mervald's"), CASTS, STRENGTH("Mervald"), kEnd};
constexpr NamePair kPellin[] = {MOVES("Pellin's"), THROWS("Hunting Axe", "Heavy Axe", "Iron Axe", "axes"),
                                STRENGTH("Pellin"), kEnd};
constexpr NamePair kGrosk[] = {MOVES("Grosk's"), STRENGTH("Grosk"), {"Sword Parry", "Blade Parry"}, kEnd};
constexpr NamePair kSeradel[] = {MOVES("Seradel's"), STRENGTH("Seradel"), kEnd};
constexpr NamePair kVaxarath[] = {{"Halvard's Swift Terror", "Vaxarath's Terror"},
                                  {"Halvard's Deliverance", "Vaxarath's Mercy"},
                                  {"Halvard's Death Charge", "Vaxarath's Charge"},
                                  {"Halvard's Gambit", "Vaxarath's Ploy"},
                                  {"Halvard's War Rush", "Vaxarath's Rush"},
                                  {"Halvard's Judgment", "Vaxarath's Doom"},
                                  {"Halvard's", "Vaxarath"},
                                  CASTS,
                                  kEnd};
constexpr NamePair kGrak[] = {MOVES("Grak's"), THROWS("Hand Axe", "War Axe", "Iron Axe", "axes"),
                              STRENGTH("Grak"), kEnd};
constexpr NamePair kCorvath[] = {MOVES("Corvath's"), CASTS, {"Bane of Corvath", "Bane of Halvard"}, kEnd};
constexpr NamePair kGrakcap[] = {MOVES("Captain's"), STRENGTH("the Captain"), kEnd};
constexpr NamePair kTroll[] = {MOVES("Troll's"), THROWS("Rock", "Boulder", "Big Rock", "rocks"),
                               STRENGTH("the Troll"), kEnd};
constexpr NamePair kSylvar[] = {MOVES("Sylvar's"), THROWS("Seed Pod", "Thorn Pod", "Stone Pod", "pods"),
                                STRENGTH("Sylvar"), kEnd};
constexpr NamePair kOrc[] = {MOVES("Orc's"), THROWS("Spear", "Pike", "Iron Spear", "spears"),
                             STRENGTH("the Orc"), kEnd};
constexpr NamePair kElf[] = {MOVES("Elf's"), STRENGTH("the Elf"), {"Ranger Fury", "Elven Fury"}, kEnd};
constexpr NamePair kNightwarden[] = {MOVES("Warden's"),
                                     THROWS("Night Knife", "Dusk Knife", "Iron Knife", "knives"),
                                     STRENGTH("the Warden"), kEnd};
#undef MOVES
#undef STRENGTH
#undef CASTS
#undef THROWS

struct SkinNames {
    const char* key;
    const NamePair* names;
};
// By skin key; the second troll wears the first one's names, Brannoc and
// the playable heroes have none.
constexpr SkinNames kSkinNames[] = {
    {"tavrin", kTavrin},   {"mervald", kMervald},     {"pellin", kPellin},   {"grosk", kGrosk},
    {"seradel", kSeradel}, {"vaxarath", kVaxarath},   {"grak", kGrak},       {"corvath", kCorvath},
    {"grakcap", kGrakcap}, {"troll", kTroll},         {"troll2", kTroll},    {"sylvar", kSylvar},
    {"orc", kOrc},         {"elvenwarrior", kElf},    {"nightwarden", kNightwarden},
};

// Player 2 as a playable hero: his own possessive in his special moves'
// names and in his pop-ups (Caldrin, Ithvane, Borrik, Halvard).
constexpr NamePair kSlotCaldrin[] = {{"Halvard's", "Caldrin's"}, kEnd};
constexpr NamePair kSlotIthvane[] = {{"Halvard's", "Ithvane'"}, {"Caldrin's", "Ithvane'"}, kEnd};
constexpr NamePair kSlotBorrik[] = {{"Halvard's", "Borrik's"}, {"Caldrin's", "Borrik's"}, kEnd};
constexpr NamePair kSlotHalvard[] = {{"Caldrin's", "Halvard's"}, kEnd};
constexpr const NamePair* kSlotTables[4] = {kSlotCaldrin, kSlotIthvane, kSlotBorrik, kSlotHalvard};
constexpr NamePair kPopupIthvane[] = {{"Halvard's", "Ithvane'"}, kEnd};
constexpr NamePair kPopupBorrik[] = {{"Halvard's", "Borrik's"}, kEnd};
constexpr const NamePair* kPopupTables[4] = {kSlotCaldrin, kPopupIthvane, kPopupBorrik, nullptr};

// --- the language tables -------------------------------------------------------
// A game string's key: FNV-1a over its UTF-16 units as little-endian bytes.
constexpr uint32_t text_key(const char* english) {
    uint32_t h = 0x811C9DC5u;
    for (const char* c = english; *c; c++) {
        h = (h ^ static_cast<uint8_t>(*c)) * 0x01000193u;
        h = (h ^ 0u) * 0x01000193u;
    }
    return h;
}
constexpr uint32_t kNameKey = 0xDEEF44C1;  // the language pack's hero name
constexpr int kMervaldSkin = 1, kCorvathSkin = 7, kFirstLanguageSkins = 7, kLanguageRowSkins = 7;

// A text that names hero 4's thing, a skin of rows 0 to 6, and the language
// key of that skin's own text: every pair of those skins' tables, and their
// titles for the name.
struct LanguageRow {
    uint32_t key;
    int skin;
    uint32_t with;
};
const std::vector<LanguageRow>& s_hl() {
    static const std::vector<LanguageRow> rows = [] {  // not per player
        std::vector<LanguageRow> r;
        for (int skin = 0; skin < kLanguageRowSkins; skin++) {
            r.push_back({kNameKey, skin, text_key(kSkinTable[skin].title)});
            for (const NamePair* p = upn_list(skin); p && p->text; p++)
                r.push_back({text_key(p->text), skin, text_key(p->with)});
        }
        return r;
    }();
    return rows;
}

// The four skins of rows 7 to 15 with their own Spanish lines (UTF-8); the
// name's row carries the English title as well.
struct SpanishRow {
    const char* skin;
    uint32_t key;
    const char* spanish;
    const char* english;
};
#define SPANISH(skin, title_es, title_en, of)                                                                 \
    {skin, kNameKey, title_es, title_en}, {skin, text_key("Halvard's Swift Terror"), "Terror veloz " of, nullptr}, \
        {skin, text_key("Halvard's Deliverance"), "Liberación " of, nullptr},                                \
        {skin, text_key("Halvard's Death Charge"), "Carga mortal " of, nullptr},                             \
        {skin, text_key("Halvard's Gambit"), "Gambito " of, nullptr},                                        \
        {skin, text_key("Halvard's War Rush"), "Embestida " of, nullptr},                                    \
        {skin, text_key("Halvard's Judgment"), "Juicio " of, nullptr}
constexpr SpanishRow s_new_es[] = {
    SPANISH("elvenwarrior", "Elfo", "Elf", "del Elfo"),
    SPANISH("troll", "Trol", "Troll", "del Trol"),
    SPANISH("grakcap", "Capitán", "Captain", "del Capitán"),
    SPANISH("corvath", "Corvath", "Corvath", "de Corvath"),
};
#undef SPANISH

// --- guest texts ---------------------------------------------------------------
constexpr uint32_t kObss = 0x5353424F;  // "OBSS"
constexpr int kNamePlaces = 16, kNameChars = 7, kLangEntries = 512;
constexpr uint64_t kNameReuseMs = 4001, kLangResearchMs = 2000;

bool unit_there(uint32_t a) { return fixes::readable(a) && fixes::readable(a + 1); }

// The terminated UTF-16 text at `a`, at most `most` units; false when it is
// not there or longer.
bool guest_text(uint32_t a, size_t most, Text& out) {
    out.clear();
    for (size_t k = 0; k <= most; k++) {
        const uint64_t at = uint64_t(a) + 2 * k;
        if (at > 0xFFFFFFFDu || !unit_there(static_cast<uint32_t>(at))) return false;
        const uint16_t u = rd16(static_cast<uint32_t>(at));
        if (!u) return true;
        out.push_back(u);
    }
    return false;
}
// The text at `a` reads `t` with its terminator.
bool reads(uint32_t a, const Text& t) {
    const uint64_t end = uint64_t(a) + 2 * t.size();
    if (end > 0xFFFFFFFDu || !unit_there(a) || !unit_there(static_cast<uint32_t>(end))) return false;
    for (size_t k = 0; k < t.size(); k++)
        if (rd16(a + 2 * static_cast<uint32_t>(k)) != t[k]) return false;
    return rd16(static_cast<uint32_t>(end)) == 0;
}
void put_units(uint32_t a, const Text& t) {
    for (size_t k = 0; k < t.size(); k++) wr16(a + 2 * static_cast<uint32_t>(k), t[k]);
}

Text widen(const char* s) {
    Text t;
    for (; s && *s; s++) t.push_back(static_cast<uint8_t>(*s));
    return t;
}
// UTF-8 (the Spanish lines) to UTF-16; the tables hold no character beyond
// three bytes.
Text from_utf8(const char* s) {
    Text t;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (p && *p) {
        if (*p < 0x80) {
            t.push_back(*p++);
        } else if ((*p & 0xE0) == 0xC0 && p[1]) {
            t.push_back(static_cast<char16_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F)));
            p += 2;
        } else if ((*p & 0xF0) == 0xE0 && p[1] && p[2]) {
            t.push_back(static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)));
            p += 3;
        } else {
            t.push_back(u'?');
            p++;
        }
    }
    return t;
}
std::string narrow(const Text& t, size_t most) {
    std::string s;
    for (size_t k = 0; k < t.size() && k < most; k++) s.push_back(t[k] < 128 ? static_cast<char>(t[k]) : '?');
    return s;
}

// Each pair replaces all its occurrences from left to right; one that would
// make the text longer than `most` units is skipped there.
void apply(Text& t, const NamePair* pairs, size_t most) {
    for (const NamePair* p = pairs; p && p->text && *p->text; p++) {
        const Text from = widen(p->text), to = widen(p->with);
        for (size_t at = t.find(from); at != Text::npos; at = t.find(from, at)) {
            if (t.size() - from.size() + to.size() <= most) {
                t.replace(at, from.size(), to);
                at += to.size();
            } else {
                at += from.size();
            }
        }
    }
}

// Calls `f(address, unit)` for every unit of the mapped pages from `from` to
// `to` (both even, `to` included), the 64 MB of RAM and the contiguous window;
// `f` answering true stops the walk.
template <class F>
bool each_unit(uint32_t from, uint32_t to, F&& f) {
    uint64_t a = from;
    while (a <= to) {
        const uint64_t page = a & ~uint64_t(0xFFF);
        const uint64_t end = std::min<uint64_t>(page + 0x1000, uint64_t(to) + 1);
        if (!fixes::readable(static_cast<uint32_t>(page)) || !fixes::readable(static_cast<uint32_t>(page + 0xFFC))) {
            a = page + 0x1000;
            continue;
        }
        const uint8_t* h = vavodo_host(static_cast<uint32_t>(page));
        for (; a < end; a += 2) {
            const size_t o = static_cast<size_t>(a - page);
            if (f(static_cast<uint32_t>(a), static_cast<uint16_t>(h[o] | (h[o + 1] << 8)))) return true;
        }
    }
    return false;
}

// The same for the units that equal `unit` only, found with a byte search.
template <class F>
bool each_unit_of(uint16_t unit, uint32_t from, uint32_t to, F&& f) {
    const uint8_t lo = static_cast<uint8_t>(unit), hi = static_cast<uint8_t>(unit >> 8);
    uint64_t page = from & ~uint64_t(0xFFF);
    for (; page <= to; page += 0x1000) {
        if (!fixes::readable(static_cast<uint32_t>(page)) || !fixes::readable(static_cast<uint32_t>(page + 0xFFC))) continue;
        const uint8_t* h = vavodo_host(static_cast<uint32_t>(page));
        const size_t first = page < from ? static_cast<size_t>(from - page) : 0;
        const size_t end = static_cast<size_t>(std::min<uint64_t>(0x1000, uint64_t(to) + 2 - page));
        for (size_t o = first; o < end;) {
            const void* hit = std::memchr(h + o, lo, end - o);
            if (!hit) break;
            o = static_cast<size_t>(static_cast<const uint8_t*>(hit) - h);
            if ((o & 1) == 0 && o + 1 < 0x1000 && h[o + 1] == hi && f(static_cast<uint32_t>(page + o), unit)) return true;
            o++;
        }
    }
    return false;
}

// --- hero 4's name -------------------------------------------------------------
// A name place and its table: the entry word that points at the place's
// text, its own offset, and the long slot chosen for names of more than seven
// characters with the entry freed for it (pointed at an identical text).
struct NamePlace {
    uint32_t at;
    uint32_t table, entry, own;
    uint32_t long_text;
    int32_t long_len;  // characters, the terminator included
    uint32_t freed_entry, freed_offset;
    uint32_t prefix;   // characters of "Play as " before the name
};
NamePlace s_nl[kNamePlaces];
uint64_t s_name_scan_t;

const Text kPlayAs = u"Play as ";
constexpr uint32_t kPrefixChars = 8;

// The units at `a` read `t` (no terminator asked).
bool reads_units(uint32_t a, const Text& t) {
    const uint64_t end = uint64_t(a) + 2 * t.size();
    if (t.empty() || end > 0xFFFFFFFFu || !unit_there(a) || !unit_there(static_cast<uint32_t>(end - 2))) return false;
    for (size_t k = 0; k < t.size(); k++)
        if (rd16(a + 2 * static_cast<uint32_t>(k)) != t[k]) return false;
    return true;
}
bool reads_kept(uint32_t a, const std::vector<uint16_t>& kept) {
    if (kept.empty()) return false;
    const uint64_t end = uint64_t(a) + 2 * (kept.size() - 1);
    if (end > 0xFFFFFFFDu || !unit_there(a) || !unit_there(static_cast<uint32_t>(end))) return false;
    for (size_t k = 0; k < kept.size(); k++)
        if (rd16(a + 2 * static_cast<uint32_t>(k)) != kept[k]) return false;
    return true;
}

// "Play as " stands right before the name.
bool has_prefix(uint32_t place) { return place >= 0x10000 + 2 * kPrefixChars && reads_units(place - 16, kPlayAs); }

// An "OBSS" block at or before `place` (at most 0x20000 bytes back, not below
// 0xFFFF) whose 1 to 4000 entries are there to read; 0 none.
uint32_t table_before(uint32_t place) {
    uint32_t b = place & ~3u;
    for (uint32_t back = 0; back <= 0x20000 && b >= 0x10000; back += 4, b -= 4) {
        if (!fixes::readable(b) || rd32(b) != kObss || !fixes::readable(b + 12)) continue;
        const uint32_t n = rd32(b + 12);
        if (n >= 1 && n <= 4000 && fixes::readable(b + 20 + 8 * n - 4)) return b;
    }
    return 0;
}

struct Entry {
    uint32_t word, offset;
    bool ok;  // its text is there, terminated within 1024 units
    Text text;
};
std::vector<Entry> entries_of(uint32_t table) {
    std::vector<Entry> es(rd32(table + 12));
    for (size_t i = 0; i < es.size(); i++) {
        Entry& e = es[i];
        e.word = table + 20 + 8 * static_cast<uint32_t>(i);
        e.offset = fixes::readable(e.word) ? rd32(e.word) : 0xFFFFFFFFu;
        const uint64_t at = uint64_t(table) + e.offset;
        e.ok = at < 0x88000000u && guest_text(static_cast<uint32_t>(at), 1024, e.text);
    }
    return es;
}

// The text an earlier run wrote into a long slot: the prefix and a skin
// title of more than seven characters.
bool long_title_copy(const Text& text, const Text& prefix) {
    if (text.compare(0, prefix.size(), prefix) != 0) return false;
    const Text rest = text.substr(prefix.size());
    for (const SkinRow& row : s_skins)
        if (row.title && std::strlen(row.title) > kNameChars && rest == widen(row.title)) return true;
    return false;
}

// The table of place `i`: its entry, an earlier run's long slot given back,
// or a long slot chosen for long names.
void place_table(int i) {
    NamePlace& p = s_nl[i];
    p.table = table_before(p.at);
    if (!p.table) return;
    const std::vector<Entry> es = entries_of(p.table);
    const uint32_t own = p.at - 2 * p.prefix - p.table;
    const Text prefix = p.prefix ? kPlayAs : Text();
    int mine = -1;
    for (size_t k = 0; k < es.size() && mine < 0; k++)
        if (es[k].offset == own) mine = static_cast<int>(k);
    if (mine < 0) {
        if (!mk_getenv("MK_NAMESTRICT")) {
            for (const Entry& e : es) {
                if (!e.ok || !long_title_copy(e.text, prefix)) continue;
                const uint32_t from = p.table + e.offset;
                wr32(e.word, own);
                p.entry = e.word;
                p.own = own;
                p.long_text = from;
                p.long_len = static_cast<int32_t>(e.text.size() + 1);
                mk_dbg("[HEROES] name %08X: a copy reading \"%s\" from %08X -- its entry %08X back to its own place\n",
                       p.at, narrow(e.text, 63).c_str(), from, e.word);
                return;
            }
        }
        p.table = 0;  // no entry of its own: the name is written in place only
        return;
    }
    p.entry = es[mine].word;
    p.own = own;
    for (size_t j = 0; j < es.size(); j++) {
        const Entry& c = es[j];
        if (static_cast<int>(j) == mine || !c.ok || c.text.size() < p.prefix + 12) continue;
        const uint32_t text = p.table + c.offset;
        bool shared = false, used = false;
        int dup = -1;
        for (size_t k = 0; k < es.size(); k++) {
            if (k == j) continue;
            if (es[k].offset == c.offset) shared = true;
            else if (dup < 0 && es[k].ok && es[k].text == c.text) dup = static_cast<int>(k);
        }
        for (int q = 0; q < s_nname; q++)
            if (q != i && s_nl[q].long_text == text) used = true;
        if (shared || used || dup < 0) continue;
        p.long_text = text;
        p.long_len = static_cast<int32_t>(c.text.size() + 1);
        p.freed_entry = c.word;
        p.freed_offset = es[dup].offset;
        mk_dbg("[HEROES] name %08X: table %08X, entry %08X, prefix %u, long slot %08X (%u)\n", p.at, p.table, p.entry,
               p.prefix, p.long_text, static_cast<unsigned>(p.long_len));
        return;
    }
}

// Hero 4's name places: the name after "Borrik" (or after "Play as " after
// it) in the game's name tables, at most 16.
void find_places(uint64_t now) {
    s_nname = 0;
    s_name_scan_t = now;
    const Text borrik = u"Borrik";
    auto look = [&](uint32_t a, uint16_t unit) {
        if (unit != u'B' || !reads(a, borrik)) return false;
        const uint32_t after = a + 2 * static_cast<uint32_t>(borrik.size() + 1);
        uint32_t place = 0;
        if (name_is_ours(after)) place = after;
        else if (reads_units(after, kPlayAs) && name_is_ours(after + 2 * kPrefixChars)) place = after + 2 * kPrefixChars;
        if (place) {
            s_nl[s_nname] = {};
            s_nl[s_nname].at = place;
            s_nl[s_nname].prefix = has_prefix(place) ? kPrefixChars : 0;
            s_nname++;
        }
        return s_nname >= kNamePlaces;
    };
    if (!each_unit_of(u'B', 0x00010000u, 0x03FEFFFEu, look)) each_unit_of(u'B', 0x80000000u, 0x87FFFFBCu, look);
    mk_dbg("[HEROES] %d name tables\n", s_nname);
    if (mk_getenv("MK_NAMESHORT")) return;
    for (int i = 0; i < s_nname; i++) place_table(i);
}

// The place's table entry for the name: its own text for a short name, the
// long slot holding the prefix and the whole name for a long one that fits.
void point_entry(const NamePlace& p, const Text& name) {
    if (!p.table || !fixes::readable(p.table) || rd32(p.table) != kObss || !fixes::readable(p.entry)) return;
    const uint32_t now = rd32(p.entry), long_off = p.long_text - p.table;
    if (now != p.own && !(p.long_text && now == long_off)) return;
    const uint32_t chars = static_cast<uint32_t>(name.size());
    if (chars > kNameChars && p.long_text && p.prefix + chars + 1 <= static_cast<uint32_t>(p.long_len)) {
        if (p.freed_entry) {
            const uint32_t freed = rd32(p.freed_entry);
            if (freed != long_off && freed != p.freed_offset) {
                wr32(p.entry, p.own);  // the slot's own entry moved: the slot is not ours to use
                return;
            }
            wr32(p.freed_entry, p.freed_offset);
        }
        if (p.prefix) put_units(p.long_text, kPlayAs);
        put_units(p.long_text + 2 * p.prefix, name);
        wr16(p.long_text + 2 * (p.prefix + chars), 0);
        wr32(p.entry, long_off);
    } else {
        wr32(p.entry, p.own);
    }
    if (mk_getenv("MK_NAMELOG")) {
        Text reads_now;
        guest_text(p.table + rd32(p.entry), 1024, reads_now);
        mk_dbg("[HEROES] name entry %08X now reads \"%s\"\n", p.entry, narrow(reads_now, 63).c_str());
    }
}

void keep_name(const char* name) {
    std::strncpy(s_name_cur, name, kNameChars);
    s_name_cur[kNameChars] = 0;
}

// --- upgrade and move names ------------------------------------------------------
// Without a language pack: the places upn_find recorded.
// Each place that still reads the game's text or what was last written gets
// the skin's names; the number written.
int upn_write(int skin) {
    const NamePair* table = upn_list(skin);
    int written = 0;
    for (int n = 0; n < s_upn_n; n++) {
        const uint32_t at = s_upn_at[n], chars = s_upn_len[n];
        const std::vector<uint16_t>& game = s_upn_orig[n];
        if (game.size() != chars + 1 || !(reads_kept(at, game) || reads_kept(at, s_upn_now[n]))) continue;
        std::vector<uint16_t> out = game;
        if (table) {
            Text t;
            for (uint32_t k = 0; k < chars; k++) t.push_back(static_cast<uint8_t>(game[k]));
            apply(t, table, std::min<uint32_t>(chars, 511));
            for (uint32_t k = 0; k < chars; k++) out[k] = k < t.size() ? t[k] : 0;
        }
        for (uint32_t k = 0; k <= chars; k++) wr16(at + 2 * k, out[k]);
        s_upn_now[n] = out;
        written++;
    }
    return written;
}

void upn_english(int skin) {
    if (s_upn_n <= 0) upn_find();
    if (skin == s_upn_cur || s_upn_n <= 0) return;
    // The game reused every place's memory: its texts are elsewhere now.
    if (!upn_write(skin)) {
        upn_find();
        upn_write(skin);
    }
    s_upn_cur = skin;
    if (!mk_getenv("MK_UPNLOG")) return;
    for (int n = 0; n < s_upn_n && n < 90; n++) {
        Text t(s_upn_now[n].begin(), s_upn_now[n].end() - 1);
        mk_dbg("[UPN] %08X %s\n", s_upn_at[n], narrow(t, 511).c_str());
    }
}

// With a language pack: the guest copies of the language's texts that name
// hero 4's things, and what was last written over each.
struct LangEntry {
    uint32_t at, key;
    Text last;  // what the place reads now: the language text or a replacement
};
std::vector<LangEntry> s_hla;  // not per player
uint64_t s_hla_scan;
int s_hla_saved;  // entries kept in s_hla

bool language_text(uint32_t key, Text& out) {
    const uint16_t* text = nullptr;
    const int n = mk_lang_key16(key, &text);
    if (n < 1 || !text) return false;
    out.assign(text, text + n);
    return true;
}

void find_language_places(uint64_t now) {
    struct Source {
        uint32_t key;
        Text text;
    };
    std::vector<Source> sources;
    for (const LanguageRow& r : s_hl()) {
        bool seen = false;
        for (const Source& s : sources) seen = seen || s.key == r.key;
        Text t;
        if (!seen && language_text(r.key, t)) sources.push_back({r.key, t});
    }
    std::vector<LangEntry> kept;
    for (const LangEntry& e : s_hla) {
        Text t;
        if (language_text(e.key, t) && (reads(e.at, t) || reads(e.at, e.last))) kept.push_back(e);
    }
    s_hla = kept;
    uint16_t before = 1;
    uint32_t last = 0;
    auto look = [&](uint32_t a, uint16_t unit) {
        if (a != last + 2) before = unit_there(a - 2) ? rd16(a - 2) : 1;  // a page after one not there
        last = a;
        const bool start = unit != 0 && before == 0;
        before = unit;
        if (!start) return false;
        for (const Source& s : sources) {
            if (s.text[0] != unit || !reads(a, s.text)) continue;
            bool held = false;
            for (const LangEntry& e : s_hla) held = held || e.at == a;
            if (!held) s_hla.push_back({a, s.key, s.text});
            break;
        }
        return s_hla.size() >= kLangEntries;
    };
    if (!sources.empty() && !each_unit(0x00010002u, 0x03FEFFFEu, look)) each_unit(0x80000002u, 0x87FFFDA6u, look);
    s_hla_n = s_hla_saved = static_cast<int>(s_hla.size());
    s_hla_scan = now;
    mk_dbg("[HEROES] %d strings that name hero 4's things (in the language)\n", s_hla_n);
}

// The units a replacement may grow a language text by: the room the
// language pack leaves after each string, less one unit, at most 47.
size_t language_slack() {
    const char* v = mk_getenv("MK_LANG_ROOM");
    const long room = v ? std::strtol(v, nullptr, 10) : 48;
    return static_cast<size_t>(std::clamp<long>(room - 1, 0, 47));
}

const SpanishRow* spanish_row(const char* skin, uint32_t key) {
    if (!skin) return nullptr;
    for (const SpanishRow& r : s_new_es)
        if (r.key == key && std::strcmp(r.skin, skin) == 0) return &r;
    return nullptr;
}

void upn_language(int skin) {
    const uint64_t now = mk_sim_tick();
    if (s_hla_n < 0) find_language_places(now);
    const bool known = skin >= 0 && skin < kSkinRows;
    const int rows = skin == kCorvathSkin ? kMervaldSkin : skin;
    const char* key = known ? s_skins[skin].key : nullptr;
    const bool spanish = std::strcmp(mk_lang_code(), "es") == 0;
    const size_t slack = language_slack();
    int written = 0;
    for (LangEntry& e : s_hla) {
        Text lang;
        if (!language_text(e.key, lang)) continue;
        const bool as_lang = reads(e.at, lang);
        if (!as_lang && !reads(e.at, e.last)) continue;
        const size_t old_len = as_lang ? lang.size() : e.last.size();
        Text with;
        bool have = false;
        for (const LanguageRow& r : s_hl())
            if (!have && r.key == e.key && r.skin == rows && known) have = language_text(r.with, with);
        if (skin >= kFirstLanguageSkins && skin < kSkins) {
            if (const SpanishRow* r = spanish_row(key, e.key)) {
                if (spanish) with = from_utf8(r->spanish), have = true;
                else if (e.key == kNameKey && r->english) with = from_utf8(r->english), have = true;
            }
        }
        if (!have || with.size() > 255 || with.size() > lang.size() + slack) with = lang;
        put_units(e.at, with);
        for (size_t k = with.size(); k <= std::max(old_len, with.size()); k++) wr16(e.at + 2 * static_cast<uint32_t>(k), 0);
        e.last = with;
        written++;
    }
    if (written < s_hla_n && now - s_hla_scan > kLangResearchMs) s_hla_n = -1;
    if (written) s_upn_cur = skin;
}

// --- player 2's texts ----------------------------------------------------------------
uint32_t s_slot_buf[2][3];  // not per player: one buffer of each kind per co-op slot

uint32_t p2_text(uint32_t text, bool popup) {
    const char* pick = mk_coop_p2_char_now;
    if (!pick || !*pick || text < 0x10000 || mk_getenv("MK_NOP2UPN")) return 0;
    const int skin = skin_by_name(pick);
    const NamePair* table = nullptr;
    if (skin >= kSkins && skin < kSkins + 4) table = (popup ? kPopupTables : kSlotTables)[skin - kSkins];
    else if (skin >= 0 && skin < kSkins) table = upn_list(skin);
    if (!table) return 0;
    if (popup && skin >= 0 && (skin == s_guest || (s_guest < 0 && mk_vs_on() && skin == s_vsp1))) return 0;
    const size_t most = popup ? 500 : 250;
    Text t;
    bool kept = false;
    for (int n = 0; n < s_upn_n && !kept; n++) {
        if (s_upn_at[n] != text || s_upn_orig[n].size() < 2) continue;
        kept = true;
        for (size_t k = 0; k + 1 < s_upn_orig[n].size() && k < most; k++) {
            const uint16_t u = s_upn_orig[n][k];
            t.push_back(popup ? static_cast<uint8_t>(u) : u > 255 ? u'?' : u);
        }
    }
    if (!kept) {
        if (popup) return 0;
        for (uint32_t a = text; t.size() < most && unit_there(a) && rd16(a); a += 2) t.push_back(rd16(a));
    }
    if (skin < kSkins) {
        const size_t at = t.find(u"Caldrin's");
        if (at != Text::npos) t.replace(at, 9, u"Halvard's");
    }
    apply(t, table, most - 1);
    const int slot = coop_slot_cur;
    if (slot < 0 || slot > 2) return 0;
    uint32_t& buffer = s_slot_buf[popup ? 1 : 0][slot];
    if (!buffer) buffer = xbox_ContiguousAlloc(1024, 16);
    if (!buffer) return 0;
    put_units(buffer, t);
    wr16(buffer + 2 * static_cast<uint32_t>(t.size()), 0);
    return buffer;
}

}  // namespace

void name_set(const char* name) {
    const char* text = name ? name : "";
    if (mk_lang_on()) {
        keep_name(text);
        return;
    }
    const uint64_t now = mk_sim_tick();
    const bool known = s_nname >= 0 && (mk_getenv("MK_NAMEONCE") || now - s_name_scan_t < kNameReuseMs);
    if (!known) find_places(now);
    const Text full = widen(text);
    Text seven = full.substr(0, kNameChars);
    seven.resize(kNameChars + 1, 0);
    for (int i = 0; i < s_nname; i++) {
        if (!name_is_ours(s_nl[i].at)) continue;
        put_units(s_nl[i].at, seven);
        point_entry(s_nl[i], full);
    }
    keep_name(text);
}

void upn_set(int skin) {
    if (mk_getenv("MK_NOUPGNAMES")) return;
    if (mk_lang_on()) upn_language(skin);
    else upn_english(skin);
}

const NamePair* upn_list(int skin) {
    if (skin < 0 || skin >= kSkinRows || !s_skins[skin].key) return nullptr;
    for (const SkinNames& s : kSkinNames)
        if (std::strcmp(s.key, s_skins[skin].key) == 0) return s.names;
    return nullptr;
}

uint32_t mk_heroes_name_for_slot(uint32_t text) { return p2_text(text, false); }
uint32_t mk_heroes_p2_popup_text(uint32_t text) { return p2_text(text, true); }

void hero_names_reset_for_tests() {
    keep_name("Halvard");
    std::memset(s_nl, 0, sizeof s_nl);
    s_name_scan_t = 0;
    std::vector<LangEntry>().swap(s_hla);
    s_hla_scan = 0;
    s_hla_saved = 0;
    std::memset(s_slot_buf, 0, sizeof s_slot_buf);
}
