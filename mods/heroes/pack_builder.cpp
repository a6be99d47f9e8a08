// The hero resource builder: one game pack rebuilt with the hero's
// resources, animations, cutscene clips, records and HUD counter.
#include "mods/heroes/pack_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_compose.h"
#include "mods/heroes/anim_retarget.h"
#include "mods/heroes/hud_ammo.h"
#include "mods/heroes/model_rerig.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/res_override.h"
#include "mods/heroes/weapon_fields.h"
#include "platform/settings_files.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// Rebuilds one game pack in memory and writes it to a cache path. The bytes before the pack's
// resource table are copied, records are patched in place at their old offsets, added resources
// and rebuilt cutscene banks are appended, and a fresh table goes last. Lookups run on the
// untouched game image while the writes go to the output copy, so one patch cannot disturb the
// search for the next. The skin and compose key statics are inputs that must be set before
// build_file runs, and the cutscene list is shared state, so two builds must not overlap.
int s_build_skin = -1;   // not per player
int s_compose_menu;      // not per player
int s_compose_hkey;      // not per player

namespace {

// These feed the size estimate for the single output buffer. kPerSource covers the worst padding
// of one added resource: up to 4095 bytes to the next page plus up to 4095 of offset within it,
// 8190 in all. kPerCompose is the extra allowance for a composed set.
constexpr uint64_t kSlack = 64 * 1024, kPerSource = 8192, kPerCompose = 2u << 20, kPerBank = 4112;
constexpr uint32_t kRecordsType = 910, kWeaponsType = 920, kClassType = 500, kBankType = 750;
constexpr uint32_t kAnimType = 150, kModelType = 100, kMenuAnimType = 1100;
constexpr uint32_t kCaldrinSet = 0xDE94124A;
constexpr int kTrollSkin = 9, kTroll2Skin = 14, kPellinSkin = 2;
constexpr uint32_t kHealthField = 0x056A06A4, kWeaponNumberField = 0x465D5F9F;
constexpr uint32_t kLogRecordWord = 0x899C9984, kBarkTexture = 0x545EE9C8;

// The hero animation sets composing is tried against, in order.
constexpr uint32_t kHeroSets[] = {0xDE94124A, 0xE39B82A6, 0x44E6E72A, 0x53DFD442, 0xAAE0DF66, 0xEE4A9EBA};

// The toughened fields of some skins' character records.
struct Tough {
    const char* skin;
    uint32_t field, value;
};
// These are the bit patterns of floats: 10000, 1000, 5000 and 7000. The other values in the table
// are plain integers, and all are stored as raw words without conversion.
constexpr uint32_t kF10000 = 0x461C4000, kF1000 = 0x447A0000, kF5000 = 0x459C4000, kF7000 = 0x45DAC000;
constexpr Tough kTough[] = {
    {"troll", 0x056A06A4, 1750},     {"troll", 0xF3023D1D, 550},     {"troll", 0x2DD1F42B, kF10000},
    {"grakcap", 0x056A06A4, 1450},   {"grakcap", 0xF3023D1D, 400},   {"grakcap", 0x2DD1F42B, kF1000},
    {"corvath", 0x056A06A4, 1575},   {"corvath", 0xF3023D1D, 480},   {"corvath", 0x2DD1F42B, kF5000},
    {"vaxarath", 0x056A06A4, 1600},  {"vaxarath", 0xF3023D1D, 600},  {"vaxarath", 0x2DD1F42B, kF10000},
    {"mervald", 0x056A06A4, 1575},   {"mervald", 0xF3023D1D, 480},   {"mervald", 0x2DD1F42B, kF5000},
    {"grosk", 0x056A06A4, 1800},     {"grosk", 0xF3023D1D, 380},     {"grosk", 0x2DD1F42B, kF7000},
};

// Pellin's weapon 1 fields.
struct Field {
    uint32_t key, value;
};
// pellin_weapon loops over exactly seven rows and keeps seven offsets, so a row added or removed
// here needs those numbers changed too. Values are raw words, whether integer or float bits.
constexpr Field kPellinFields[] = {
    {0xAD33AC01, 24},         {0x31AC43B6, 0xBEE147AE}, {0x92CFEE0E, 0x3FECCCCD}, {0xE2D4F078, 5},
    {0x545743AB, 0x3E23D70A}, {0xAD7BDEC4, 0x3DCCCCCD}, {0xD9935D2A, 0x3FD33333},
};

// Reads byte by byte in little-endian order, so it works at unaligned offsets. It does no bounds
// check; the caller has to prove that four bytes are there.
uint32_t rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint32_t rd16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
void wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void wr16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
float as_float(uint32_t v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
// Rounds up to a multiple of `to`, which must not be zero: up(4097, 4096) is 8192 and up(4096,
// 4096) stays 4096.
uint64_t up(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

// A resource of a pack by the extent rule: [offset, end), empty when the
// end is not above the offset.
struct Span {
    uint32_t offset = 0, end = 0;
    int32_t type = 0;
    uint32_t size() const { return end > offset ? end - offset : 0; }
};
// Fills the span with the extent and the type found. The build passes type -1 to look a source up
// by its key alone, then reads the real type back from the span.
bool find(const uint8_t* pack, uint64_t length, uint32_t key, int32_t type, Span* span) {
    return res_find(pack, length, key, type, &span->offset, &span->end, &span->type) != 0;
}

// A pack read whole, shared by the sources that name its file.
struct Pack {
    // Borrowed from the build_src entry, so the caller's string must outlive the build. The data
    // beside it is owned and freed by Build.
    const char* file;
    uint8_t* data;
    uint64_t length;
};

// Source i belongs to entry i of the caller's list; the later steps index both together, so the
// vector must keep that order.
struct Source {
    Pack* pack;
    Span span;
    // Owned by the source and freed by Build; when it is not null, its bytes are placed instead of
    // those in the pack.
    uint8_t* override_data;
    uint32_t override_length;
    int replaces;  // 1: re-points the game's entries of (type, destination key)
    // 1: nothing is placed and no table entry is added or changed for this source.
    int skip;
    int32_t type;  // the type of its entry in the built pack
    uint64_t place;
};

// A rebuilt cutscene bank.
struct Cine {
    // The bank is owned by this list from the moment it is stored until cine_clear; the offset is
    // unknown until the bank is placed in the output.
    uint32_t key;
    uint8_t* bank;
    uint64_t size;
    uint64_t offset;
};
constexpr int kMaxCine = 96;
Cine s_cine[kMaxCine];  // not per player
int s_ncine;            // not per player

// The identity bone map the MK_IDMAP test runs the remapper with.
struct IdentityMap {
    uint8_t map[256];
    IdentityMap() {
        for (int i = 0; i < 256; i++) map[i] = static_cast<uint8_t>(i);
    }
};
const IdentityMap s_idm;  // not per player

// The caller frees the returned buffer. A null path, or one that has no host path, gives null
// without touching *length.
uint8_t* read_console(const char* console_path, uint64_t* length) {
    char host[kPackPathChars];
    if (!console_path || !mk_host_path(console_path, host, sizeof host)) return nullptr;
    return read_all(host, length);
}

// The bone count of an "anim" record of `bytes` bytes: (+40 - +32) / 4, 0
// when it has none.
uint32_t anim_bones(const uint8_t* record, uint64_t bytes) {
    // 44 bytes are needed because the word at +40 is read. With 76 at +32 and 300 at +40 the
    // result is 224 / 4 = 56 bones.
    if (bytes < 44 || std::memcmp(record, "anim", 4) != 0) return 0;
    const uint32_t a = rd32(record + 32), b = rd32(record + 40);
    return a < b ? (b - a) / 4 : 0;
}

// --- cutscene banks ---------------------------------------------------------

struct CineInputs {
    const uint8_t* hero_set;
    uint32_t hero_set_length, hero_bones;
    const uint8_t* own_set;
    uint32_t own_set_length;
    const SkinRow* skin;
};

// An "aniz" set inside a bank at `at`: its slot count and slot table offset.
bool bank_set(const uint8_t* bank, uint64_t size, uint64_t at, uint32_t* slots, uint32_t* table) {
    // The table offset is limited to 20 to 256 because rebuild_bank copies that many header bytes.
    // The last test is in 64 bits and proves that the whole slot table lies inside the bank, so
    // callers may read any slot.
    if (at + 20 > size || std::memcmp(bank + at, "aniz", 4) != 0) return false;
    *slots = rd16(bank + at + 6);
    *table = rd32(bank + at + 16);
    return *slots != 0 && *table >= 20 && *table <= 256 && at + *table + 4ull * *slots <= size;
}
// The end of the record at `record` in a bank: the next higher record of
// the set, else the bank's end.
uint64_t record_end(const uint8_t* bank, uint64_t size, uint64_t set, uint32_t slots, uint32_t table,
                    uint64_t record) {
    // Records carry no length that is used here and slots need not be in order, so the whole table
    // is searched. With the set at 1000 and slot offsets 200, 600 and 400, the record at 1200 ends
    // at 1400. The highest record takes everything up to the bank's end.
    uint64_t end = size;
    for (uint32_t j = 0; j < slots; j++) {
        const uint32_t v = rd32(bank + set + table + 4 * j);
        if (v && set + v > record && set + v < end) end = set + v;
    }
    return end;
}

// Rebuilds one bank; 1 with it stored, 0 when it has no clip of the hero,
// -1 when a retarget failed (the game's bank stays).
int rebuild_bank(const CineInputs& in, uint32_t key, const uint8_t* bank, uint32_t size, int* retargeted) {
    uint64_t chosen[64];
    int n = 0;
    uint64_t slot_total = 0;
    // Walks the bank's chunks from offset 48; each starts with a 16-bit size and a 16-bit kind. A
    // zero size ends the walk, since it would never advance, and so does kind 256. At most 64
    // chunks are chosen.
    for (uint64_t c = 48; c + 4 <= size && n < 64;) {
        const uint32_t csize = rd16(bank + c), kind = rd16(bank + c + 2);
        if (csize == 0 || kind == 256) break;
        // Kind 769 holds the offset of its set at +8, so the chunk must be at least 12 bytes long
        // and those bytes must lie in the bank.
        if (kind == 769 && csize > 11 && c + 12 <= size) {
            const uint64_t set = rd32(bank + c + 8);
            uint32_t slots = 0, table = 0;
            if (bank_set(bank, size, set, &slots, &table)) {
                bool his = false;
                for (uint32_t j = 0; j < slots && !his; j++) {
                    // One record with the hero's bone count is enough to choose the set. Its other
                    // records may belong to other skeletons and are copied unchanged later.
                    const uint32_t v = rd32(bank + set + table + 4 * j);
                    if (v && set + v < size && anim_bones(bank + set + v, size - (set + v)) == in.hero_bones)
                        his = true;
                }
                if (his) {
                    chosen[n++] = c;
                    // A set shared by two chunks is counted twice here although it is rebuilt
                    // once; that only makes the room larger than needed.
                    slot_total += slots;
                }
            }
        }
        c += csize;
    }
    if (n == 0) return 0;
    // 64-bit: a set of 65535 slots for a large skeleton must not wrap.
    const uint64_t room = size + 16ull + 80ull * n + slot_total * (4088ull * in.skin->bone_count + 84);
    // For one chosen set of 10 slots and a 56-bone skin, the slots alone ask for 10 * (4088 * 56 +
    // 84) = 2290120 bytes. Above 2 GiB the bank is given up and the game's own one stays.
    if (room > (1ull << 31)) return -1;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(1, room));
    if (!out) return -1;
    // The whole bank is kept at its old offsets and the rebuilt sets are appended behind it, so
    // chunks that were not chosen still point at valid data.
    std::memcpy(out, bank, size);
    uint64_t cur = size;
    uint64_t done_from[64], done_to[64];
    int done = 0, clips = 0;
    bool failed = false;
    for (int k = 0; k < n && !failed; k++) {
        const uint64_t c = chosen[k];
        const uint64_t set = rd32(bank + c + 8);
        uint64_t to = 0;
        // Chunks that name the same set share one rebuilt copy. 0 can stand for "not rebuilt yet"
        // because a new set always starts at or past the old bank's end.
        for (int d = 0; d < done; d++)
            if (done_from[d] == set) to = done_to[d];
        if (!to) {
            uint32_t slots = 0, table = 0;
            // The result is not tested because the same call succeeded on this set when the chunk
            // was chosen.
            bank_set(bank, size, set, &slots, &table);
            to = up(cur, 16);
            if (to + table + 4ull * slots > room) {
                failed = true;
                break;
            }
            std::memcpy(out + to, bank + set, table);
            // A "hier" block at +20 keeps the bone count at +28 of the set; it has to match the
            // skin's skeleton once the records are retargeted to it.
            if (table >= 32 && std::memcmp(out + to + 20, "hier", 4) == 0) wr32(out + to + 28, in.skin->bone_count);
            const uint64_t slot_table = to + table;
            cur = slot_table + 4ull * slots;
            for (uint32_t j = 0; j < slots && !failed; j++) {
                const uint32_t v = rd32(bank + set + table + 4 * j);
                // An empty slot, or one pointing past the bank, becomes an empty slot, so the slot
                // numbers of the others do not shift.
                if (!v || set + v >= size) {
                    wr32(out + slot_table + 4 * j, 0);
                    continue;
                }
                const uint64_t record = set + v;
                const uint64_t bytes = record_end(bank, size, set, slots, table, record) - record;
                const uint64_t at = up(cur, 4);
                if (anim_bones(bank + record, bytes) == in.hero_bones) {
                    // A one-slot container: the hero's set, padded, with the record behind it.
                    const uint64_t padded = up(in.hero_set_length, 16);
                    std::vector<uint8_t> scratch(padded + bytes, 0);
                    std::memcpy(scratch.data(), in.hero_set, in.hero_set_length);
                    std::memcpy(scratch.data() + padded, bank + record, bytes);
                    // The set's first slot is pointed at the appended record, so asking
                    // retarget_rec for clip 0 converts exactly this one.
                    const uint32_t hero_table = in.hero_set_length >= 20 ? rd32(in.hero_set + 16) : 0;
                    if (hero_table && hero_table + 4ull <= in.hero_set_length)
                        wr32(scratch.data() + hero_table, static_cast<uint32_t>(padded));
                    // Both statics are raised only around this one call and put back to 0 before
                    // its result is looked at, so a failed retarget cannot leave them set for
                    // later callers.
                    s_rt_maxnt = s_rt_maxpos = 1;
                    uint64_t got = 0;
                    uint8_t* clip = retarget_rec(scratch.data(), scratch.size(), 0, in.own_set, in.own_set_length,
                                                 static_cast<const uint8_t*>(in.skin->retarget),
                                                 in.skin->bone_count, 1.0f, &got);
                    s_rt_maxnt = s_rt_maxpos = 0;
                    // The converted size is known only now, so the room is tested before the copy.
                    // Freeing a null clip is harmless, and one failure drops the whole bank rather
                    // than leaving a mix of skeletons.
                    if (!clip || at + got > room) {
                        std::free(clip);
                        failed = true;
                        break;
                    }
                    std::memcpy(out + at, clip, got);
                    std::free(clip);
                    cur = at + got;
                    clips++;
                } else {
                    if (at + bytes > room) {
                        failed = true;
                        break;
                    }
                    std::memcpy(out + at, bank + record, bytes);
                    cur = at + bytes;
                }
                // Slot values are relative to the set, not the bank. A set placed at 5008 with a
                // 32-byte header and two slots has its first record at 5048, stored as 40.
                wr32(out + slot_table + 4 * j, static_cast<uint32_t>(at - to));
            }
            done_from[done] = set;
            done_to[done++] = to;
        }
        wr32(out + c + 8, static_cast<uint32_t>(to));
    }
    if (failed) {
        std::free(out);
        return -1;
    }
    // The word at +8 is the bank's own size, which is also where cutscenes reads it, so it must
    // grow with the appended sets.
    wr32(out + 8, static_cast<uint32_t>(cur));
    // Ownership of the buffer passes to the list. There is no limit test here: the loop in
    // cutscenes checks kMaxCine before each call.
    s_cine[s_ncine++] = {key, out, cur, 0};
    *retargeted += clips;
    mk_dbg("[HEROES]   cutscene %08X: %u of the hero's banks made for %s (%u -> %u bytes)\n", key,
           static_cast<unsigned>(n), in.skin->key ? in.skin->key : "", size, static_cast<unsigned>(cur));
    return 1;
}

// Rebuilds the game file's cutscene banks for the skin; the estimate grows
// by what they take.
void cutscenes(const uint8_t* game, uint64_t length, uint32_t table, int skin, uint64_t* estimate) {
    if (skin < 0 || skin >= kSkins || !s_skins[skin].retarget || !s_native || mk_getenv("MK_NOCINE")) return;
    CineInputs in{};
    in.skin = &s_skins[skin];
    Span hero;
    // 76 bytes are needed because the hero's bone count is read from the word at +72 of his set.
    if (!find(game, length, kCaldrinSet, kAnimType, &hero) || hero.size() < 76) return;
    in.hero_set = game + hero.offset;
    in.hero_set_length = hero.size();
    in.hero_bones = rd32(in.hero_set + 72);
    if (in.hero_bones < 1 || in.hero_bones > 128) return;
    uint64_t own_length = 0;
    uint8_t* own = read_console(in.skin->path, &own_length);
    Span own_set;
    if (!own || !find(own, own_length, in.skin->anim_key, kAnimType, &own_set) || own_set.size() == 0) {
        std::free(own);
        return;
    }
    // Points into the skin's pack, which therefore stays loaded until all banks are done; the
    // rebuilt banks hold copies and do not refer to it.
    in.own_set = own + own_set.offset;
    in.own_set_length = own_set.size();
    const uint32_t count = rd32(game + table);
    int retargeted = 0, dropped = 0;
    // Table entries are 12 bytes: type, offset, key. Once kMaxCine banks are stored the rest are
    // left as the game has them.
    for (uint32_t i = 0; i < count && s_ncine < kMaxCine; i++) {
        const uint8_t* e = game + table + 4 + 12ull * i;
        if (rd32(e) != kBankType) continue;
        const uint64_t at = rd32(e + 4);
        // Resources are expected below the table, since only the bytes before it are copied to the
        // output. An entry that does not fit is passed over and the build goes on.
        if (at + 48 > table || std::memcmp(game + at, "brxb", 4) != 0) continue;
        const uint32_t size = rd32(game + at + 8);
        if (size < 52 || at + size > table) continue;
        const int made = rebuild_bank(in, rd32(e + 8), game + at, size, &retargeted);
        if (made < 0) dropped++;
        if (made > 0) *estimate += s_cine[s_ncine - 1].size + kPerBank;
    }
    if (retargeted || dropped)
        mk_dbg("[HEROES]   the cutscenes' clips of the hero: %u retargeted to %s%s\n",
               static_cast<unsigned>(retargeted), in.skin->key ? in.skin->key : "",
               dropped ? " (some left as they were)" : "");
    std::free(own);
}

// Setting the count to 0 makes a second call harmless. Build's destructor calls this on success
// and on failure, so no bank is carried over into the next build.
void cine_clear() {
    for (int i = 0; i < s_ncine; i++) std::free(s_cine[i].bank);
    s_ncine = 0;
}

// --- records ------------------------------------------------------------------

void character_record(uint8_t* out, const uint8_t* game, uint64_t length, int skin) {
    const char* test_hp = mk_getenv("MK_TESTHP");
    Span r;
    const bool found = find(game, length, 0, kRecordsType, &r);
    // The pair count is at +32 and the pairs, a field key and a value of four bytes each, start at
    // +36. Ten pairs thus need 36 + 80 = 116 bytes. A record that does not fit is left unpatched
    // and the build continues.
    uint32_t pairs = found && r.size() >= 48 ? rd32(game + r.offset + 32) : 0;
    if (!found || r.size() < 48 || std::memcmp(game + r.offset, "DBDB", 4) != 0 || pairs > 64 ||
        36ull + 8ull * pairs > r.size()) {
        if (test_hp) mk_dbg("[HEROES]   (testing) no record: %d %X %X\n", found ? 1 : 0, r.offset, r.end);
        return;
    }
    uint8_t* p = out + r.offset + 36;
    // This runs before the toughened fields, so for a skin listed in kTough the health value there
    // replaces this one unless MK_NOTOUGH is set.
    if (test_hp) {
        for (uint32_t i = 0; i < pairs; i++)
            if (rd32(p + 8 * i) == kHealthField) {
                mk_dbg("[HEROES]   (testing) health %u -> %s\n", rd32(p + 8 * i + 4), test_hp);
                wr32(p + 8 * i + 4, static_cast<uint32_t>(std::atoi(test_hp)));
            }
    }
    if (mk_getenv("MK_NOTOUGH") || !s_skins[skin].key) return;
    // Only fields already in the record are overwritten. None is added, so the record keeps its
    // size and the offsets after it stay valid.
    for (const Tough& t : kTough) {
        if (std::strcmp(t.skin, s_skins[skin].key) != 0) continue;
        for (uint32_t i = 0; i < pairs; i++)
            if (rd32(p + 8 * i) == t.field) {
                mk_dbg("[HEROES]   his record: field %08X %u -> %u\n", t.field, rd32(p + 8 * i + 4), t.value);
                wr32(p + 8 * i + 4, t.value);
            }
    }
}

// The value offsets (in the pack) of weapon `weapon`'s named fields.
bool weapon_fields(const uint8_t* pack, uint64_t length, uint32_t weapon, const char* const* names, int count,
                   uint64_t* at) {
    Span db;
    if (!find(pack, length, 1, kWeaponsType, &db) || db.size() == 0) return false;
    // Room for three offsets, hence the limit on `count`. On success each entry of `at` is a pack
    // offset with four readable bytes, usable for the game image and the output alike.
    uint32_t offsets[3] = {};
    if (count > 3 || !db_weapon_fields(pack + db.offset, db.size(), weapon, names, count, offsets)) return false;
    for (int i = 0; i < count; i++) {
        if (offsets[i] + 4ull > db.size()) return false;
        at[i] = db.offset + static_cast<uint64_t>(offsets[i]);
    }
    return true;
}

// The troll's weapon takes the extents and samples of his mace (weapon 6
// of his own pack); false when they cannot be copied.
bool troll_weapon(uint8_t* out, const uint8_t* game, uint64_t length, const uint8_t* troll, uint64_t troll_length) {
    static const char* const kNames[3] = {"WEAPON_MIN_EXTENTS", "WEAPON_MAX_EXTENTS", "WEAPON_NUM_SAMPLES"};
    uint64_t mine[3], his[3];
    if (!weapon_fields(game, length, 1, kNames, 3, mine)) return false;
    if (!troll || !weapon_fields(troll, troll_length, 6, kNames, 3, his)) return false;
    const uint32_t lo = rd32(troll + his[0]), hi = rd32(troll + his[1]), samples = rd32(troll + his[2]);
    // The values come from another pack, so they must be finite, in order and with 2 to 64
    // samples. All the tests precede the first write: false leaves the output untouched, and the
    // caller then gives up the build.
    if (!std::isfinite(as_float(lo)) || !std::isfinite(as_float(hi)) || !(as_float(lo) < as_float(hi)) ||
        samples < 2 || samples > 64)
        return false;
    wr32(out + mine[0], lo);
    wr32(out + mine[1], hi);
    wr32(out + mine[2], samples);
    mk_dbg("[TROLL-NPC] maza 6 -> arma jugador: extents %.3f..%.3f, %u muestras; dano/progresion conservados\n",
           as_float(lo), as_float(hi), samples);
    return true;
}

// Gives the player's weapon half the mace's damage, but only when that is an increase: a mace of
// 300 turns 100 into 150 and leaves 200 alone. Unlike troll_weapon, a failure here is only logged
// and the build goes on.
void troll_damage(uint8_t* out, const uint8_t* game, uint64_t length, const uint8_t* troll, uint64_t troll_length) {
    static const char* const kNames[1] = {"WEAPON_DAMAGE"};
    uint64_t mine = 0, his = 0;
    if (weapon_fields(game, length, 1, kNames, 1, &mine) && troll && weapon_fields(troll, troll_length, 6, kNames, 1, &his)) {
        const uint32_t d = rd32(troll + his), now = rd32(out + mine);
        if (d >= 2 && d <= 10000 && d / 2 > now) {
            wr32(out + mine, d / 2);
            mk_dbg("[TROLL-NPC] dano arma jugador %u -> %u (maza NPC %u; x2 por golpe)\n", now, d / 2, d);
            return;
        }
    }
    mk_dbg("[TROLL-NPC] dano del arma sin cambiar (DB inesperada)\n");
}

// Pellin's weapon 1 fields, only in a weapons database laid out as expected.
void pellin_weapon(uint8_t* out, const uint8_t* game, uint64_t length) {
    Span db;
    if (!find(game, length, 1, kWeaponsType, &db) || db.size() < 28) return;
    const uint8_t* d = game + db.offset;
    if (std::memcmp(d, "DBDB", 4) != 0) return;
    const uint32_t records = rd32(d + 12), first = rd32(d + 16), total = rd32(d + 24);
    // The first record has to start after the 28 header bytes read above, and the stated total
    // must fit in the resource.
    if (records > 4096 || first <= 27 || total > db.size()) return;
    uint64_t at = first, mine = 0;
    int weapons_1 = 0;
    // Each record is a pair count followed by 8-byte pairs, so the next one can be found only by
    // walking through this one. Every step is bounded by the database's stated total.
    for (uint32_t r = 0; r < records; r++) {
        if (at + 4 > total) return;
        const uint32_t pairs = rd32(d + at);
        if (pairs > 128 || at + 4 + 8ull * pairs > total) return;
        for (uint32_t i = 0; i < pairs; i++)
            if (rd32(d + at + 4 + 8 * i) == kWeaponNumberField && rd32(d + at + 8 + 8 * i) == 1) {
                weapons_1++;
                mine = at;
            }
        at += 4 + 8ull * pairs;
    }
    // The walk must end exactly at the total, which shows that the layout was read correctly, and
    // the number 1 must occur once, so there is no doubt which record to patch.
    if (at != total || weapons_1 != 1) return;
    const uint32_t pairs = rd32(d + mine);
    uint64_t where[7];
    for (int f = 0; f < 7; f++) {
        int seen = 0;
        for (uint32_t i = 0; i < pairs; i++)
            if (rd32(d + mine + 4 + 8 * i) == kPellinFields[f].key) {
                seen++;
                where[f] = db.offset + mine + 8 + 8 * i;
            }
        // A field that is absent or doubled stops the patch. The writes wait until all seven
        // places are known, so the weapon gets every value or none.
        if (seen != 1) return;
    }
    for (int f = 0; f < 7; f++) wr32(out + where[f], kPellinFields[f].value);
}

// The troll's thrown log shows the bark texture.
void troll_log(uint8_t* out, const uint8_t* game, uint32_t table) {
    const uint32_t count = rd32(game + table);
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* e = game + table + 4 + 12ull * i;
        if (rd32(e) != kClassType) continue;
        const uint64_t at = rd32(e + 4);
        if (at + 512 > table) continue;
        const uint8_t* c = game + at;
        // 21 characters are compared for a 20-letter name, so the terminator counts and a longer
        // name with this beginning does not match.
        if (std::strncmp(reinterpret_cast<const char*>(c + 8), "dynamicProjectileObj", 21) != 0) continue;
        const uint32_t records = rd32(c + 44);
        if (records > 64) continue;
        for (uint32_t r = 0; r < records; r++) {
            // Records of 20 bytes follow the count at +44. One is changed only when its first word
            // is 8 and its second the expected key; the texture is its last word.
            const uint64_t rec = at + 48 + 20ull * r;
            if (rec + 20 > table || rd32(game + rec) != 8 || rd32(game + rec + 4) != kLogRecordWord) continue;
            mk_dbg("[HEROES] the troll's log: projectile %u's texture %08X -> the bark %08X\n", 8u,
                   rd32(game + rec + 16), kBarkTexture);
            wr32(out + rec + 16, kBarkTexture);
        }
    }
}

// --- added resources ------------------------------------------------------------

// The light greys of a DXT1 texture tinted, each block keeping its mode.
bool light_grey(uint32_t c) {
    // The colour is 5-6-5 bits, so green is halved to compare it with the others on one scale. Red
    // 20, green 40, blue 20 gives a brightness of 120 and a spread of 0, which is a light grey.
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    const int g2 = g / 2;
    const int hi = std::max(r, std::max(g2, b)), lo = std::min(r, std::min(g2, b));
    return g + 2 * r + 2 * b > 90 && hi - lo <= 6;
}
uint32_t tinted(uint32_t c) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // The limits keep each channel within its bits: red reaches at most 26 of 31, green 63 of 63
    // and blue 31 of 31. Red 20, green 40, blue 20 becomes 19, 55, 31.
    const int r2 = 43 * r / 64 + 6, g2 = std::min(7 * g / 8, 43) + 20, b2 = std::min(b, 17) + 14;
    return static_cast<uint32_t>(r2 << 11 | g2 << 5 | b2);
}
void tint(uint8_t* texture, uint64_t length) {
    for (uint64_t at = 128; at + 8 <= length; at += 8) {
        uint8_t* block = texture + at;
        const uint32_t a = rd16(block), b = rd16(block + 2);
        uint32_t indices = rd32(block + 4);
        uint32_t a2 = light_grey(a) ? tinted(a) : a, b2 = light_grey(b) ? tinted(b) : b;
        if (a2 == a && b2 == b) continue;
        // In DXT1 the order of the two end colours selects the mode: first above second means four
        // colours, otherwise three and a transparent one. The tint can change the order, so it is
        // restored here and the indices are adjusted to match.
        if (a > b) {
            // Equal colours would switch the block to the other mode, so one is moved by a single
            // blue step. With blue at 0, subtracting would borrow from green, so the first is
            // raised instead.
            if (a2 == b2) {
                if ((a2 & 31) == 0) a2 += 1;
                else b2 -= 1;
            } else if (a2 < b2) {
                std::swap(a2, b2);
                // With four colours, swapping the ends exchanges index 0 with 1 and also 2 with 3,
                // which is the low bit of every 2-bit index.
                indices ^= 0x55555555u;
            }
        } else if (a2 > b2) {
            // Equal colours are fine in this mode, so only a reversed order needs the swap. The
            // mask below flips the low bit only where the high bit is clear: index 1 becomes 0,
            // while 3, the transparent one, is kept.
            std::swap(a2, b2);
            // Indices 0 and 1 change places; 2 and 3 stay.
            indices ^= ~(indices >> 1) & 0x55555555u;
        }
        wr16(block, a2);
        wr16(block + 2, b2);
        wr32(block + 4, indices);
    }
}

// Player 2's slots 199 and 200 take slots 45's and 47's clips when empty.
void p2_clips(uint8_t* set, uint64_t length) {
    if (length < 20 || std::memcmp(set, "aniz", 4) != 0) return;
    const uint32_t slots = rd16(set + 6), table = rd32(set + 16);
    // Slot 200 is the highest one touched, so the set needs at least 201 slots and all of them
    // inside the resource.
    if (slots <= 200 || table + 201ull * 4 > length) return;
    const uint32_t pairs[2][2] = {{199, 45}, {200, 47}};
    for (const auto& p : pairs) {
        uint8_t* slot = set + table + 4 * p[0];
        if (rd32(slot) != 0) continue;
        // Only the offset is copied, so both slots share one record and the set does not grow. If
        // the source slot is empty too, the slot stays empty.
        wr32(slot, rd32(set + table + 4 * p[1]));
        mk_dbg("[HEROES] co-op: his clip %u is his %u (he has none, the machine plays it)\n", p[0], p[1]);
    }
}

// Composes the skin's animations at `out`; the bytes written, 0 none.
uint32_t compose(const uint8_t* game, uint64_t length, const build_src& src, const uint8_t* source,
                 uint32_t source_length, uint8_t* out, uint64_t room) {
    // `compose` holds the skin row plus one, so that 0 can mean a plain copy.
    const int skin = src.compose - 1;
    uint32_t keys[6];
    int n = 0;
    int32_t type = kAnimType;
    if (src.type == static_cast<int32_t>(kMenuAnimType)) {
        // The menu has a single candidate, whose key follows from the hero key: 3 gives 8 * 3 + 1
        // = 25.
        keys[n++] = 8u * static_cast<uint32_t>(s_compose_hkey) + 1;
        type = kMenuAnimType;
    } else {
        n = mk_getenv("MK_HEROES_NOPLAYERSET") ? 4 : 6;
        for (int i = 0; i < n; i++) keys[i] = kHeroSets[i];
    }
    // The first set that yields a result within the room wins. A set that is missing from this
    // pack or fails to compose just passes the turn to the next.
    for (int i = 0; i < n; i++) {
        Span set;
        if (!find(game, length, keys[i], type, &set)) continue;
        const uint32_t made = compose_anims(game + set.offset, set.size(), source, source_length, skin, out, room);
        if (made && made <= room) {
            mk_dbg("[HEROES] his own animations as the hero's: %u bytes\n", made);
            return made;
        }
    }
    mk_dbg("[HEROES] could not compose the animations\n");
    return 0;
}

// Does the build for player 2's own skin stand apart from player 1's hero 4?
bool p2_own_build() {
    // Without a co-op skin this is false. An unreadable hero byte counts as not being hero 4, so
    // the answer is then true; the address is tested before it is read.
    return s_coop_skin &&
           !(s_playas == s_guest && fixes::readable(fixes::kHeroByte) && ::rd8(fixes::kHeroByte) == 4);
}

// Owns all the buffers of one build, so each early return in build releases everything, including
// the cutscene list.
struct Build {
    uint8_t* game = nullptr;
    uint64_t game_length = 0;
    std::vector<Pack> packs;
    std::vector<Source> sources;
    uint8_t* out = nullptr;
    uint8_t* troll = nullptr;
    ~Build() {
        std::free(game);
        for (Pack& p : packs) std::free(p.data);
        for (Source& s : sources) std::free(s.override_data);
        std::free(out);
        std::free(troll);
        cine_clear();
    }
};

int build(const char* host, const build_src* list, int count, const char* cache_path) {
    Build b;
    if (!host || !cache_path || count < 0 || count > kBuildMaxSources || (count && !list)) return 0;
    b.game = read_all(host, &b.game_length);
    if (!b.game || b.game_length < 8 || b.game[0] != kPackFormat) return 0;
    const uint8_t* game = b.game;
    const uint64_t length = b.game_length;
    // The word at +4 is the table's offset; the table is an entry count followed by 12-byte
    // entries. The sums are made in 64 bits so that a huge count cannot wrap past the length test.
    const uint32_t table = rd32(game + 4);
    if (table < 8 || table + 4ull > length) return 0;
    const uint32_t entries = rd32(game + table);
    if (table + 4ull + 12ull * entries > length) return 0;
    const int skin = s_build_skin;

    // 1. Inputs: each pack read once, each source found by key alone.
    uint64_t estimate = length + kSlack;
    // Sources keep pointers to elements of this vector. Reserving one place per source means it
    // never reallocates, which would leave those pointers dangling.
    b.packs.reserve(count);
    for (int i = 0; i < count; i++) {
        const build_src& src = list[i];
        Pack* pack = nullptr;
        for (Pack& p : b.packs)
            if (src.file && p.file && !std::strcmp(p.file, src.file)) pack = &p;
        if (!pack) {
            uint64_t bytes = 0;
            uint8_t* data = read_console(src.file, &bytes);
            if (!data || bytes < 1 || data[0] != kPackFormat) {
                std::free(data);
                mk_dbg("[HEROES] cannot read %s\n", src.file ? src.file : "");
                return 0;
            }
            b.packs.push_back({src.file, data, bytes});
            pack = &b.packs.back();
        }
        Source s{};
        s.pack = pack;
        if (!find(pack->data, pack->length, src.key, -1, &s.span)) {
            mk_dbg("[HEROES] %08X not in %s\n", src.key, src.file ? src.file : "");
            b.sources.push_back(s);
            return 0;
        }
        s.override_data = res_override(pack->data, pack->length, src.key, &s.override_length);
        b.sources.push_back(s);
        estimate += s.override_length + s.span.size() + kPerSource;
        if (src.compose > 0) estimate += kPerCompose;
    }

    // 2. Cutscene banks.
    cutscenes(game, length, table, skin, &estimate);

    // 3. The output, allocated once.
    for (int i = 0; i < s_ncine; i++) estimate += 16;
    estimate += 12ull * count + 16;
    // Zeroed memory, so the padding between resources is written to the file as zeros. Each later
    // step tests its end against this estimate before copying.
    b.out = static_cast<uint8_t*>(std::calloc(1, estimate));
    if (!b.out) return 0;
    uint8_t* out = b.out;
    // The old table is left out: its place and what follows are used for the added data, and the
    // header is pointed at the new table at the end.
    std::memcpy(out, game, table);

    // 4. The character record.
    if (skin >= 0 && skin < kSkinRows) character_record(out, game, length, skin);

    // 5. Skin records.
    if (skin == kTrollSkin) {
        uint64_t troll_length = 0;
        b.troll = read_console(s_skins[kTrollSkin].path, &troll_length);
        if (!troll_weapon(out, game, length, b.troll, troll_length)) return 0;
        if (!mk_getenv("MK_TROLLROCK")) troll_log(out, game, table);
        troll_damage(out, game, length, b.troll, troll_length);
    } else {
        if (skin == kPellinSkin) pellin_weapon(out, game, length);
        // The built skin is not the troll here, but in co-op the log's texture is still changed
        // when s_playas is one of the two troll rows.
        if (s_coop_skin && (s_playas == kTrollSkin || s_playas == kTroll2Skin) && !mk_getenv("MK_TROLLROCK"))
            troll_log(out, game, table);
    }

    // 6. The HUD ammo counter.
    if (!p2_own_build() && skin >= 0) hud_ammo_patch(out, game, length, skin, host);

    // 7. The added resources.
    uint64_t end = table;
    const uint8_t* game_entries = game + table + 4;
    for (int i = 0; i < count; i++) {
        const build_src& src = list[i];
        Source& s = b.sources[i];
        s.type = src.type;
        for (uint32_t e = 0; e < entries; e++) {
            const uint8_t* entry = game_entries + 12ull * e;
            if (rd32(entry + 8) != src.dest_key) continue;
            if (src.type >= 0 && rd32(entry) == static_cast<uint32_t>(src.type)) s.replaces = 1;
            // A source without a type adapts to the game: its override takes over the existing
            // entry and that entry's type, while without an override the game's own resource is
            // kept and the source is skipped.
            if (src.type < 0) {
                if (s.override_data) {
                    s.replaces = 1;
                    s.type = static_cast<int32_t>(rd32(entry));
                } else {
                    s.skip = 1;
                }
            }
        }
        if (s.skip) continue;
        // Not in the game's table: its entry takes the source's own type.
        if (s.type < 0) s.type = s.span.type;
        // The offset within a 4096-byte page is the same as in the source pack. With the end at
        // 10000 and a source offset of 20771, the place is 12288 + 291 = 12579.
        s.place = up(end, 4096) + (s.span.offset & 4095u);
        const uint8_t* data = s.pack->data + s.span.offset;
        uint64_t placed;
        if (src.compose > 0) {
            // kSlack is held back from the composer so that the resources, banks and table after
            // it still have some room.
            const uint64_t limit = estimate - kSlack;
            const uint64_t room = limit > s.place ? limit - s.place : 0;
            placed = compose(game, length, src, data, s.span.size(), out + s.place, room);
            if (!placed) return 0;
        } else {
            const uint8_t* from = s.override_data ? s.override_data : data;
            placed = s.override_data ? s.override_length : s.span.size();
            if (s.override_data)
                mk_dbg("[HEROES] %08X: his own version (%u bytes)\n", src.key, static_cast<unsigned>(placed));
            if (s.place + placed > estimate) return 0;
            std::memcpy(out + s.place, from, placed);
            uint8_t* r = out + s.place;
            if (s_coop_skin && s.type == static_cast<int32_t>(kAnimType)) p2_clips(r, placed);
            if (src.bone_map && src.bone_map_len > 0) {
                remap_bones(r, static_cast<uint32_t>(placed), src.bone_map, static_cast<uint32_t>(src.bone_map_len));
            } else if (mk_getenv("MK_IDMAP") && s.type == static_cast<int32_t>(kModelType)) {
                remap_bones(r, static_cast<uint32_t>(placed), s_idm.map, 256);
            }
            // The blocks start at 128, so 137 bytes guarantee at least one whole block for the
            // tint.
            if (src.tint && (s.type == 1250 || s.type == 300) && placed >= 137 && r[12] == 17) tint(r, placed);
            // Clears one block of a "prxb" resource: its start is the word at +496 counted from
            // 4096, its size the word at +516. A block that would leave the resource is not
            // touched.
            if (src.marker && placed >= 4096 && std::memcmp(r, "prxb", 4) == 0) {
                const uint64_t from_at = rd32(r + 496) + 4096ull, bytes = rd32(r + 516);
                if (from_at + bytes <= placed) std::memset(r + from_at, 0, bytes);
            }
        }
        end = s.place + placed;
    }

    // 8. The rebuilt banks.
    for (int i = 0; i < s_ncine; i++) {
        Cine& c = s_cine[i];
        c.offset = up(end, 16);
        // A bank that does not fit fails the whole build; the output is never cut short.
        if (c.offset + c.size > estimate) return 0;
        std::memcpy(out + c.offset, c.bank, c.size);
        end = c.offset + c.size;
    }

    // 9. The new table.
    const uint64_t new_table = up(end, 16);
    uint32_t added = 0;
    for (const Source& s : b.sources)
        if (!s.skip && !s.replaces) added++;
    const uint64_t total = new_table + 4 + 12ull * (entries + added);
    // The table's offset is stored in 32 bits. Everything placed before it lies lower, so this one
    // test also covers the offsets of the resources and banks.
    if (total > estimate || new_table > UINT32_MAX) return 0;
    wr32(out + 4, static_cast<uint32_t>(new_table));
    wr32(out + new_table, entries + added);
    uint8_t* t = out + new_table + 4;
    // The game's entries keep their order, and below only their offsets change. The replaced data
    // stays in the file with no entry pointing at it.
    std::memcpy(t, game_entries, 12ull * entries);
    for (uint32_t e = 0; e < entries; e++) {
        uint8_t* entry = t + 12ull * e;
        const uint32_t type = rd32(entry), key = rd32(entry + 8);
        if (type == kBankType)
            for (int i = 0; i < s_ncine; i++)
                if (s_cine[i].key == key) wr32(entry + 4, static_cast<uint32_t>(s_cine[i].offset));
        // No early exit: if two sources replace the same type and key, the later one in the list
        // gets the entry.
        for (int i = 0; i < count; i++) {
            const Source& s = b.sources[i];
            if (s.replaces && !s.skip && key == list[i].dest_key && type == static_cast<uint32_t>(s.type))
                wr32(entry + 4, static_cast<uint32_t>(s.place));
        }
    }
    uint8_t* next = t + 12ull * entries;
    for (int i = 0; i < count; i++) {
        const Source& s = b.sources[i];
        // This has to be the same condition as in the count of added entries above, or the entries
        // written would not match the number stored in the table.
        if (s.skip || s.replaces) continue;
        wr32(next, static_cast<uint32_t>(s.type));
        wr32(next + 4, static_cast<uint32_t>(s.place));
        wr32(next + 8, list[i].dest_key);
        next += 12;
    }

    // 10. Written beside the cache file and moved into place: a build cut
    // short leaves no file under the cache name.
    return plat_file_write_replace(cache_path, out, total) ? 1 : 0;
}

}  // namespace

int build_file(const char* host_path, const build_src* sources, int count, const char* cache_path) {
    return build(host_path, sources, count, cache_path);
}

// Puts the inputs back to their starting values and frees any stored banks, so one test's skin
// cannot influence the next.
void pack_builder_reset_for_tests() {
    cine_clear();
    s_build_skin = -1;
    s_compose_menu = s_compose_hkey = 0;
}
