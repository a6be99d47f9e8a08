// Language packs: loading the chosen pack once, the text tables and their
// lookups, the miss log and the start-up.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "kernel/path_mapping.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "platform/host_files.h"
#include "platform/profile.h"
#include "platform/program_image.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"
#include "runtime/settings_lang_code.h"
#include "window/overlay_canvas.h"

// Loads the chosen language pack on the first call that needs it and then answers text lookups
// from sorted tables in memory. mk_lang_on() is the gate: the lookups pass through it before they
// touch a table, so loading happens once and the tables are then read without a lock. UTF-8
// lookups search s_t, while UTF-16 and game-hash lookups search s_g, and a prefix in the key
// ("P:", "L:" or "G") keeps the kinds apart. A text with no translation comes back as given and
// its key goes to the miss log, and an unknown hash gives -1. The glyph records read here go to
// s_slot for the font rebuild and point into s_gbin, which must stay in place as long as they do.
glyph_size s_slot[kLangSizes];  // not per player
int s_nslot;                    // not per player

namespace {

constexpr int kCodeChars = 32, kDirChars = 600, kPackChars = 700;
constexpr int kKeyChars = 600;     // "P:" and "L:" keys
constexpr int kGameKeyChars = 16;  // "G%08X"
constexpr int kUnitsMax = 4095;    // units kept of one game text
constexpr size_t kTableStart = 2048, kMissStart = 256;
// Nine runs at most, because a placeholder holds a single digit, {1} to {9}.
constexpr int kRunDigits = 47, kRuns = 9;  // mk_tr16n's digit runs
constexpr int kArgChars = 47, kTemplateChars = 299;

// The pack: filled once under s_load_lock, read-only afterwards (a flag
// and a lock rather than std::call_once, whose thread-local state the
// Windows build's runtime library does not export).
std::mutex s_load_lock;              // not per player
// Set with release order after load() has filled everything below, and read with acquire order, so
// a thread that sees 1 also sees the finished tables.
std::atomic<int> s_loaded{0};        // not per player
// -1 before loading, 0 for English or a pack with no game strings, 1 when a pack is in use.
int s_on = -1;                       // not per player
// Keeps the chosen code even when the pack turns out to be empty, so test s_on and not this to
// learn whether translations exist.
char s_code[kCodeChars] = "en";      // not per player
char s_dir[kDirChars];               // not per player
char s_pack[kPackChars];             // not per player
int s_rtl;                           // not per player
uint32_t s_stamp;                    // not per player
std::vector<lang_entry> s_t;         // not per player
std::vector<lang_entry16> s_g;       // not per player
// The whole of glyphs.bin plus its appended 0. The data pointers of the records in s_slot point in
// here, so it must not be resized or freed while they are in use.
std::vector<uint8_t> s_gbin;         // not per player
// Limits the capacity of the two tables, the glyph lists and the miss list alike, so tests can
// reach the out-of-memory paths.
size_t s_rows_cap;                   // not per player: tests' growth cap (0 none)

// Silences the miss log for the probe the current call makes; per thread,
// since lookups run on the game and the render thread.
thread_local int s_miss_off;  // not per player

// The keys already written to the miss file, with the file's name; one lock
// over the list and the file.
struct MissLog {
    std::mutex lock;
    bool read = false;
    char* file = nullptr;  // MK_LANGMISS; null: no log
    char** seen = nullptr;
    // The seen keys are malloc'd copies owned by this list; n are in use out of cap pointers.
    size_t n = 0, cap = 0;
};
MissLog lang_miss_log;  // not per player

// Room for one more row: the capacity doubles from `start`; false when it
// cannot grow (the rows held stay).
template <class T>
bool grow(std::vector<T>& v, size_t start) {
    // Callers reserve through this before push_back, so the push itself never reallocates and
    // failure shows up here as false. From a start of 2048 the requested capacities run 2048,
    // 4096, 8192 and so on.
    if (v.size() < v.capacity()) return true;
    const size_t want = v.capacity() ? v.capacity() * 2 : start;
    if (s_rows_cap && want > s_rows_cap) return false;
    try {
        v.reserve(want);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// cmp_t and cmp_g: unsigned byte order, the shorter key first when one is a
// prefix of the other.
int cmp_key(const char* a, const char* b) {
    // Plain char may be signed, which would put UTF-8 bytes from 0x80 up before ASCII. The sort
    // and the binary searches must share one order or lookups miss keys that are present.
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) x++, y++;
    return int(*x) - int(*y);
}
bool cmp_t(const lang_entry& a, const lang_entry& b) { return cmp_key(a.key, b.key) < 0; }
bool cmp_g(const lang_entry16& a, const lang_entry16& b) { return cmp_key(a.key, b.key) < 0; }

const lang_entry* find_t(const char* key) {
    // Needs s_t sorted by cmp_t, which load_table does as its last step. lower_bound gives the
    // first key not below the wanted one, so equality still has to be checked.
    auto it = std::lower_bound(s_t.begin(), s_t.end(), key,
                               [](const lang_entry& e, const char* k) { return cmp_key(e.key, k) < 0; });
    return it != s_t.end() && cmp_key(it->key, key) == 0 ? &*it : nullptr;
}
const lang_entry16* find_g(const char* key) {
    auto it = std::lower_bound(s_g.begin(), s_g.end(), key,
                               [](const lang_entry16& e, const char* k) { return cmp_key(e.key, k) < 0; });
    return it != s_g.end() && cmp_key(it->key, key) == 0 ? &*it : nullptr;
}

char* copy_text(const std::string& s) {
    // The copy belongs to the caller and is released with std::free; null when malloc fails.
    char* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// A line's text with its escapes resolved (up to its first 0 byte).
std::string unescape(const char* p, const char* end) {
    std::string out;
    for (; p < end && *p; p++) {
        // A backslash that is the last character of the line has nothing to escape and stays as it
        // is. Otherwise n, r and t become control characters and any other character stands for
        // itself, so two backslashes give one and \q gives q.
        if (*p != '\\' || p + 1 >= end || !p[1]) {
            out += *p;
            continue;
        }
        p++;
        out += *p == 'n' ? '\n' : *p == 'r' ? '\r' : *p == 't' ? '\t' : *p;
    }
    return out;
}

// The lenient UTF-8 decoder of game.txt: a zero follower shortens the
// sequence, code points above U+FFFF become "?", at most 4095 units.
std::vector<uint16_t> utf16_of(const std::string& s) {
    std::vector<uint16_t> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
    while (*p && out.size() < size_t(kUnitsMax)) {
        const uint32_t b = p[0];
        uint32_t cp = b, used = 1;
        const auto f = [&](int i) { return uint32_t(p[i] & 0x3F); };
        // The followers are tested left to right, so the terminating zero stops the test before
        // anything past it is read. Only their low 6 bits count: E2 82 AC gives 2 << 12 | 2 << 6 |
        // 0x2C = 0x20AC. A lead byte without its followers, or a stray byte from 0x80 to 0xBF,
        // becomes a unit of its own value.
        if (b >= 0xF0 && p[1] && p[2] && p[3]) {
            cp = (b & 7) << 18 | f(1) << 12 | f(2) << 6 | f(3), used = 4;
            if (cp > 0xFFFF) cp = '?';
        } else if (b >= 0xE0 && p[1] && p[2]) {
            cp = (b & 0x0F) << 12 | f(1) << 6 | f(2), used = 3;
        } else if (b >= 0xC0 && p[1]) {
            cp = (b & 0x1F) << 6 | f(1), used = 2;
        }
        out.push_back(uint16_t(cp));
        p += used;
    }
    return out;
}

std::string pack_file(const char* name) { return std::string(s_pack) + "/" + name; }

// Reads key-tab-text lines into a table; `game` decodes the texts to UTF-16.
void load_table(const char* name, bool game) {
    std::vector<uint8_t> bytes;
    if (!lang_read_all(pack_file(name).c_str(), bytes)) return;
    const char* p = reinterpret_cast<const char*>(bytes.data());
    // lang_read_all gives at least one byte on success, so the subtraction cannot wrap, and an
    // empty file makes p equal to end and skips the loop.
    const char* const end = p + bytes.size() - 1;  // the appended 0
    int rows = 0;
    while (p < end) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* line_end = nl ? nl : end;
        const char* next = nl ? nl + 1 : end;
        // The carriage return goes before the tab is searched and the text taken, so files with
        // either line ending give the same texts.
        if (line_end > p && line_end[-1] == '\r') line_end--;
        const char* tab = static_cast<const char*>(std::memchr(p, '\t', size_t(line_end - p)));
        // Empty lines, lines starting with # and lines without a tab are skipped and not counted
        // as rows. Only the first tab separates, so later tabs belong to the text.
        if (line_end == p || *p == '#' || !tab) {
            p = next;
            continue;
        }
        const std::string key(p, size_t(tab - p));
        const std::string text = unescape(tab + 1, line_end);
        bool ok;
        if (game) {
            // Room is made before the strings are allocated, so once both allocations succeed the
            // row can be pushed without a failure that would leak them.
            ok = grow(s_g, kTableStart);
            if (ok) {
                const std::vector<uint16_t> units = utf16_of(text);
                lang_entry16 e{copy_text(key.c_str()),
                               static_cast<uint16_t*>(std::malloc((units.size() + 1) * sizeof(uint16_t))),
                               int32_t(units.size())};
                ok = e.key && e.text;
                if (ok) {
                    std::copy(units.begin(), units.end(), e.text);
                    e.text[units.size()] = 0;
                    s_g.push_back(e);
                } else {
                    // One of the two allocations may have succeeded; std::free accepts null for
                    // the other.
                    std::free(e.key), std::free(e.text);
                }
            }
        } else {
            ok = grow(s_t, kTableStart);
            if (ok) {
                lang_entry e{copy_text(key.c_str()), copy_text(text)};
                ok = e.key && e.text;
                if (ok) s_t.push_back(e);
                else std::free(e.key), std::free(e.text);
            }
        }
        // Loading stops here, but the rows already read stay and are sorted below, so a partly
        // loaded table still answers lookups.
        if (!ok) {
            mk_dbg("[LANG] %s: out of memory after %d rows\n", name, rows);
            break;
        }
        rows++;
        p = next;
    }
    // Must come after the last row is added: find_t and find_g search by halves and rely on this
    // order.
    if (game) std::sort(s_g.begin(), s_g.end(), cmp_g);
    else std::sort(s_t.begin(), s_t.end(), cmp_t);
}

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return u16(p) | uint32_t(u16(p + 2)) << 16; }

// The length of the glyph record at `at` when all of it lies in the first
// `size` bytes; 0 when it does not fit. Sums in 64 bits: a huge height or
// part size must not wrap to a record that seems to fit.
uint64_t record_fits(const uint8_t* b, uint64_t size, uint64_t at, uint64_t height) {
    // Each case checks that its fixed fields lie inside the file before it reads a width or a part
    // count from them. The shortest record is 4 bytes long, so 0 is free to mean that it does not
    // fit.
    if (at + 4 > size) return 0;
    switch (b[at + 2]) {
    case 0: {
        if (at + 8 > size) return 0;
        // With a height of 20 and a width of 12 the record takes 8 + 20 x 12 = 248 bytes. A 32-bit
        // height times a 16-bit width cannot overflow 64 bits.
        const uint64_t len = 8 + height * u16(b + at + 6);
        return at + len <= size ? len : 0;
    }
    case 1: {
        if (at + 7 > size) return 0;
        uint64_t len = 7;
        for (uint32_t i = 0, n = b[at + 6]; i < n; i++) {
            // Each part's 5-byte head must fit before its width and height are read, and then its
            // pixels must fit before the next part is looked for. A 6 x 4 part adds 5 + 24 = 29
            // bytes to len.
            const uint64_t part = at + len;
            if (part + 5 > size) return 0;
            len += 5 + uint64_t(b[part + 3]) * b[part + 4];
            if (at + len > size) return 0;
        }
        return len;
    }
    case 2: return at + 6 <= size ? 6 : 0;
    // An unknown kind counts as a bare 4-byte record, so the walk goes on after it.
    default: return 4;
    }
}

void load_glyphs() {
    if (!lang_read_all(pack_file("glyphs.bin").c_str(), s_gbin)) return;
    // The length without the appended 0, so that byte is never taken for glyph data.
    const uint64_t size = s_gbin.size() - 1;
    const uint8_t* const b = s_gbin.data();
    if (size < 8 || std::memcmp(b, "MKG1", 4) != 0) {
        mk_dbg("[LANG] %s: glyphs.bin ignored (%s)\n", s_code, size < 8 ? "shorter than 8 bytes" : "not MKG1");
        std::vector<uint8_t>().swap(s_gbin);
        return;
    }
    // Sizes beyond the kLangSizes slots are ignored, whatever number the file gives.
    const uint32_t sizes = std::min<uint32_t>(u32(b + 4), kLangSizes);
    uint64_t at = 8;
    for (uint32_t k = 0; k < sizes && at + 8 <= size; k++) {
        // The slot is counted before its glyphs are read, so a size cut short keeps the glyphs
        // read up to there. count rises with each push and stays equal to recs.size(), whatever
        // count the file claims.
        glyph_size& gs = s_slot[s_nslot++];
        gs.height = u32(b + at);
        const uint32_t count = u32(b + at + 4);
        at += 8;
        bool cut = false;
        for (uint32_t i = 0; i < count; i++) {
            const uint64_t len = record_fits(b, size, at, gs.height);
            if (!len) {
                mk_dbg("[LANG] %s: glyphs.bin cut after %u glyphs of size %u (truncated)\n", s_code, gs.count,
                       gs.height);
                cut = true;
                break;
            }
            if (!grow(gs.recs, 64)) {
                mk_dbg("[LANG] %s: out of memory after %d rows\n", "glyphs.bin", int(gs.count));
                cut = true;
                break;
            }
            const uint8_t* r = b + at;
            glyph_rec g{u16(r), r[2], 0, 0, 0, 0, nullptr};
            if (g.kind == 0) g.advance = int16_t(u16(r + 4)), g.width = u16(r + 6), g.data = r + 8;
            if (g.kind == 1) g.base = u16(r + 4), g.parts = r[6], g.data = r + 7;
            if (g.kind == 2) g.advance = int16_t(u16(r + 4));
            gs.recs.push_back(g);
            gs.count++;
            at += len;
        }
        // Records follow each other with no index, so once one cannot be measured or stored the
        // start of the next size is unknown and reading ends.
        if (cut) break;
    }
}

// The stamp's term of one file: its last-write time (seconds since 1970,
// low 32 bits) + its size x 0x9E3779B1; 0 when it is missing.
uint32_t stamp_term(const std::string& path) {
    constexpr uint64_t kTicksPerSecond = 10000000, kSeconds1601To1970 = 11644473600ull;
    plat_file_info info{};
    uint32_t error = 0;
    if (!plat_path_query(plat_utf8_to_utf16(path.c_str()).c_str(), &info, &error)) return 0;
    // last_write counts 100-nanosecond ticks from 1601, so dividing by 10,000,000 gives seconds,
    // and the subtraction moves their start to 1970.
    const uint64_t seconds = info.last_write / kTicksPerSecond - kSeconds1601To1970;
    return uint32_t(seconds) + uint32_t(info.size) * 0x9E3779B1u;
}

void find_dir() {
    if (s_dir[0]) return;
    const char* dir = mk_exe_dir();
    if (dir && dir[0]) {
        std::snprintf(s_dir, sizeof s_dir, "%s", dir);
        return;
    }
    char module[kDirChars] = {};
    if (!plat_program_path(module, sizeof module)) return;
    // The backslash is tried first and the forward slash only when there is none. Cutting at the
    // last separator turns the program's path into its folder.
    char* cut = std::strrchr(module, '\\');
    if (!cut) cut = std::strrchr(module, '/');
    if (cut) *cut = 0;
    std::snprintf(s_dir, sizeof s_dir, "%s", module);
}

void load() {
    char env[kCodeChars] = {};
    if (char* v = plat_env_get("MK_LANG")) {
        std::snprintf(env, sizeof env, "%s", v);
        std::free(v);
    }
    // Must run before the settings path is built from s_dir.
    find_dir();
    const std::string ini = std::string(s_dir) + "/marrowgate_vavodo.ini";
    plat_profile_get_string("Language", "language", "en", s_code, sizeof s_code, ini.c_str());
    // MK_LANG wins over the settings file when it is set and not empty.
    if (env[0]) std::snprintf(s_code, sizeof s_code, "%s", env);
    // Set before the early returns below, so each of them leaves the language off instead of at
    // -1.
    s_on = 0;
    if (!s_code[0]) {
        std::snprintf(s_code, sizeof s_code, "en");
        return;
    }
    // Or-ing 0x20 folds case, so EN and En count as English too. The third character must be the
    // end: en-GB goes on and is looked up as a pack.
    if ((s_code[0] | 0x20) == 'e' && (s_code[1] | 0x20) == 'n' && !s_code[2]) return;
    // The code names folders under lang and lang_cache, and the cache deletes
    // files there.
    if (!mk_lang_code_accepted(s_code)) {
        mk_dbg("[LANG] language code \"%s\" refused: English\n", s_code);
        std::snprintf(s_code, sizeof s_code, "en");
        return;
    }
    // s_dir holds at most 599 characters and the code 31, so with the 6 of "/lang/" the path needs
    // at most 636 and fits the 700-byte buffer.
    std::snprintf(s_pack, sizeof s_pack, "%s/lang/%s", s_dir, s_code);
    const std::string info = pack_file("info.txt");
    s_rtl = plat_profile_get_int("Language", "rtl", 0, info.c_str()) ? 1 : 0;
    std::vector<uint8_t> text;
    // Right to left is switched on by the profile value or by the text "rtl=1" anywhere in
    // info.txt. strstr can run on the raw bytes because lang_read_all ends them with a 0.
    if (lang_read_all(info.c_str(), text) && std::strstr(reinterpret_cast<const char*>(text.data()), "rtl=1"))
        s_rtl = 1;
    load_table("game.txt", true);
    load_table("text.txt", false);
    load_glyphs();
    const std::string files[] = {pack_file("game.txt"), pack_file("text.txt"), pack_file("glyphs.bin"),
                                 pack_file("glyphs4.bin"), std::string(s_dir) + "/textures_ultra/built.txt"};
    s_stamp = stamp_term(files[0]);
    // Multiplying by 31 before each term makes the stamp depend on the order of the files, so the
    // same two terms exchanged between files give another stamp. glyphs4.bin and built.txt count
    // here although this function does not load them.
    for (size_t i = 1; i < std::size(files); i++) s_stamp = s_stamp * 31 + stamp_term(files[i]);
    // Only the game table decides: a pack with rows in text.txt but none in game.txt counts as
    // off, and mk_tr then returns its input.
    s_on = s_g.empty() ? 0 : 1;
    mk_dbg("[LANG] %s: %d game strings, %d texts, %d font sizes%s%s\n", s_code, int(s_g.size()), int(s_t.size()),
           s_nslot, s_rtl ? ", right to left" : "", s_on ? "" : " -- no pack, English");
}

// Records a missed key in the miss file, once per key.
void lang_miss(const char* key) {
    // A key of two characters is a bare prefix, which means the text was empty.
    if (s_miss_off > 0 || std::strlen(key) <= 2) return;
    MissLog& m = lang_miss_log;
    std::lock_guard<std::mutex> hold(m.lock);
    if (!m.read) {
        m.read = true;
        m.file = plat_env_get("MK_LANGMISS");
    }
    if (!m.file) return;
    for (size_t i = 0; i < m.n; i++)
        if (std::strcmp(m.seen[i], key) == 0) return;
    if (m.n == m.cap) {
        const size_t want = m.cap ? m.cap * 2 : kMissStart;
        char** grown = s_rows_cap && want > s_rows_cap
                           ? nullptr
                           : static_cast<char**>(std::realloc(m.seen, want * sizeof(char*)));
        if (!grown) {
            // When the list cannot grow it is emptied but keeps its array and capacity. Later
            // misses are recorded again from the start, so a key may then appear in the file a
            // second time.
            for (size_t i = 0; i < m.n; i++) std::free(m.seen[i]);
            m.n = 0;
            return;
        }
        m.seen = grown, m.cap = want;
    }
    char* copy = copy_text(key);
    if (!copy) return;
    // The key is listed before the file is opened, so a failed open is not tried again for the
    // same key.
    m.seen[m.n++] = copy;
    // Opened and closed for each new key, so a line is handed to the system at once and does not
    // wait for the program to end.
    if (FILE* f = std::fopen(m.file, "ab")) {
        std::fprintf(f, "%s\n", key);
        std::fclose(f);
    }
}

// Latin-1 widening of `text` into out (at most cap - 1 units and the zero).
int widen(const char* text, uint16_t* out, int cap) {
    // Needs cap of at least 1, as the last unit is kept for the zero; the callers check this
    // first.
    int n = 0;
    for (; text[n] && n < cap - 1; n++) out[n] = static_cast<unsigned char>(text[n]);
    out[n] = 0;
    return n;
}

// Copies `units` into out replacing placeholders {d} for d = 1..runs with
// the run's digits; others stay literal.
int fill(const uint16_t* units, int len, const std::string* runs, int nruns, uint16_t* out, int cap) {
    int n = 0;
    for (int i = 0; i < len && n < cap - 1;) {
        // The digit picks the run, so a translation may reorder or repeat them: "{2}/{1}" with the
        // runs "3" and "10" gives "10/3". A digit above nruns fails the test and the braces are
        // copied as text.
        if (units[i] == '{' && i + 2 < len && units[i + 1] >= '1' && units[i + 1] <= '9' && units[i + 2] == '}' &&
            units[i + 1] - '0' <= nruns) {
            for (char c : runs[units[i + 1] - '1']) {
                if (n >= cap - 1) break;
                out[n++] = static_cast<unsigned char>(c);
            }
            i += 3;
            continue;
        }
        out[n++] = units[i++];
    }
    out[n] = 0;
    return n;
}

}  // namespace

int mk_lang_on() {
    // The first test lets later calls skip the lock, and the second stops a thread that waited for
    // it from loading again. load() must not call anything that comes back here, such as
    // lang_dir() or mk_tr(), because the mutex is not recursive.
    if (!s_loaded.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> hold(s_load_lock);
        if (!s_loaded.load(std::memory_order_relaxed)) {
            load();
            s_loaded.store(1, std::memory_order_release);
        }
    }
    return s_on;
}

const char* mk_lang_code() {
    mk_lang_on();
    return s_code;
}

// s_rtl may be set by a pack whose tables are empty, so it counts only while the language is on.
int mk_lang_rtl() { return mk_lang_on() && s_rtl ? 1 : 0; }

const char* mk_tr(const char* text) {
    // With no rows in text.txt the text returns at once and no miss is logged.
    if (!text || !mk_lang_on() || s_t.empty()) return text;
    char key[kKeyChars];
    // The buffer cuts the key to 599 bytes, so a text longer than 597 is looked up, and logged, by
    // its first 597.
    std::snprintf(key, sizeof key, "P:%s", text);
    if (const lang_entry* e = find_t(key)) return e->text;
    lang_miss(key);
    // Returns the caller's own pointer, not a copy: mk_trL compares pointers to tell a miss from a
    // translation.
    return text;
}

const char* mk_trL(const char* text) {
    if (!text || !mk_lang_on() || s_t.empty()) return text;
    char key[kKeyChars];
    std::snprintf(key, sizeof key, "L:%s", text);
    if (const lang_entry* e = find_t(key)) return e->text;
    // The probe under "P:" must not log its own miss, because the key wanted for this text is the
    // "L:" one. It is logged below only when both lookups fail.
    s_miss_off++;
    const char* probe = mk_tr(text);
    s_miss_off--;
    if (probe == text) lang_miss(key);
    return probe;
}

int mk_tr16(const char* text, uint16_t* out, int cap) {
    if (!out || cap < 1) return 0;
    if (!text) return out[0] = 0, 0;
    if (mk_lang_on()) {
        char key[kKeyChars];
        std::snprintf(key, sizeof key, "P:%s", text);
        if (const lang_entry16* e = find_g(key)) {
            // A longer translation is cut to cap - 1 units, and the result is the number written
            // without the zero.
            const int n = std::min(int(e->len), cap - 1);
            std::copy(e->text, e->text + n, out);
            out[n] = 0;
            return n;
        }
        lang_miss(key);
    }
    return widen(text, out, cap);
}

int mk_tr16n(const char* text, uint16_t* out, int cap) {
    if (!out || cap < 1) return 0;
    if (!text) return out[0] = 0, 0;
    std::string templ, runs[kRuns];
    int nruns = 0;
    const char* p = text;
    while (*p) {
        // Once nine runs are taken the rest of the text, digits included, goes into the template
        // as it stands.
        if (nruns == kRuns) {
            templ += p;
            break;
        }
        if (*p >= '0' && *p <= '9') {
            // "Round 3 of 10" gives the runs "3" and "10" and the template "Round {1} of {2}", so
            // one table row serves every pair of numbers. A run stops at 47 digits, and the digits
            // after it start the next one.
            std::string& run = runs[nruns++];
            while (*p >= '0' && *p <= '9' && run.size() < size_t(kRunDigits)) run += *p++;
            templ += '{', templ += char('0' + nruns), templ += '}';
            continue;
        }
        templ += *p++;
    }
    if (!nruns) return mk_tr16(text, out, cap);
    if (!mk_lang_on()) return widen(text, out, cap);
    char key[kKeyChars];
    std::snprintf(key, sizeof key, "P:%s", templ.c_str());
    if (const lang_entry16* e = find_g(key)) return fill(e->text, e->len, runs, nruns, out, cap);
    s_miss_off++;
    // With no row for the template the exact text is tried, numbers included. Its miss is silenced
    // so that the file gets the template, and not one line for each number shown.
    const int n = mk_tr16(text, out, cap);
    s_miss_off--;
    char plain[kKeyChars];
    std::snprintf(plain, sizeof plain, "P:%s", text);
    if (!find_g(plain)) lang_miss(key);
    return n;
}

int mk_tr16s(const char* templ, const char* argument, uint16_t* out, int cap) {
    if (!out || cap < 1) return 0;
    out[0] = 0;
    if (!templ) return 0;
    const std::string arg = std::string(argument ? argument : "").substr(0, kArgChars);
    std::vector<uint16_t> source;
    const lang_entry16* e = nullptr;
    if (mk_lang_on()) {
        char key[kKeyChars];
        std::snprintf(key, sizeof key, "P:%s", templ);
        e = find_g(key);
        if (!e) lang_miss(key);
    }
    if (e) {
        // A translation is taken whole, while the untranslated template below is cut to 299
        // characters. Both then go through the same {1} replacement.
        source.assign(e->text, e->text + e->len);
    } else {
        for (const char* q = templ; *q && source.size() < size_t(kTemplateChars); q++)
            source.push_back(static_cast<unsigned char>(*q));
    }
    int n = 0;
    for (size_t i = 0; i < source.size() && n < cap - 1;) {
        // Only {1} is replaced, as often as it occurs; other braces are copied. The argument goes
        // straight to out and is not scanned again, so a {1} inside it stays text.
        if (source[i] == '{' && i + 2 < source.size() && source[i + 1] == '1' && source[i + 2] == '}') {
            for (size_t k = 0; k < arg.size() && n < cap - 1; k++) out[n++] = static_cast<unsigned char>(arg[k]);
            i += 3;
            continue;
        }
        out[n++] = source[i++];
    }
    out[n] = 0;
    return n;
}

int mk_lang_key16(uint32_t hash, const uint16_t** out) {
    if (out) *out = nullptr;
    if (!mk_lang_on()) return -1;
    char key[kGameKeyChars];
    // The hash is written as eight upper-case digits, and keys are compared byte by byte, so a row
    // in game.txt must use the same form, such as G0012ABCD.
    std::snprintf(key, sizeof key, "G%08X", hash);
    const lang_entry16* e = find_g(key);
    if (!e) return -1;
    // Points into the table, so the caller must not free or change it. An empty translation gives
    // length 0, which differs from the -1 of no translation.
    if (out) *out = e->text;
    return e->len;
}

int mk_lang_game16(const uint16_t* text16, int length, const uint16_t** out) {
    if (out) *out = nullptr;
    if (!text16 || length <= 0 || !mk_lang_on()) return -1;
    uint32_t hash = 0x811C9DC5u;
    for (int i = 0; i < length; i++) {
        // Low byte first whatever the machine's own order: unit 0x0041 is hashed as 41 00. Passing
        // the hash back in gives the same value as one call over all the bytes.
        const uint8_t le[2] = {uint8_t(text16[i]), uint8_t(text16[i] >> 8)};
        hash = lang_fnv1a(le, 2, hash);
    }
    return mk_lang_key16(hash, out);
}

const char* mk_lang_face() {
    if (!mk_lang_on()) return nullptr;
    static const char* const kFaces[][2] = {  // not per player
        {"ja", "Meiryo UI"},          {"ko", "Malgun Gothic"},       {"zh-Hans", "Microsoft YaHei UI"},
        {"zh-Hant", "Microsoft JhengHei UI"}, {"th", "Leelawadee UI"}, {"hi", "Nirmala UI"},
        {"he", "Segoe UI"},           {"ar", "Segoe UI"}};
    for (const auto& f : kFaces)
        if (std::strcmp(s_code, f[0]) == 0) return f[1];
    return nullptr;
}

void mk_lang_init() {
    const int on = mk_lang_on();
    // Installed even in English, because the redirect chain also serves files that have nothing to
    // do with translation. The menu hooks below are set only when a pack is on.
    vavodo_hook_set(xbox_path_redirect, &redirect_all);
    if (!on) return;
    xbox_gfxmenu_tr = mk_trL;
    xbox_gfxmenu_face = mk_lang_face();
    xbox_gfxmenu_rtl = s_rtl;
}

const char* lang_dir() {
    mk_lang_on();
    return s_dir;
}
const char* lang_pack() {
    // Empty for English and for a refused code, since load() returns before it builds the path.
    mk_lang_on();
    return s_pack;
}
uint32_t lang_stamp() {
    mk_lang_on();
    return s_stamp;
}

uint32_t lang_fnv1a(const uint8_t* bytes, size_t n, uint32_t hash) {
    for (size_t i = 0; i < n; i++) hash = (hash ^ bytes[i]) * 0x01000193u;
    return hash;
}

bool lang_read_all(const char* path, std::vector<uint8_t>& out) {
    out.clear();
    FILE* f = plat_fopen_read(path);
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        try {
            // One byte more than the file, for the 0 that lets callers treat the bytes as a
            // string. The file's own length is therefore out.size() - 1, and an empty file
            // succeeds with a single byte.
            out.resize(size_t(size) + 1);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (ok) ok = std::fread(out.data(), 1, size_t(size), f) == size_t(size);
    std::fclose(f);
    if (!ok) {
        // The swap frees the memory as well as the contents, so a failed read leaves an empty
        // vector.
        std::vector<uint8_t>().swap(out);
        return false;
    }
    out[size_t(size)] = 0;
    return true;
}

void lang_rows_cap_for_tests(size_t rows) { s_rows_cap = rows; }

void lang_mark_every_translation() {
    // Reads the table as it is and does not start the loading, so before mk_lang_on() has run it
    // marks nothing.
    for (const lang_entry16& e : s_g)
        for (int32_t i = 0; i < e.len; i++) lang_mark(e.text[i]);
}

void lang_pack_reset_for_tests() {
    s_loaded.store(0);
    s_on = -1;
    std::snprintf(s_code, sizeof s_code, "en");
    s_dir[0] = s_pack[0] = 0;
    s_rtl = 0;
    s_stamp = 0;
    // The rows hold raw pointers with no destructor, so the strings must be freed before the
    // vectors are dropped.
    for (lang_entry& e : s_t) std::free(e.key), std::free(e.text);
    for (lang_entry16& e : s_g) std::free(e.key), std::free(e.text);
    std::vector<lang_entry>().swap(s_t);
    std::vector<lang_entry16>().swap(s_g);
    for (glyph_size& g : s_slot) g = glyph_size{};
    s_nslot = 0;
    std::vector<uint8_t>().swap(s_gbin);
    s_rows_cap = 0;
    // Thread-local, so this clears the count of the calling thread only.
    s_miss_off = 0;
    MissLog& m = lang_miss_log;
    std::lock_guard<std::mutex> hold(m.lock);
    for (size_t i = 0; i < m.n; i++) std::free(m.seen[i]);
    std::free(m.seen);
    std::free(m.file);
    // With read back at false the next miss asks for MK_LANGMISS again, so a test can change the
    // file between runs.
    m.seen = nullptr, m.file = nullptr, m.n = m.cap = 0, m.read = false;
}

void lang_reset_for_tests() {
    lang_pack_reset_for_tests();
    lang_files_reset_for_tests();
    lang_rtl_reset_for_tests();
    lang_fonts_reset_for_tests();
    lang_ultra_reset_for_tests();
}
