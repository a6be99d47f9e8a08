// The level pack's lookup and the host-file pieces the extra heroes share.
#include "mods/heroes/pack_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/path_mapping.h"
#include "mods/heroes/anim_pools.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/hud_ammo.h"
#include "mods/heroes/pack_builder.h"
#include "mods/menus/redirect_chain.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "platform/host_files.h"
#include "platform/settings_files.h"
#include "runtime/hook_word.h"

// Upper bound in bytes on what read_all accepts; a larger file is refused before any allocation.
// It is a variable, not the constant itself, and pack_files_reset_for_tests puts the constant
// back.
uint64_t g_read_all_max = kReadAllMax;  // not per player

namespace {

// Set on this thread only, around its own translation.
thread_local int t_redirect_off;  // not per player

// Assembles a little-endian word byte by byte, so p needs no alignment; the caller must have
// checked that four bytes are there.
uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The per-skin animation switches, by the pool keys of skins 0 to 6 (the
// switch cache takes constant names only).
struct AnimsSwitch {
    const char* key;
    const char* name;
};
constexpr AnimsSwitch kAnimsSwitches[] = {
    {"tavrin", "MK_ANIMS_tavrin"}, {"mervald", "MK_ANIMS_mervald"}, {"pellin", "MK_ANIMS_pellin"},
    {"grosk", "MK_ANIMS_grosk"},   {"seradel", "MK_ANIMS_seradel"}, {"vaxarath", "MK_ANIMS_vaxarath"},
    {"grak", "MK_ANIMS_grak"},
};
constexpr int kHashedSkins = 7;

// h = h x k + c over the switch's bytes (unsigned).
uint32_t text_rule(uint32_t h, const char* name, uint32_t k) {
    // An unset switch and an empty one both leave h as it was. From h = 0 with k = 31, the value
    // "ab" gives 97 x 31 + 98 = 3105.
    if (const char* v = mk_getenv(name))
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(v); *p; p++) h = h * k + *p;
    return h;
}
// h + atoi(value) x k.
uint32_t number_rule(uint32_t h, const char* name, uint32_t k) {
    // Unset and "0" hash alike here; a negative value wraps modulo 2^32. "2" with k = 101 adds
    // 202.
    if (const char* v = mk_getenv(name)) h += static_cast<uint32_t>(std::atoi(v)) * k;
    return h;
}
// Only presence counts: a switch set to "0" adds v just as "1" does.
uint32_t flag(uint32_t h, const char* name, uint32_t v) { return mk_getenv(name) ? h + v : h; }

// h x 31 + size + modification time (the low 32 bits of its seconds since
// 1970) of an existing file; h unchanged otherwise.
constexpr uint64_t kTicksPerSecond = 10000000, kSeconds1601To1970 = 11644473600ull;
// Returns only the size + time part; the caller does the h x 31 step. On failure the output is
// left untouched, so callers must test the result before mixing it in.
bool file_stamp(const char* path, uint32_t* size_and_time) {
    plat_file_info info{};
    uint32_t error = 0;
    if (!plat_path_query(plat_utf8_to_utf16(path).c_str(), &info, &error)) return false;
    // last_write counts 100 ns ticks from 1601: 116444736010000000 becomes 11644473601 seconds,
    // then 1 second after the start of 1970.
    const uint64_t seconds = info.last_write / kTicksPerSecond - kSeconds1601To1970;
    *size_and_time = static_cast<uint32_t>(info.size) + static_cast<uint32_t>(seconds);
    return true;
}

}  // namespace

// Finds a resource by key, and by type too unless type is negative. The word at byte 4 locates the
// table: a count, then entries holding type, offset and key in that order. Entries store no
// length, so the end is worked out from the other offsets. Returns 0 for a missing pack, a table
// that does not fit, an empty table or no match, and then leaves the three outputs unwritten.
int res_find(const uint8_t* pack, uint64_t length, uint32_t key, int32_t type, uint32_t* offset, uint32_t* end,
             int32_t* type_found) {
    if (!pack || length < 8) return 0;
    const uint64_t table = u32_at(pack + 4);
    if (length < table + 4) return 0;
    const uint64_t count = u32_at(pack + table);
    // 64-bit sums: a count near 2^32 / 12 must not wrap to a small table.
    if (count < 1 || table + 4 + kPackEntryBytes * count > length) return 0;
    const uint8_t* entries = pack + table + 4;
    bool found = false;
    uint32_t at = 0;
    int32_t kind = 0;
    for (uint64_t i = 0; i < count; i++) {
        const uint8_t* e = entries + kPackEntryBytes * i;
        const uint32_t t = u32_at(e);
        // There is no break after a match, so when several entries fit, the last one in the table
        // wins.
        if (u32_at(e + 8) != key) continue;
        if (type >= 0 && t != static_cast<uint32_t>(type)) continue;
        found = true;
        at = u32_at(e + 4);
        kind = type >= 0 ? type : static_cast<int32_t>(t);
    }
    if (!found) return 0;
    // The resource ends at the nearest higher offset, or at the table when none lies between. With
    // the table at 1000 and offsets 8, 200 and 500, the one at 200 ends at 500 and the one at 500
    // ends at 1000. Entries sharing the same offset do not cut each other to nothing, because only
    // strictly greater offsets count.
    uint32_t stop = static_cast<uint32_t>(table);
    for (uint64_t i = 0; i < count; i++) {
        const uint32_t o = u32_at(entries + kPackEntryBytes * i + 4);
        if (o > at && o < stop) stop = o;
    }
    *offset = at;
    *end = stop;
    *type_found = kind;
    return 1;
}

// Reads a whole file into a malloc'd buffer that the caller must free. It is all or nothing: a
// short read frees the buffer and returns null, and *length is written only on success.
uint8_t* read_all(const char* path, uint64_t* length) {
    if (!path || !length) return nullptr;
    const std::u16string wide = plat_utf8_to_utf16(path);
    uint32_t error = 0;
    plat_file* f = plat_file_open(wide.c_str(), 0x80000000u, 1 | 2, PLAT_OPEN_EXISTING, 0, &error);
    if (!f) return nullptr;
    plat_file_info info{};
    uint8_t* buffer = nullptr;
    // The size as a 64-bit count, refused before anything is allocated when
    // the buffer could not hold it.
    if (plat_file_query(f, &info, &error) && !(info.attributes & PLAT_ATTR_DIRECTORY) &&
        info.size <= g_read_all_max && info.size < SIZE_MAX) {
        // The extra byte gives an empty file a real allocation, so it returns a buffer with length
        // 0 instead of looking like a failure. The SIZE_MAX test above keeps this sum from
        // wrapping.
        buffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(info.size) + 1));
        uint64_t done = 0;
        while (buffer && done < info.size) {
            const uint64_t left = info.size - done;
            // The step is 32 bits wide, so large files go in pieces of at most 1 GiB: 2.5 GiB
            // takes at least three reads.
            const uint32_t step = left > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(left);
            const int64_t got = plat_file_pread(f, buffer + done, step, done, &error);
            if (got <= 0) break;
            done += static_cast<uint64_t>(got);
        }
        if (buffer && done != info.size) {
            std::free(buffer);
            buffer = nullptr;
        }
    }
    plat_file_close(f);
    if (buffer) *length = info.size;
    return buffer;
}

// Installed as the redirect_all_off hook by mk_host_path; it answers for the calling thread, so
// translations on other threads keep their redirect.
int pack_redirect_off() { return t_redirect_off; }

int mk_host_path(const char* console_path, char* out, size_t out_size) {
    if (!console_path || !out || out_size == 0) return 0;
    // Set on each call, so it is back in place after pack_files_reset_for_tests has cleared it.
    vavodo_hook_set(redirect_all_off, &pack_redirect_off);
    char16_t wide[kPackPathChars] = {};
    // Put back as it was: a host path asked for inside another one's
    // translation must not turn the redirect on under the outer one.
    const int was_off = t_redirect_off;
    t_redirect_off = 1;
    const int ok = xbox_translate_path(console_path, wide, kPackPathChars);
    t_redirect_off = was_off;
    if (!ok) return 0;
    const std::string text = plat_utf16_to_utf8(wide);
    // A cut path would name another file: refuse what does not fit.
    if (text.size() + 1 > out_size) return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

int host_path(const char* console_path, char* out, size_t out_size) {
    return mk_host_path(console_path, out, out_size);
}

// Creates the folders leading to a path but not its last component, so a file path can be passed:
// "a/b/c.bin" creates "a" and "a/b". Starting at the second character skips a leading separator.
// Errors are ignored, since most folders usually exist already.
void mkdirs(const char* path) {
    if (!path) return;
    char buffer[kPackPathChars];
    std::snprintf(buffer, sizeof buffer, "%s", path);
    if (!buffer[0]) return;
    for (char* p = buffer + 1; *p; p++) {
        if (*p != '/' && *p != '\\') continue;
        const char separator = *p;
        *p = 0;
        uint32_t error = 0;
        plat_create_folder(plat_utf8_to_utf16(buffer).c_str(), &error);
        *p = separator;
    }
}

// An empty suffix matches any text; a null argument matches nothing.
int ends_with(const char* text, const char* suffix) {
    if (!text || !suffix) return 0;
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    if (m > n) return 0;
    const char* tail = text + (n - m);
    for (size_t i = 0; i < m; i++) {
        // tolower takes an unsigned char value; a negative char from a non-ASCII byte would be
        // undefined behaviour.
        if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(suffix[i])))
            return 0;
    }
    return 1;
}

namespace {
// Folds A to Z only, whatever the locale, unlike the tolower used in ends_with.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

int nocase_equal(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (ascii_lower(*a) != ascii_lower(*b)) return 0;
    // The loop stops at the shorter string's end, so this is true only when both ended together:
    // "ab" against "abc" compares 0 with 'c'.
    return *a == *b;
}

int nocase_begins(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++)
        if (!*text || ascii_lower(*text) != ascii_lower(*prefix)) return 0;
    return 1;
}

// Returns the path of a cache file, building it first when absent. An existing file is returned
// without comparing it to the sources, so changed content needs a different dir or file name. The
// result points to a static buffer that the next call overwrites; null means no file could be
// provided.
const char* cached(const char* dir, const char* console_path, const char* file, const build_src* sources, int count) {
    static char out[kPackPathChars];  // not per player
    paths();
    const int n = std::snprintf(out, sizeof out, "%s/heroes/%s/%s", s_dir, dir ? dir : "", file ? file : "");
    if (n < 0 || n >= static_cast<int>(sizeof out)) return nullptr;
    if (plat_file_exists(out)) return out;
    char host[kPackPathChars];
    if (!mk_host_path(console_path, host, sizeof host)) return nullptr;
    mkdirs(out);
    // Built beside the cache file and moved into place: a build cut short
    // (a crash, a power loss) never leaves a file that passes as the cache.
    char temporary[kPackPathChars + 32] = {};
    bool built = plat_temp_name_beside(out, temporary, sizeof temporary) && build_file(host, sources, count, temporary);
    // A failed move counts as a failed build, so the temporary file is deleted below.
    if (built && !plat_file_rename_replace(temporary, out)) built = false;
    if (!built) {
        if (temporary[0]) plat_file_delete(temporary);
        mk_dbg("[HEROES] could not build %s\n", out);
        return nullptr;
    }
    mk_dbg("[HEROES] built %s\n", out);
    return out;
}

// Folds the switches, animation files and ammo picture that affect a skin into one 32-bit value, 0
// for skins outside 0 to 6. Some steps multiply h and others add, so reordering them changes the
// result for the same settings.
uint32_t anims_hash(int skin) {
    if (skin < 0 || skin >= kHashedSkins) return 0;
    paths();
    const char* key = s_pools[skin].key ? s_pools[skin].key : "";
    uint32_t h = 0;
    for (const AnimsSwitch& a : kAnimsSwitches)
        if (!std::strcmp(a.key, key)) h = text_rule(h, a.name, 31);
    // Mixes in the simulation tick, so with either switch set the hash changes as the game runs.
    if (mk_getenv("MK_ANIMCYCLE") || mk_getenv("MK_CYCSLOTS")) h ^= static_cast<uint32_t>(mk_sim_tick());
    char path[kPackPathChars + 64];
    for (uint32_t slot = 0; slot < 256; slot++) {
        std::snprintf(path, sizeof path, "%s/heroes/%s/anim_%u.bin", s_dir, key, slot);
        uint32_t stamp = 0;
        // The slot term makes the same file count differently in another slot: from h = 0, a stamp
        // of 1000 in slot 2 gives 1000 + 15838 = 16838. Absent slots leave h alone.
        if (file_stamp(path, &stamp)) h = h * 31 + stamp + slot * 7919;
    }
    h = number_rule(h, "MK_XSLOT", 101);
    h = number_rule(h, "MK_SHBONE", 107);
    h = number_rule(h, "MK_SHSKIN", 109);
    h = number_rule(h, "MK_XENT", 103);
    h = flag(h, "MK_NOHITBONE", 20817);
    h = flag(h, "MK_ALLSTANCE", 29555);
    h = text_rule(h, "MK_RTCLASSES", 37);
    h = flag(h, "MK_RT_NOROOT", 10537);
    // The added constant keeps "0" apart from unset: 0 adds 24929000, and 1 adds 24953929.
    if (const char* v = mk_getenv("MK_KICKYAW")) h += static_cast<uint32_t>(std::atoi(v)) * 24929u + 24929000u;
    char picture[kHudAmmoPathChars];
    uint32_t stamp = 0;
    if (hudammo_path(skin, picture) && file_stamp(picture, &stamp)) h = h * 31 + stamp;
    h = flag(h, "MK_NOHUDAMMO", 21331);
    if (const char* v = mk_getenv("MK_TESTHP")) h += static_cast<uint32_t>(std::atoi(v)) * 29041u + 29041u;
    h = flag(h, "MK_NORETARGET", 29555);
    h = flag(h, "MK_RT_NOHAND", 16705);
    h = flag(h, "MK_RT_OLDMAP", 12593);
    h = flag(h, "MK_NOAIM2", 14135);
    h = flag(h, "MK_SAMEKEYS", 24929);
    h = text_rule(h, "MK_RTYAW", 41);
    h = flag(h, "MK_RTNOTURN", 21331);
    h = flag(h, "MK_RT_NOBRANCH", 22359);
    h = flag(h, "MK_RT_NOVSCALE", 22873);
    h = flag(h, "MK_STRIKEKEEP", 25443);
    h = flag(h, "MK_OWNROOT", 25957);
    h = flag(h, "MK_NOEASE", 31097);
    h = flag(h, "MK_NOAIM", 14649);
    h = text_rule(h, "MK_W2", 41);
    return number_rule(h, "MK_HITBONE", 113);
}

// Clears the redirect flag of the calling thread only, as it is thread-local.
void pack_files_reset_for_tests() {
    g_read_all_max = kReadAllMax;
    t_redirect_off = 0;
    vavodo_hook_set(redirect_all_off, static_cast<int (*)()>(nullptr));
}
