// Translated copies of the game's package files and the path redirect chain
// that hands them to the game: the extra heroes' redirect first, then the
// versus music swap, then (with a pack) the translated copy of a menu or
// world package, built on first use into lang_cache beside the program and
// reused while the source, the pack and the texture pack stay as they were.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "mods/heroes/pack_files.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "mods/menus/redirect_chain.h"
#include "mods/versus/vs_music.h"
#include "platform/host_files.h"
#include "platform/settings_files.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

uint8_t s_used[65536 / 8];  // not per player
char s_ulist[kLangUlist];   // not per player
int s_ulist_n;              // not per player

namespace {

constexpr size_t kCopyChars = 904;   // the copy's host path, as the kernel gets it
constexpr size_t kGuestChars = 600;  // a formed guest path
constexpr uint32_t kPage = 4096;
constexpr int kDefaultRoom = 48, kMostRoom = 65536;
constexpr uint32_t kMainSetStrings = 401;
constexpr uint32_t kSizeFactor = 0x9E3779B1u;
constexpr uint64_t kTicksPerSecond = 10000000, kSeconds1601To1970 = 11644473600ull;
constexpr uint32_t kGenericWrite = 0x40000000u;

// One open at a time: the letters, the list and the output are this file's
// statics, and the answer is copied by the kernel at once.
std::recursive_mutex s_lock;             // not per player
int s_room = -1;                         // not per player: MK_LANG_ROOM, read once
int64_t s_startup_size = -1;             // not per player
thread_local char t_answer[kCopyChars];  // not per player

uint32_t u32_at(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool same_nocase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (lower(*a) != lower(*b)) return false;
    return !*a && !*b;
}
bool begins_nocase(const char* text, const char* prefix) {
    for (; *prefix; text++, prefix++)
        if (lower(*text) != lower(*prefix)) return false;
    return true;
}
bool ends_nocase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && same_nocase(text.c_str() + (text.size() - suffix.size()), suffix.c_str());
}

// The name after a guest path's last backslash.
const char* guest_name(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}
// The name after a host path's last separator.
const char* host_name(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// The answer in this thread's buffer (null stays null; one too long to hold
// is none rather than another file).
const char* answer(const char* path) {
    if (!path) return nullptr;
    const size_t n = std::strlen(path);
    if (n + 1 > sizeof t_answer) return nullptr;
    std::memcpy(t_answer, path, n + 1);
    return t_answer;
}

// A file's stamp term: its last-write time (seconds, as 32 bits) plus its
// size times 0x9E3779B1; false when the file cannot be looked at.
bool file_term(const char* path, uint32_t* term) {
    plat_file_info info{};
    uint32_t error = 0;
    if (!plat_path_query(plat_utf8_to_utf16(path).c_str(), &info, &error)) return false;
    if (info.attributes & PLAT_ATTR_DIRECTORY) return false;
    const uint64_t seconds = info.last_write / kTicksPerSecond - kSeconds1601To1970;
    *term = static_cast<uint32_t>(seconds) + static_cast<uint32_t>(info.size) * kSizeFactor;
    return true;
}

// --- versus music ------------------------------------------------------------

// A streaming bank "S_WB_<name>" or "S_SB_<name>" of another level while a
// versus arena plays that level's music: its host file, or null.
const char* music_swap(const char* path) {
    const size_t n = std::strlen(path);
    if (n < 20 || n > 250) return nullptr;
    const char* name = guest_name(path);
    if (!begins_nocase(name, "S_WB_") && !begins_nocase(name, "S_SB_")) return nullptr;
    char bank[16] = {};
    for (size_t i = 0; i < 15 && name[5 + i] && name[5 + i] != '.'; i++) bank[i] = name[5 + i];
    const char* donor = mk_vs_music_donor(bank);
    if (!donor) return nullptr;
    const char* dot = std::strchr(name, '.');
    char guest[kGuestChars];
    const int written = std::snprintf(guest, sizeof guest, "%.*s%.5s%s%s", static_cast<int>(name - path), path, name,
                                      donor, dot ? dot : "");
    if (written < 0 || written >= static_cast<int>(sizeof guest)) return nullptr;
    char host[kPackPathChars];
    if (!mk_host_path(guest, host, sizeof host)) return nullptr;
    mk_dbg("[VS] music: %s -> %s\n", guest, host);
    return answer(host);
}

// --- which files are translated ----------------------------------------------

bool translatable(const char* path) {
    const char* name = guest_name(path);
    for (const char* menu : {"startup.BFF", "credits.BFF", "mainmenu.BFF"})
        if (same_nocase(name, menu)) return true;
    if (!std::strstr(path, "orlds\\") && !std::strstr(path, "ORLDS\\")) return false;
    const size_t n = std::strlen(name);
    return n >= 5 && name[n - 4] == '.' && lower(name[n - 3]) == 'b' && lower(name[n - 2]) == 'f';
}

// --- building a copy ---------------------------------------------------------

int room() {
    if (s_room < 0) {
        const char* v = mk_getenv("MK_LANG_ROOM");
        const long n = v ? std::strtol(v, nullptr, 10) : kDefaultRoom;
        s_room = static_cast<int>(n < 0 ? 0 : n > kMostRoom ? kMostRoom : n);
    }
    return s_room;
}

// Units of a string at `at` of a chunk of `len` bytes: up to its terminator
// or the chunk's end.
uint32_t units_of(const uint8_t* chunk, uint32_t len, uint32_t at) {
    uint32_t n = 0;
    for (uint64_t p = at; p + 2 <= len && (chunk[p] | chunk[p + 1]); p += 2) n++;
    return n;
}

// The pack's translation of the string's units (their bytes as the game
// string hash takes them), or -1.
int translation(const uint8_t* units, uint32_t n, const uint16_t** text) {
    if (n == 0) return -1;
    return mk_lang_key16(lang_fnv1a(units, 2 * static_cast<size_t>(n)), text);
}

struct Chunk {
    uint32_t type, offset, third;
    uint32_t len;  // to the next larger chunk offset, or to D
};

enum StringKind { kNotStrings, kStringSet, kStringTable };
StringKind string_kind(const Chunk& c, const uint8_t* p) {
    if (c.len < 16) return kNotStrings;
    if (c.type >= 900 && c.type <= 902 && !std::memcmp(p, "OBSS", 4)) return kStringSet;
    if (c.type >= 905 && c.type <= 907 && !std::memcmp(p, "OBST", 4)) return kStringTable;
    return kNotStrings;
}
uint32_t string_count(StringKind kind, const uint8_t* p) { return u32_at(p + (kind == kStringSet ? 12 : 8)); }
uint32_t entry_bytes(StringKind kind) { return kind == kStringSet ? 8 : 16; }

// The first pass: the letters the package's translations need.
void mark_letters(const uint8_t* src, const std::vector<Chunk>& chunks) {
    std::memset(s_used, 0, sizeof s_used);
    bool main_set = false;
    for (const Chunk& c : chunks) {
        const uint8_t* p = src + c.offset;
        const StringKind kind = string_kind(c, p);
        if (kind == kNotStrings) continue;
        const uint32_t n = string_count(kind, p), bytes = entry_bytes(kind);
        for (uint64_t j = 0, entry = 16; j < n && entry + bytes <= c.len; j++, entry += bytes) {
            const uint32_t at = u32_at(p + entry + 4);
            if (at >= c.len) continue;
            const uint16_t* text = nullptr;
            const int k = translation(p + at, units_of(p, c.len, at), &text);
            for (int u = 0; u < k; u++) lang_mark(text[u]);
        }
        if (kind == kStringSet && c.type == 900 && c.third == 0 && n >= kMainSetStrings) main_set = true;
    }
    // The main string set wants every letter of the pack, for whatever the
    // game shows.
    if (main_set) {
        std::memset(s_used, 0, sizeof s_used);
        lang_mark_every_translation();
    }
}

// Zero units onto the output.
bool put_zero_units(lang_buf* out, size_t units) {
    static const uint8_t kZeros[512] = {};
    for (size_t bytes = 2 * units; bytes;) {
        const size_t step = std::min(bytes, sizeof kZeros);
        if (!buf_put(out, kZeros, step)) return false;
        bytes -= step;
    }
    return true;
}

// One string: its translation (counted) or its own units, the terminator and
// the spare room.
bool put_str(lang_buf* out, const uint8_t* chunk, uint32_t len, uint32_t at, int* strings) {
    const uint32_t n = units_of(chunk, len, at);
    const uint16_t* text = nullptr;
    const int k = translation(chunk + at, n, &text);
    if (k >= 0) {
        for (int u = 0; u < k; u++) {
            const uint8_t unit[2] = {static_cast<uint8_t>(text[u]), static_cast<uint8_t>(text[u] >> 8)};
            if (!buf_put(out, unit, 2)) return false;
        }
        (*strings)++;
    } else if (n && !buf_put(out, chunk + at, 2 * static_cast<size_t>(n))) {
        return false;
    }
    return put_zero_units(out, 1 + static_cast<size_t>(room()));
}

// A string set or table with its strings laid out anew behind its entries.
// 1 written, 0 not a fit (nothing written), -1 the output could not grow.
int put_strings(lang_buf* out, const Chunk& c, const uint8_t* p, StringKind kind, int* strings) {
    const uint32_t n = string_count(kind, p), bytes = entry_bytes(kind);
    const uint64_t head = 16 + static_cast<uint64_t>(bytes) * n;
    if (head > c.len) return 0;
    const size_t start = out->len;
    if (!buf_put(out, p, static_cast<size_t>(head))) return -1;
    for (uint64_t j = 0; j < n; j++) {
        const uint64_t entry = 16 + bytes * j;
        const uint32_t at = u32_at(p + entry + 4);
        put_u32(out->data + start + entry + 4, static_cast<uint32_t>(out->len - start));
        const bool ok = at < head || at >= c.len ? put_zero_units(out, 1) : put_str(out, p, c.len, at, strings);
        if (!ok) return -1;
    }
    return 1;
}

// The directory of a package: false when it does not lie in the file or an
// entry's chunk does not lie before it.
bool read_directory(const uint8_t* src, uint64_t size, std::vector<Chunk>& chunks, uint32_t* dir) {
    if (size <= 15 || src[0] != 9) return false;
    const uint64_t d = u32_at(src + 4);
    if (d + 4 > size) return false;
    const uint64_t count = u32_at(src + d);
    if (d + 4 + 12 * count > size) return false;
    chunks.resize(static_cast<size_t>(count));
    std::vector<uint32_t> starts;
    starts.reserve(chunks.size());
    for (size_t i = 0; i < chunks.size(); i++) {
        const uint8_t* e = src + d + 4 + 12 * i;
        chunks[i] = {u32_at(e), u32_at(e + 4), u32_at(e + 8), 0};
        // A chunk at or past the directory would not be among the bytes the
        // copy keeps, and its entry would point into the new directory.
        if (chunks[i].offset >= d) return false;
        starts.push_back(chunks[i].offset);
    }
    std::sort(starts.begin(), starts.end());
    for (Chunk& c : chunks) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), c.offset);
        c.len = (next == starts.end() ? static_cast<uint32_t>(d) : *next) - c.offset;
    }
    *dir = static_cast<uint32_t>(d);
    return true;
}

// The translated copy of a package into `out`: false when the source is
// malformed, nothing changed or the output could not grow.
bool build_copy(const uint8_t* src, uint64_t size, lang_buf* out, int* strings, int* letters) {
    std::vector<Chunk> chunks;
    uint32_t d = 0;
    if (!read_directory(src, size, chunks, &d)) return false;
    mark_letters(src, chunks);
    const bool no_text = mk_getenv("MK_LANG_NOTEXT") != nullptr, no_fonts = mk_getenv("MK_LANG_NOFONTS") != nullptr;
    if (!buf_put(out, src, d)) return false;
    std::vector<uint32_t> offsets(chunks.size());
    bool changed = false;
    for (size_t i = 0; i < chunks.size(); i++) {
        const Chunk& c = chunks[i];
        offsets[i] = c.offset;
        const bool ours = c.type == 800 || (c.type >= 900 && c.type <= 907);
        if (!ours || c.len < 16) continue;
        const uint8_t* p = src + c.offset;
        const size_t before = out->len;
        if (!buf_align(out, kPage)) return false;
        const size_t at = out->len;
        int written = 0;
        const StringKind kind = string_kind(c, p);
        if (kind != kNotStrings) {
            if (!no_text) written = put_strings(out, c, p, kind, strings);
        } else if (c.type == 800 && !std::memcmp(p, "XF", 2) && !no_fonts) {
            written = font(out, src, c.offset, c.offset + c.len, letters);  // -1: out of room
        }
        if (written < 0) return false;
        if (written > 0) {
            offsets[i] = static_cast<uint32_t>(at);
            changed = true;
        } else {
            std::memset(out->data + before, 0, out->len - before);
            out->len = before;
        }
    }
    if (!changed || !buf_align(out, kPage)) return false;
    const size_t dir_at = out->len;
    uint8_t word[4];
    put_u32(word, static_cast<uint32_t>(chunks.size()));
    if (!buf_put(out, word, 4)) return false;
    for (size_t i = 0; i < chunks.size(); i++) {
        uint8_t entry[12];
        put_u32(entry, chunks[i].type);
        put_u32(entry + 4, offsets[i]);
        put_u32(entry + 8, chunks[i].third);
        if (!buf_put(out, entry, sizeof entry)) return false;
    }
    if (out->len > UINT32_MAX) return false;
    put_u32(out->data + 4, static_cast<uint32_t>(dir_at));
    return true;
}

// Every byte of the copy under "<path>.tmp", then moved into place; the
// list file after it. False with no ".tmp" left when either step fails.
bool write_copy(const std::string& path, const std::string& list, const lang_buf& out) {
    const std::string temporary = path + ".tmp";
    uint32_t error = 0;
    plat_file* f = plat_file_open(plat_utf8_to_utf16(temporary.c_str()).c_str(), kGenericWrite, 0,
                                  PLAT_CREATE_ALWAYS, 0, &error);
    if (!f) return false;
    bool whole = true;
    for (size_t done = 0; whole && done < out.len;) {
        const size_t left = out.len - done;
        const uint32_t step = left > (1u << 30) ? (1u << 30) : static_cast<uint32_t>(left);
        const int64_t put = plat_file_pwrite(f, out.data + done, step, done, &error);
        if (put <= 0) whole = false;
        else done += static_cast<size_t>(put);
    }
    whole = plat_file_flush(f, &error) && whole;
    plat_file_close(f);
    if (!whole || !plat_file_rename_replace(temporary.c_str(), path.c_str())) {
        plat_file_delete(temporary.c_str());
        return false;
    }
    plat_file_write_replace(list.c_str(), s_ulist, static_cast<size_t>(s_ulist_n));
    return true;
}

// --- the cache ---------------------------------------------------------------

// A copy made before is used when its list file names only pictures that
// still exist; each is paired again (through the upscaled fonts' one
// registrar; the list it keeps is emptied before the next build).
bool paired_again(const std::string& list) {
    std::vector<uint8_t> text;
    if (!lang_read_all(list.c_str(), text)) return false;
    const char* p = reinterpret_cast<const char*>(text.data());
    const char* const end = p + (text.size() - 1);
    while (p < end) {
        const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!eol) eol = end;
        const size_t n = static_cast<size_t>(eol - p);
        if (n <= 400) {
            char line[401];
            std::memcpy(line, p, n);
            line[n] = 0;
            unsigned key = 0;
            char name[300];
            if (std::sscanf(line, "%8X %299s", &key, name) == 2) {
                const std::string picture = std::string(lang_dir()) + "/" + name;
                if (!plat_file_exists(picture.c_str())) return false;
                ul_note(key, name);
            }
        }
        p = eol + 1;
    }
    return true;
}

// Older copies of the same source (another stamp prefix) and their lists go.
void delete_older(const char* folder, const char* prefix, const char* source_name) {
    const std::string copy = std::string("_") + source_name, listed = copy + ".ultra";
    const std::u16string where = plat_utf8_to_utf16(folder);
    std::vector<std::string> doomed;
    plat_dir_entry entry;
    uint32_t error = 0;
    plat_dir_search* search = plat_dir_search_start(where.c_str(), u"*", &entry, &error);
    if (!search) return;
    do {
        if (entry.info.attributes & PLAT_ATTR_DIRECTORY) continue;
        const std::string name = plat_utf16_to_utf8(entry.name.c_str());
        if (name.compare(0, std::strlen(prefix), prefix) == 0) continue;
        if (ends_nocase(name, copy) || ends_nocase(name, listed)) doomed.push_back(name);
    } while (plat_dir_search_next(search, &entry));
    plat_dir_search_close(search);
    for (const std::string& name : doomed) plat_file_delete((std::string(folder) + "/" + name).c_str());
}

// The translated copy of `source` (the host file of guest `path`), made
// when needed; `current` when there is none.
const char* translated(const char* path, const char* source, const char* current) {
    uint32_t stamp = 0;
    if (!file_term(source, &stamp) || stamp == 0) return answer(current);
    const char* name = host_name(source);
    char folder[kCopyChars], prefix[24], cache[kCopyChars];
    std::snprintf(prefix, sizeof prefix, "%08lX_%08lX_", static_cast<unsigned long>(stamp),
                  static_cast<unsigned long>(lang_stamp()));
    const int fn = std::snprintf(folder, sizeof folder, "%s/lang_cache/%s", lang_dir(), mk_lang_code());
    const int cn = std::snprintf(cache, sizeof cache, "%s/%s%s", folder, prefix, name);
    if (fn < 0 || cn < 0 || cn >= static_cast<int>(sizeof cache)) return answer(current);
    const std::string list = std::string(cache) + ".ultra";
    if (plat_file_exists(cache)) {
        if (paired_again(list)) {
            mk_dbg("[LANG] %s: made before (its upscaled fonts paired again)\n", path);
            return answer(cache);
        }
        plat_file_delete(cache);
    }
    mkdirs(cache);
    delete_older(folder, prefix, name);
    s_ulist_n = 0;
    s_ulist[0] = 0;
    std::vector<uint8_t> bytes;
    int strings = 0, letters = 0;
    lang_buf out;
    bool made = lang_read_all(source, bytes) &&
                build_copy(bytes.data(), bytes.size() - 1, &out, &strings, &letters) && write_copy(cache, list, out);
    buf_free(&out);
    if (!made) {
        mk_dbg("[LANG] %s: kept as it is\n", path);
        return answer(current);
    }
    mk_dbg("[LANG] %s: %d strings in %s, %d letters added\n", path, strings, mk_lang_code(), letters);
    return answer(cache);
}

}  // namespace

xbox_path_redirect_fn* redirect_all_first;
int (*redirect_all_off)();

const char* redirect_all(const char* path) {
    if (!path) return nullptr;
    // A translation of the game's own file (the hook set aside on this thread).
    if (const auto off = vavodo_hook_get(redirect_all_off); off && off()) return nullptr;
    const std::lock_guard<std::recursive_mutex> hold(s_lock);
    xbox_path_redirect_fn* const first = vavodo_hook_get(redirect_all_first);
    const xbox_path_redirect_fn heroes = first ? vavodo_hook_get(*first) : nullptr;
    std::string heroes_answer;
    const char* current = nullptr;
    if (heroes)
        if (const char* a = heroes(path)) current = (heroes_answer = a).c_str();
    if (const char* music = music_swap(path)) return music;
    if (!mk_lang_on() || !translatable(path)) return answer(current);
    char source[kPackPathChars];
    if (current) {
        if (heroes_answer.size() + 1 > sizeof source) return answer(current);
        std::memcpy(source, current, heroes_answer.size() + 1);
    } else if (!mk_host_path(path, source, sizeof source)) {
        return nullptr;
    }
    return translated(path, source, current);
}

uint32_t mk_lang_startup_size() {
    if (!mk_lang_on()) return 0;
    const std::lock_guard<std::recursive_mutex> hold(s_lock);
    if (s_startup_size < 0) {
        s_startup_size = 0;
        plat_file_info info{};
        uint32_t error = 0;
        const char* host = redirect_all("\\Device\\CdRom0\\ui\\startup.bff");
        if (host && plat_path_query(plat_utf8_to_utf16(host).c_str(), &info, &error)) {
            const uint64_t size = (info.size + 0x10FFF) & ~uint64_t{0xFFF};
            if (size <= UINT32_MAX) s_startup_size = static_cast<int64_t>(size);
        }
    }
    return static_cast<uint32_t>(s_startup_size);
}

int mk_lang_room() { return room(); }

void lang_files_reset_for_tests() {
    const std::lock_guard<std::recursive_mutex> hold(s_lock);
    std::memset(s_used, 0, sizeof s_used);
    s_ulist_n = 0;
    s_ulist[0] = 0;
    s_room = -1;
    s_startup_size = -1;
}
