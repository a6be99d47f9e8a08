// Hero records: the swap of hero 4's progress between skins, the records
// file beside the program, the co-op upgrade shop's loan and the queries.
#include "mods/heroes/hero_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_pick.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

// Keeps a progress record per saved skin and swaps them through the one set of guest memory ranges
// that belongs to hero 4. s_rec_owner says whose record is live there; that skin's entry in s_recs
// may be stale, so the queries read guest memory for the owner. rec_switch copies the live record
// out, brings the next one in and saves the file, which is read once, on first need. The upgrade
// shop borrows the same ranges without changing the owner. Versus play snapshots the tables and
// holds back saving until they are restored.
int s_rec_readonly;
// s_shop_g is the skin on loan to the upgrade shop and also the flag that a loan is open; -1 means
// none.
int s_shop_g = -1, s_shop_prev_guest = -1;
// While s_vs_rec_kept is 1 the snapshot below is valid and rec_save_file writes nothing.
int s_vs_rec_owner = -1, s_vs_rec_kept;

namespace {

// What hero 4's guest memory held before the upgrade shop began, and the
// records block copied around versus matches.
uint8_t s_shop_keep[kHeroRecordBytes];      // not per player
// These two must keep the same shape as s_recs and s_rec_have, because the copies both ways use
// the sizeof of those tables.
uint8_t s_vs_recs[kHeroRows][kHeroRecordBytes];  // not per player
uint8_t s_vs_rec_have[kHeroRows];           // not per player

// Hero 4's record in guest memory: five ranges, in record order.
struct GuestRange {
    uint32_t at, bytes;
};
// The sizes add up to 15 + 120 + 4 + 840 + 80 = 1059 bytes. Saved files hold records in this
// layout, so a changed order or size would misread them.
constexpr GuestRange kRanges[] = {
    {0x4AB6CB, 15},   // his progress byte of each level index 0 to 14
    {0x4AB844, 120},  // his block of the progress record
    {0x4AB8CC, 4},    // his word of the progress record
    {0x4AC31C, 840},  // his hero block
    {0x4AC6F0, 80},   // his upgrade bytes
};
// Record offsets follow from the ranges above: the word starts at 15 + 120 = 135, the hero block
// at 139 and the upgrades at 139 + 840 = 979.
constexpr uint32_t kWordAt = 135, kWordBytes = 4;  // the word a fresh record keeps
constexpr uint32_t kBlockAt = 139, kUpgradesAt = 979, kBlockShared = 740, kUpgrades = 80;
// Bases for hero numbers counted from 1: hero 4's block is 0x4AB5FC + 840 * 4 = 0x4AC31C, and his
// upgrades are 0x4AC5B0 + 80 * 4 = 0x4AC6F0.
constexpr uint32_t kHeroBlocks = 0x4AB5FC, kHeroBlockBytes = 840, kHeroUpgrades = 0x4AC5B0;
constexpr uint32_t kH4Block = 0x4AC31C, kH4Upgrades = 0x4AC6F0;
// Each base lies one byte before the first progress byte, since level numbers start at 1: level 2
// of hero 4 is 0x4AB6CC, which is level index 1.
constexpr uint32_t kH4Levels = 0x4AB6CA, kFirstLevels = 0x4AB69D;  // + level number
constexpr uint32_t kH4FinalByte = 0x4AB6D7, kFirstFinalByte = 0x4AB6AA;
constexpr uint32_t kH4LevelBytes = 0x4AB6CB, kLevelIndexes = 15;
constexpr int kCustomRow = 20, kRetailFirst = 16, kRetailLast = 19;
// The keys of the legacy files' entries, in their order.
constexpr const char* kLegacyKeys[kSavedSkins] = {"tavrin", "mervald", "pellin", "grosk", "seradel", "vaxarath", "grak"};

bool s_loaded;  // not per player: the file was read

// The program folder (the extra heroes' paths); empty until start-up has
// named it (tests that name none): the records then live in memory only.
const char* program_folder() {
    if (!*mk_exe_dir()) return "";
    paths();
    return s_dir;
}
std::string records_path(const char* name) { return std::string(program_folder()) + "/heroes/" + name; }

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(v >> 8 * i));
}

// A skin of the file (0 to 6) named by a key, -1 for any other.
int saved_skin(const char* key) {
    const int skin = skin_by_name(key);
    return skin >= 0 && skin < kSavedSkins ? skin : -1;
}

// The whole file into `data`; false when it cannot be read or its size lies
// outside 4 to 8 MiB.
enum class ReadResult { ok, unopenable, bad };
// A file that cannot be opened may simply not exist, so the caller must be able to tell that from
// one that opened but could not be used.
ReadResult read_whole(const std::string& path, std::vector<uint8_t>* data) {
    std::FILE* f = plat_fopen_read(path.c_str());
    if (!f) return ReadResult::unopenable;
    ReadResult result = ReadResult::bad;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        // The lower limit of 4 lets the caller compare the four-byte tag without a further size
        // check.
        if (size >= 4 && size <= static_cast<long>(kRecordFileMax) && std::fseek(f, 0, SEEK_SET) == 0) {
            data->resize(static_cast<size_t>(size));
            if (std::fread(data->data(), 1, data->size(), f) == data->size()) result = ReadResult::ok;
        }
    }
    std::fclose(f);
    return result;
}

// The slots 0 to 6 a file gives (flags and records), or false when it is
// invalid.
struct Loaded {
    uint8_t have[kSavedSkins] = {};
    uint8_t recs[kSavedSkins][kHeroRecordBytes] = {};
};
bool parse_legacy(const std::vector<uint8_t>& d, uint32_t n, Loaded* out) {
    // A tag, n + 1 flags of 4 bytes and n + 1 records of 1059 bytes: 5319 bytes for n = 4 and 8508
    // for n = 7. The loop leaves the last flag and record unread.
    if (d.size() != 1063u * n + 1067u) return false;
    const uint8_t* flags = d.data() + 4;
    const uint8_t* recs = flags + 4 * (n + 1);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t have = le32(flags + 4 * i);
        if (have > 1) return false;
        const int skin = saved_skin(kLegacyKeys[i]);
        if (skin < 0) continue;
        out->have[skin] = static_cast<uint8_t>(have);
        std::memcpy(out->recs[skin], recs + static_cast<size_t>(kHeroRecordBytes) * i, kHeroRecordBytes);
    }
    return true;
}
bool parse_v3(const std::vector<uint8_t>& d, Loaded* out) {
    if (d.size() < kRecordFileHead) return false;
    const uint32_t count = le32(d.data() + 4);
    // The count is bounded before it sizes anything, as keys[] has room for just
    // kRecordFileEntriesMax entries.
    if (count > kRecordFileEntriesMax || le32(d.data() + 8) != kHeroRecordBytes) return false;
    if (d.size() != kRecordFileHead + static_cast<size_t>(kRecordEntryBytes) * count) return false;
    char keys[kRecordFileEntriesMax][kRecordKeyBytes];
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t* e = d.data() + kRecordFileHead + static_cast<size_t>(kRecordEntryBytes) * i;
        // A key needs a terminator inside its field, because strcmp and the skin lookup below read
        // it as a C string.
        if (!std::memchr(e, 0, kRecordKeyBytes) || e[0] == 0) return false;
        std::memcpy(keys[i], e, kRecordKeyBytes);
        for (uint32_t j = 0; j < i; j++)
            if (std::strcmp(keys[j], keys[i]) == 0) return false;
        const uint32_t have = le32(e + kRecordKeyBytes);
        if (have > 1) return false;
        const int skin = saved_skin(keys[i]);
        // An entry with an unknown key is checked like the rest but not kept, so the next save
        // leaves it out.
        if (skin < 0) continue;
        out->have[skin] = static_cast<uint8_t>(have);
        std::memcpy(out->recs[skin], e + kRecordKeyBytes + 4, kHeroRecordBytes);
    }
    return true;
}

// Each folder along `path` (every prefix that ends before a separator).
void make_folders(const std::string& path) {
    // Starting at 1 skips a leading separator: "/a/heroes/f" makes "/a" and "/a/heroes", and the
    // last part is never made a folder.
    for (size_t i = 1; i < path.size(); i++)
        if (path[i] == '/' || path[i] == '\\') plat_make_folder(path.substr(0, i).c_str());
}

bool write_file(const std::string& tmp) {
    std::vector<uint8_t> out = {'M', 'K', 'H', '3'};
    put32(out, kSavedSkins);
    put32(out, kHeroRecordBytes);
    for (int skin = 0; skin < kSavedSkins; skin++) {
        const char* key = s_skins[skin].key;
        const size_t len = key ? std::strlen(key) : 0;
        // Refuses before the file is opened; a key of kRecordKeyBytes characters would have no
        // terminator and parse_v3 would reject it.
        if (len == 0 || len >= kRecordKeyBytes) return false;
        uint8_t padded[kRecordKeyBytes] = {};
        std::memcpy(padded, key, len);
        out.insert(out.end(), padded, padded + kRecordKeyBytes);
        put32(out, s_rec_have[skin] ? 1 : 0);
        out.insert(out.end(), s_recs[skin], s_recs[skin] + kHeroRecordBytes);
    }
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        mk_dbg("[HEROES] no se pudo abrir el temporal de progreso\n");
        return false;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Each call stands before "&& ok" so that it still runs after an earlier failure; fclose in
    // particular must happen.
    ok = std::fflush(f) == 0 && ok;
    ok = !std::ferror(f) && ok;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// A record that is zero but for the word kept from `from`.
void fresh_record(uint8_t* record, const uint8_t* from) {
    std::memset(record, 0, kHeroRecordBytes);
    std::memcpy(record + kWordAt, from + kWordAt, kWordBytes);
}

// Hero 4's names for the guest now in place (-1: Halvard's own).
void names_for_guest(int guest) {
    if (guest < 0) {
        name_set("Halvard");
        upn_set(-1);
        return;
    }
    const char* title = s_skins[guest].title;
    name_set(title ? title : "");
    upn_set(guest);
}

const char* key_of(int skin) {
    if (skin < 0) return "Halvard";
    const char* key = s_skins[skin].key;
    return key ? key : "";
}

}  // namespace

// Negative for a skin that has no record, which rec_switch takes as a reason to do nothing.
int rec_slot(int skin) { return skin == -1 ? kHalvardSlot : record_row(skin); }

// Direction 0 copies guest memory into the record, any other value copies the record into guest
// memory.
void rec_copy(uint8_t* record, int direction) {
    uint32_t at = 0;
    for (const GuestRange& r : kRanges) {
        if (direction) vavodo_copy_in(r.at, record + at, r.bytes);
        else vavodo_copy_out(record + at, r.at, r.bytes);
        at += r.bytes;
    }
}

void rec_load_file() {
    if (s_loaded) return;
    // Set before the attempt, so a missing or bad file is not tried again on later calls.
    s_loaded = true;
    s_rec_have[kHalvardSlot] = 0;
    if (!*program_folder()) return;
    std::string path = records_path("records_v3.dat");
    // Falls back to the legacy file only when nothing at all bears the new name. A folder of that
    // name counts as present and ends in read-only mode instead.
    if (!plat_file_exists(path.c_str()) && !plat_folder_exists(path.c_str())) path = records_path("records.dat");
    std::vector<uint8_t> data;
    const ReadResult read = read_whole(path, &data);
    if (read == ReadResult::unopenable) {
        // Something is there but cannot be opened, so saving is turned off to avoid replacing it.
        // When nothing exists the skins start empty and saving stays on.
        if (plat_file_exists(path.c_str()) || plat_folder_exists(path.c_str())) s_rec_readonly = 1;
    } else {
        Loaded loaded;
        bool valid = read == ReadResult::ok;
        if (valid) {
            if (std::memcmp(data.data(), "MKH1", 4) == 0) valid = parse_legacy(data, 4, &loaded);
            else if (std::memcmp(data.data(), "MKH2", 4) == 0) valid = parse_legacy(data, 7, &loaded);
            else if (std::memcmp(data.data(), "MKH3", 4) == 0) valid = parse_v3(data, &loaded);
            else valid = false;
        }
        if (valid) {
            // Applied only after the whole file has passed, so a file that fails halfway leaves
            // the tables alone. Skins absent from an older file get a zero flag and record.
            for (int skin = 0; skin < kSavedSkins; skin++) {
                s_rec_have[skin] = loaded.have[skin];
                std::memcpy(s_recs[skin], loaded.recs[skin], kHeroRecordBytes);
            }
        } else {
            s_rec_readonly = 1;
            mk_dbg("[HEROES] sidecar invalido: se conserva y no se sobrescribe: %s\n", path.c_str());
        }
    }
    s_rec_have[kHalvardSlot] = 0;
}

void rec_save_file() {
    if (s_vs_rec_kept || s_rec_readonly || s_test_unlock || !*program_folder()) return;
    const std::string path = records_path("records_v3.dat");
    const std::string tmp = path + ".tmp";
    make_folders(path);
    // The old file is replaced only once the temporary one is completely written, so a failed save
    // costs nothing already stored.
    if (!write_file(tmp) || !plat_file_rename_replace(tmp.c_str(), path.c_str())) {
        plat_file_delete(tmp.c_str());
        mk_dbg("[HEROES] progreso no guardado; se conserva el sidecar anterior\n");
    }
}

void rec_switch(int skin) {
    // Must come before the copy out below, or a later load would overwrite the record just stored.
    rec_load_file();
    const int to = rec_slot(skin);
    if (to < 0 || skin == s_rec_owner) return;
    const int from = rec_slot(s_rec_owner);
    if (from < 0) return;
    // The outgoing record has to leave guest memory first, because the incoming one lands on the
    // same ranges. From -1 to skin 2, Halvard's progress goes to kHalvardSlot and then skin 2's
    // comes in.
    rec_copy(s_recs[from], 0);
    s_rec_have[from] = 1;
    if (s_rec_have[to]) {
        rec_copy(s_recs[to], 1);
    } else {
        uint8_t fresh[kHeroRecordBytes];
        // A skin without a record starts from zero but keeps the outgoing record's word at offset
        // 135.
        fresh_record(fresh, s_recs[from]);
        rec_copy(fresh, 1);
    }
    s_rec_owner = skin;
    // A test switch marks a level as won by skin 0: only hero 4's progress
    // bytes (level indexes 0 to 14) are written.
    if (skin == 0) {
        if (const char* beat = mk_getenv("MK_TEST_GUESTBEAT")) {
            char* end = nullptr;
            const long n = std::strtol(beat, &end, 10);
            if (end != beat && n >= 0 && n < static_cast<long>(kLevelIndexes))
                wr8(kH4LevelBytes + static_cast<uint32_t>(n), 1);
        }
    }
    rec_save_file();
    mk_dbg("[HEROES] hero 4 is now %s\n", key_of(skin));
}

int mk_heroes_h4_guest_rec() { return s_rec_owner >= 0 ? 1 : 0; }

int mk_heroes_record_of(const char* key, unsigned char* out) {
    rec_load_file();
    const int skin = key ? skin_by_name(key) : -1;
    if (skin >= kRetailFirst && skin <= kRetailLast) {
        const uint32_t b = static_cast<uint32_t>(skin - kRetailFirst + 1);
        // With a guest's record live, hero 4's block in guest memory is not Halvard's, so his
        // stored copy is used, or 0 is returned if there is none.
        if (b == 4 && s_rec_owner >= 0) {
            if (!s_rec_have[kHalvardSlot]) return 0;
            std::memcpy(out, s_recs[kHalvardSlot] + kBlockAt, kBlockShared);
            return 1;
        }
        vavodo_copy_out(out, kHeroBlocks + kHeroBlockBytes * b, kBlockShared);
        return 1;
    }
    if (skin < 0 || skin >= kSkins) return 0;
    // The owner's stored copy dates from the last swap, so the live block is read instead.
    if (skin == s_rec_owner) {
        vavodo_copy_out(out, kH4Block, kBlockShared);
        return 1;
    }
    const int slot = rec_slot(skin);
    if (!s_rec_have[slot]) return 0;
    std::memcpy(out, s_recs[slot] + kBlockAt, kBlockShared);
    return 1;
}

int mk_heroes_upg_of(const char* key, uint32_t n) {
    rec_load_file();
    const int skin = key ? skin_by_name(key) : -1;
    if (skin < 0 || skin == kCustomRow || n >= kUpgrades) return -1;
    if (skin >= kRetailFirst && skin <= kRetailLast) {
        const uint32_t b = static_cast<uint32_t>(skin - kRetailFirst + 1);
        if (b == 4 && s_rec_owner >= 0)
            return s_rec_have[kHalvardSlot] && s_recs[kHalvardSlot][kUpgradesAt + n] ? 1 : 0;
        // Row 18 is hero 3, so his upgrade 5 is read at 0x4AC5B0 + 80 * 3 + 5 = 0x4AC6A5.
        return rd8(kHeroUpgrades + kUpgrades * b + n) ? 1 : 0;
    }
    if (skin >= kSkins) return -1;
    if (skin == s_rec_owner) return rd8(kH4Upgrades + n) ? 1 : 0;
    const int slot = rec_slot(skin);
    return s_rec_have[slot] && s_recs[slot][kUpgradesAt + n] ? 1 : 0;
}

void mk_heroes_vs_keep(int flag) {
    if (flag) {
        // The file is loaded before the snapshot, so that its records are part of what comes back
        // after the match.
        rec_load_file();
        // A second keep without a restore between them leaves the first snapshot standing.
        if (s_vs_rec_kept) return;
        std::memcpy(s_vs_recs, s_recs, sizeof s_recs);
        std::memcpy(s_vs_rec_have, s_rec_have, sizeof s_rec_have);
        s_vs_rec_owner = s_rec_owner;
        s_vs_rec_kept = 1;
        return;
    }
    if (!s_vs_rec_kept) return;
    // Brings back the tables and the owner only; hero 4's guest memory is not written here.
    std::memcpy(s_recs, s_vs_recs, sizeof s_recs);
    std::memcpy(s_rec_have, s_vs_rec_have, sizeof s_rec_have);
    s_rec_owner = s_vs_rec_owner;
    s_vs_rec_kept = 0;
}

int mk_heroes_shop_skin_ok(const char* key) {
    if (!key || !mk_heroes_on()) return 0;
    const int skin = saved_skin(key);
    if (skin < 0) return 0;
    return rd8(fixes::kHeroByte) == 4 && skin == s_guest ? 0 : 1;
}

int mk_heroes_shop_begin(const char* key) {
    if (!key || !mk_heroes_on()) return 0;
    const int skin = saved_skin(key);
    // Refused while hero 4 is being played as this same skin, and while another loan is open,
    // since there is only one s_shop_keep.
    if (skin < 0 || (rd8(fixes::kHeroByte) == 4 && skin == s_guest) || s_shop_g >= 0) return 0;
    rec_load_file();
    // Taken before anything is loaded over the ranges; mk_heroes_shop_end puts exactly these bytes
    // back.
    rec_copy(s_shop_keep, 0);
    // When the skin already owns the live record, guest memory holds the newest copy and nothing
    // is loaded.
    if (skin != s_rec_owner) {
        if (s_rec_have[skin]) {
            rec_copy(s_recs[skin], 1);
        } else {
            uint8_t fresh[kHeroRecordBytes];
            fresh_record(fresh, s_shop_keep);
            rec_copy(fresh, 1);
        }
    }
    s_shop_prev_guest = s_guest;
    s_guest = s_shop_g = skin;
    names_for_guest(skin);
    mk_dbg("[HEROES] co-op upgrades: hero 4 is %s for his screen\n", key);
    return 1;
}

void mk_heroes_shop_end() {
    if (s_shop_g < 0) return;
    const int skin = s_shop_g;
    if (skin != s_rec_owner) {
        // The skin's record, with what was bought, must be copied out before s_shop_keep goes back
        // over the same ranges.
        rec_copy(s_recs[skin], 0);
        s_rec_have[skin] = 1;
        rec_save_file();
    }
    rec_copy(s_shop_keep, 1);
    s_guest = s_shop_prev_guest;
    s_shop_g = -1;
    names_for_guest(s_guest);
    mk_dbg("[HEROES] co-op upgrades: %s's kept, hero 4 back\n", key_of(skin));
}

int mk_heroes_result(uint32_t level, int won) {
    if (!mk_heroes_on() || s_test_unlock || s_guest == -1) return 0;
    if (level < 2 || level > 15 || !won || rd8(fixes::kHeroByte) != 4) return 0;
    // A level the guest has won is marked for the first hero too; a byte is only ever set to 1
    // here, never cleared. Level 5 reads 0x4AB6CF and writes 0x4AB6A2.
    if (rd8(kH4Levels + level) == 1) wr8(kFirstLevels + level, 1);
    // Level 14 also carries over the byte just below its own, the one for level 13.
    if (level == 14 && rd8(kH4FinalByte) == 1) wr8(kFirstFinalByte, 1);
    return 0;
}

void hero_records_reset_for_tests() {
    // Makes the next query read the file again. s_recs, s_rec_have and s_rec_owner are not reset
    // here.
    s_loaded = false;
    s_rec_readonly = 0;
    std::memset(s_shop_keep, 0, sizeof s_shop_keep);
    s_shop_g = s_shop_prev_guest = -1;
    std::memset(s_vs_recs, 0, sizeof s_vs_recs);
    std::memset(s_vs_rec_have, 0, sizeof s_vs_rec_have);
    s_vs_rec_owner = -1;
    s_vs_rec_kept = 0;
}
