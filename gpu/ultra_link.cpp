// The texture cache's link to the high-resolution pack: the option, the
// index read once, pairings (hand-written and added at run time), lookups
// with their cache, the background loader of the pictures and the watch
// over a pack build started by the game.
#include "gpu/ultra_link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gpu/sw3d.h"
#include "gpu/ultra_dds.h"
#include "gpu/ultra_pack.h"
#include "input/gfx_settings.h"
#include "platform/hostsync.h"
#include "platform/process.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/env.h"

int g_ultra_on = -1;
int g_ultra_log;
uint32_t xbox_tex_rev;
ultra_pair g_up[ULTRA_MAX_PAIRS];
int g_upn;
ultra_map_slot g_umap[ULTRA_MAP_SLOTS];

namespace {

constexpr int kMenuUltra = 25;  // the graphics menu's "ultra_textures" row
constexpr int kMaxAdds = 4096;
constexpr size_t kAddName = 120;
constexpr int kSkipMax = 64;
constexpr uint32_t kQueue = 4096;
constexpr uint64_t kBuildPollMs = 2000;

ultra_link_fakes s_fakes;
bool (*s_start_process)(const char*, const char*) = plat_process_start;

// The index: room for max(count, 8192) records, never reallocated while
// running (the loader reads names, the card level reads entries).
std::vector<ultra_record> g_ui;
// Entry i belongs to record i of g_ui. This is a plain array because the atomic state in an entry
// can be neither copied nor moved.
std::unique_ptr<ultra_entry[]> g_uf;
// Records in use; g_uicap is the room. Both the run-time pairings and a freshly built index add
// records between the two.
int g_uin;
int g_uicap;
bool g_ui_tried;
// The settings revision at which ultra_on last read the option.
uint32_t g_ultra_gfx_rev;

// Run-time pairings.
struct ultra_add {
    uint32_t key;
    char name[kAddName];
};
std::mutex g_uadd_lock;
ultra_add g_uadd[kMaxAdds];
// Additions below g_uadd_done have been applied. They stay in the list, because a full pass of
// ultra_adds replays them from the start.
int g_uaddn, g_uadd_done;
bool g_uadd_full_said;

// Skip list from VAVODO_ULTRA_SKIP.
uint32_t s_skip[kSkipMax];
int s_skip_n = -1;

// The loader.
std::mutex g_uq_lock;
int32_t g_uq[kQueue];
// Both counters run on without being reduced; only the array access takes them modulo kQueue.
// Since 4096 divides 2^32, g_uq_tail - g_uq_head stays the fill level after a counter wraps.
uint32_t g_uq_head, g_uq_tail;
hs_object* g_uq_ev;
hs_thread* g_uq_thread;
std::atomic<bool> g_uq_stop;
std::atomic<int> s_ready_n;  // entries holding loaded data not yet on the card

// Build watch: -1 before the first look, 0 idle, 1 builder running.
int s_build_state = -1;
uint64_t s_build_last;

// The mask needs ULTRA_MAP_SLOTS to be a power of two.
uint32_t first_slot(uint32_t key) { return (key * 0x39B1u) & (ULTRA_MAP_SLOTS - 1); }

std::string root() {
    const char* r = vavodo_cgetenv("VAVODO_ULTRA_ROOT");
    return r && *r ? r : ".";
}

std::string read_text(const std::string& path) {
    std::string text;
    FILE* f = plat_fopen_read(path.c_str());
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
}

// Needs g_ui filled, as names are turned into record indices here. It refills g_up from the front,
// so run-time pairings are lost and must be applied again with ultra_adds(true).
void pairs_read() {
    g_upn = ultra_parse_pairs(read_text(root() + "/textures_ultra/pairs.txt"), g_ui.data(), g_uin, g_up);
}

// The entries point at the names inside g_ui, which is why that vector must not be reallocated.
// The spare room is linked as well, so a record filled later already has its name in the entry.
void entries_for(int from, int to) {
    for (int i = from; i < to; i++) g_uf[i].name = g_ui[i].name;
}

bool load_index() {
    // Set before anything can fail, so a missing index is looked for once and not at each call of
    // ultra_on.
    g_ui_tried = true;
    const std::string path = root() + "/textures_ultra/index.bin";
    std::vector<ultra_record> records;
    const ultra_index_result r = ultra_read_index(path, &records);
    if (r == ULTRA_INDEX_MISSING) {
        mk_dbg("  [ULTRA] no texture pack index (%s)\n", path.c_str());
        return false;
    }
    if (r == ULTRA_INDEX_NOT_INDEX) {
        mk_dbg("  [ULTRA] %s: not an index\n", path.c_str());
        return false;
    }
    g_uin = static_cast<int>(records.size());
    g_uicap = g_uin > static_cast<int>(ULTRA_MIN_ROOM) ? g_uin : static_cast<int>(ULTRA_MIN_ROOM);
    records.resize(static_cast<size_t>(g_uicap));
    g_ui = std::move(records);
    g_uf.reset(new ultra_entry[static_cast<size_t>(g_uicap)]());
    entries_for(0, g_uicap);
    pairs_read();
    mk_dbg("  [ULTRA] texture pack index: %d pictures, %d pairings checked by eye\n", g_uin, g_upn);
    return true;
}

// Sets the pairing of `key`, replacing one with the same key.
void pair_set(uint32_t key, int32_t index) {
    for (int i = 0; i < g_upn; i++)
        if (g_up[i].key == key) {
            g_up[i].index = index;
            return;
        }
    // With a full table a new key is dropped, while replacing a known key above still works.
    if (g_upn < ULTRA_MAX_PAIRS) g_up[g_upn++] = {key, index};
}

// Applies the run-time pairings not yet applied (all of them when full).
void ultra_adds(bool full) {
    std::vector<uint32_t> keys;
    {
        std::lock_guard<std::mutex> hold(g_uadd_lock);
        const int from = full ? 0 : g_uadd_done;
        // The usual case: with nothing new, the cache and the texture revision stay untouched, so
        // textures are not decoded again.
        if (from >= g_uaddn && !full) return;
        for (int i = from; i < g_uaddn; i++) {
            const ultra_add& a = g_uadd[i];
            int32_t index = ultra_find_name(a.name, g_ui.data(), g_uin);
            // A name the index lacks gets a record of its own at the end, so a picture outside the
            // index can be paired: with g_uin = 500 it becomes record 500. load_one later finds
            // the file by that name.
            if (index < 0 && g_uin < g_uicap && ultra_name_safe(a.name)) {
                ultra_record& r = g_ui[static_cast<size_t>(g_uin)];
                memset(&r, 0, sizeof r);
                snprintf(r.name, sizeof r.name, "%s", a.name);
                r.shape_w = 1;  // 1 × 0: never matched by look
                index = g_uin++;
            } else if (index < 0 && !ultra_name_safe(a.name)) {
                mk_dbg("  [ULTRA] %08X: picture name \"%s\" refused\n", a.key, a.name);
                continue;
            }
            // Reached when the name is unknown and the room is used up. The addition still counts
            // as done and is tried again only by a full pass.
            if (index < 0) continue;
            pair_set(a.key, index);
            keys.push_back(a.key);
            if (g_ultra_log) mk_dbg("  [ULTRA] %08X -> %s (the title's)\n", a.key, a.name);
        }
        g_uadd_done = g_uaddn;
    }
    if (full || vavodo_cgetenv("VAVODO_ULTRA_ADDCLEAR")) {
        ultra_map_clear();
    } else {
        // Keep the cached matches, except those of the keys just paired.
        std::vector<ultra_map_slot> kept;
        for (const ultra_map_slot& s : g_umap) {
            // Misses are dropped too, so those textures are looked up afresh against the new
            // pairings.
            if (!s.used || s.result < 0) continue;
            bool paired = false;
            for (uint32_t k : keys) paired = paired || k == s.key;
            if (!paired) kept.push_back(s);
        }
        // The table is rebuilt rather than having single slots emptied: an empty slot ends a
        // probe, so a hole would hide keys stored behind it.
        ultra_map_clear();
        for (const ultra_map_slot& s : kept) ultra_map_store(s.key, s.result);
    }
    xbox_tex_rev++;
}

bool any_folder(const std::string& r) {
    static const char* const kFolders[] = {"VANT58", "VANT58/VANT58", "textures_ultra/VANT58", "Load/Textures/VANT58",
                                           "User/Load/Textures/VANT58"};
    for (const char* f : kFolders)
        if (plat_folder_exists((r + "/" + f).c_str())) return true;
    return false;
}

void build_start() {
    // Set first, so each early return below leaves the state idle and the folders are searched
    // only once.
    s_build_state = 0;
    const std::string r = root();
    if (!any_folder(r) || plat_file_exists((r + "/textures_ultra/built.txt").c_str())) return;
    const char* builder = vavodo_cgetenv("VAVODO_ULTRA_BUILDER");
    if (!builder || !*builder) return;
    mk_dbg("  [ULTRA] the VANT58 pack is not made ready yet: %s\n", builder);
    // Only a builder that really started is polled; otherwise the state stays idle.
    if (s_start_process(builder, r.c_str())) {
        s_build_state = 1;
        s_build_last = mk_tick_ms();
    }
}

void build_poll() {
    const uint64_t now = mk_tick_ms();
    // Limits the file system checks to one in two seconds, as ultra_on calls this each time while
    // the builder runs.
    if (now - s_build_last < kBuildPollMs) return;
    s_build_last = now;
    const std::string r = root();
    if (!plat_file_exists((r + "/textures_ultra/built.txt").c_str())) return;
    s_build_state = 0;
    std::vector<ultra_record> fresh;
    // The new index is taken only if it fits the room and begins with the records already in use,
    // name for name. Pairings, queued requests and entries hold plain indices, which would
    // otherwise point at other pictures. With A, B in use, A, B, C is taken and A, C, B is not.
    // Records added by run-time pairings count as in use.
    bool taken = ultra_read_index(r + "/textures_ultra/index.bin", &fresh) == ULTRA_INDEX_OK &&
                 static_cast<int>(fresh.size()) <= g_uicap && static_cast<int>(fresh.size()) >= g_uin;
    for (int i = 0; taken && i < g_uin; i++) taken = strcmp(fresh[static_cast<size_t>(i)].name, g_ui[i].name) == 0;
    if (!taken) {
        mk_dbg("  [ULTRA] the texture pack is ready: it is used from the next start\n");
        return;
    }
    const int was = g_uin;
    // Only records past the old count are written, since the loader thread may be reading the name
    // of an earlier one.
    for (size_t i = static_cast<size_t>(was); i < fresh.size(); i++) g_ui[i] = fresh[i];
    g_uin = static_cast<int>(fresh.size());
    pairs_read();
    // pairs_read has just replaced the table, so the run-time pairings go on top again and win
    // over pairs.txt for the same key.
    ultra_adds(true);
    ultra_map_clear();
    xbox_tex_rev++;
    mk_dbg("  [ULTRA] the texture pack is ready: %d pictures, %d pairings checked by eye\n", g_uin, g_upn);
}

// The software renderer took over: nothing would ever upload (and free) a
// loaded picture, so the loaded ones go now.
void free_for_software() {
    // Cheap way out for the usual case, as ultra_on comes here at each call in software mode.
    if (s_ready_n.load(std::memory_order_acquire) == 0 || !g_uf) return;
    for (int i = 0; i < g_uicap; i++) {
        int32_t ready = 2;
        // Only an entry that is loaded moves from 2 to 0 and is freed. One still queued or loading
        // is left to the loader and is caught by a later call, once its state is 2.
        if (g_uf[i].state.compare_exchange_strong(ready, 0, std::memory_order_acq_rel)) ultra_release_data(&g_uf[i]);
    }
}

// Runs on the loader thread for an entry in state 1 and ends it in 2 or -1. As ultra_request
// accepts only state 0, a picture that failed is not tried again.
void load_one(int32_t index) {
    ultra_entry& e = g_uf[index];
    const std::string r = root();
    const char* name = g_ui[static_cast<size_t>(index)].name;
    const char* slash = strrchr(name, '/');
    // A copy in the bleed folder comes first, found by file name alone: "VANT58/a/b.dds" is looked
    // for as "textures_ultra/bleed/b.dds", then under its own path.
    std::string path = r + "/textures_ultra/bleed/" + (slash ? slash + 1 : name);
    if (!plat_file_exists(path.c_str())) path = r + "/" + name;
    if (!plat_file_exists(path.c_str())) {
        mk_dbg("  [ULTRA] cannot open %s\n", name);
        e.state.exchange(-1, std::memory_order_acq_rel);
        return;
    }
    ultra_dds_info info{};
    uint8_t* data = nullptr;
    if (const char* why = ultra_dds_read(path.c_str(), &info, &data)) {
        mk_dbg("  [ULTRA] %s: %s\n", path.c_str(), why);
        e.state.exchange(-1, std::memory_order_acq_rel);
        return;
    }
    e.data = data;
    e.size = info.bytes;
    e.width = info.width;
    e.height = info.height;
    e.levels = info.levels;
    // Counted before the state is published. Otherwise another thread could see 2, release the
    // data and subtract before this addition.
    s_ready_n.fetch_add(1, std::memory_order_relaxed);
    // Publishes the fields written above: a thread that reads 2 with acquire order sees them
    // complete. Moving this line up would expose a half-filled entry.
    e.state.exchange(2, std::memory_order_acq_rel);
}

void ultra_thread(void*) {
    while (!g_uq_stop.load(std::memory_order_acquire)) {
        int32_t index = -1;
        {
            std::lock_guard<std::mutex> hold(g_uq_lock);
            if (g_uq_head != g_uq_tail) index = g_uq[g_uq_head++ % kQueue];
        }
        if (index < 0) {
            // The wait is limited, so the stop flag and the queue are looked at again even without
            // a signal.
            hs_wait(g_uq_ev, 200, false);
            continue;
        }
        // Called with the queue lock released, so a slow file read does not hold up ultra_request.
        load_one(index);
    }
}

// Reads hexadecimal keys with any separator: a character that starts no number is stepped over.
// "1A2B,30" gives 0x1A2B and 0x30. Keys past the 64th are ignored.
void skip_parse() {
    s_skip_n = 0;
    const char* p = vavodo_cgetenv("VAVODO_ULTRA_SKIP");
    while (p && *p && s_skip_n < kSkipMax) {
        char* end = nullptr;
        const unsigned long v = strtoul(p, &end, 16);
        if (end != p) {
            s_skip[s_skip_n++] = static_cast<uint32_t>(v);
            p = end;
        } else {
            p++;
        }
    }
}

}  // namespace

int ultra_on() {
    if (s_fakes.on) return s_fakes.on();
    // The option is read again only when the settings revision has moved, or at the first look.
    if (xbox_gfx_rev != g_ultra_gfx_rev || g_ultra_on < 0) {
        g_ultra_gfx_rev = xbox_gfx_rev;
        const int on = xbox_GfxGet(kMenuUltra) == 1;
        // A switch while running makes textures be decoded and keyed again; the first look has
        // nothing to undo.
        if (g_ultra_on >= 0 && on != g_ultra_on) xbox_tex_rev++;
        if (on != g_ultra_on) mk_dbg("  [ULTRA] Ultra textures %s\n", on ? "on" : "off");
        if (g_ultra_on < 0) g_ultra_log = vavodo_cgetenv("VAVODO_ULTRA_LOG") != nullptr;
        g_ultra_on = on;
    }
    if (!g_ultra_on) return 0;
    if (!g_ui_tried && !load_index()) return 0;
    if (g_uin <= 0) return 0;
    if (!ultra_pairing_allowed()) free_for_software();
    // Comes after load_index, because names can be resolved only against loaded records. The
    // builder is looked at last, since taking its index needs the room set up there.
    ultra_adds(false);
    if (s_build_state < 0) build_start();
    if (s_build_state == 1) build_poll();
    return 1;
}

int ultra_pairing_allowed() {
    return (s_fakes.gpu_on ? s_fakes.gpu_on() : gpu_on()) == 1;
}

bool ultra_map_find(uint32_t key, int32_t* result) {
    uint32_t slot = first_slot(key);
    for (uint32_t n = 0; n < ULTRA_MAP_SLOTS; n++, slot = (slot + 1) & (ULTRA_MAP_SLOTS - 1)) {
        const ultra_map_slot& s = g_umap[slot];
        // Slots are not emptied one by one, so a free slot proves that the key was not stored
        // further along.
        if (!s.used) return false;
        if (s.key == key) {
            *result = s.result;
            return true;
        }
    }
    return false;
}

// Takes the first free slot or the one already holding the key. If the first pass finds neither,
// the table is emptied and the second pass succeeds at its first slot.
void ultra_map_store(uint32_t key, int32_t result) {
    for (int pass = 0; pass < 2; pass++) {
        uint32_t slot = first_slot(key);
        for (uint32_t n = 0; n < ULTRA_MAP_SLOTS; n++, slot = (slot + 1) & (ULTRA_MAP_SLOTS - 1)) {
            ultra_map_slot& s = g_umap[slot];
            if (!s.used || s.key == key) {
                s = {key, result, 1};
                return;
            }
        }
        // Full: start again empty rather than probe for ever.
        ultra_map_clear();
    }
}

void ultra_map_clear() {
    std::memset(g_umap, 0, sizeof g_umap);
}

int32_t ultra_known(uint32_t key) {
    int32_t r;
    // A cached -1 does not end the search, as the pairings may still name a picture.
    if (ultra_map_find(key, &r) && r >= 0) return r;
    for (int i = 0; i < g_upn && i < ULTRA_MAX_PAIRS; i++)
        if (g_up[i].key == key) return g_up[i].index;
    return -1;
}

// Decides in a fixed order: cache, skip list, pairings, then matching by look. The outcome is
// cached even when it is -1, so an unmatched texture is not compared with the whole index again.
int32_t ultra_lookup(uint32_t key, const uint32_t* texels, uint32_t width, uint32_t height) {
    if (s_fakes.lookup) return s_fakes.lookup(key, texels, width, height);
    int32_t r;
    if (ultra_map_find(key, &r)) return r;
    if (s_skip_n < 0) skip_parse();
    r = -1;
    bool decided = false;
    // A skipped key is decided with r still -1, so neither a pairing nor a match by look can
    // replace it.
    for (int i = 0; i < s_skip_n && !decided; i++) decided = s_skip[i] == key;
    for (int i = 0; i < g_upn && i < ULTRA_MAX_PAIRS && !decided; i++)
        if (g_up[i].key == key) {
            r = g_up[i].index;
            decided = true;
        }
    float sig[ULTRA_SIG_CELLS * 4];
    bool have_sig = false;
    // Very small textures say too little to be matched by look: 8 × 8 is tried, 4 × 8 with its 32
    // texels is not.
    if (!decided && texels && width > 3 && height > 3 && uint64_t{width} * height >= 64) {
        ultra_sig(texels, width, height, sig);
        have_sig = true;
        r = ultra_match(sig, width, height, g_ui.data(), g_uin);
    }
    if (r >= 0 && r < g_uin && texels) {
        const char* name = g_ui[static_cast<size_t>(r)].name;
        // Pictures from the pack must agree in transparency, even when paired by hand. Those under
        // these two folders are exempt; 15 and 11 are the lengths of the prefixes.
        if (strncmp(name, "textures_ultra/", 15) != 0 && strncmp(name, "lang_cache/", 11) != 0) {
            // A result from the pairings skipped the matching, so its signature does not exist
            // yet.
            if (!have_sig) ultra_sig(texels, width, height, sig);
            if (!ultra_alpha_agrees(sig, g_ui[static_cast<size_t>(r)].sig)) {
                if (g_ultra_log)
                    mk_dbg("  [ULTRA] %08X: %s kept out (its transparency is not the texture's)\n", key, name);
                r = -1;
            }
        }
    }
    ultra_map_store(key, r);
    if (g_ultra_log)
        mk_dbg("  [ULTRA] %08X %ux%u -> %s\n", key, width, height,
               r >= 0 && r < g_uin ? g_ui[static_cast<size_t>(r)].name : "(none)");
    return r;
}

void ultra_request(int32_t index) {
    if (s_fakes.request) {
        s_fakes.request(index);
        return;
    }
    if (!g_uf || index < 0 || index >= g_uin || !ultra_pairing_allowed()) return;
    // Anything but 0 is already queued, loaded, on the card or refused, so callers may repeat a
    // request freely.
    if (g_uf[index].state.load(std::memory_order_acquire) != 0) return;
    if (!g_uq_thread) {
        g_uq_stop = false;
        g_uq_ev = hs_event_create(false, false);
        g_uq_thread = hs_thread_create(ultra_thread, nullptr, 0);
    }
    {
        std::lock_guard<std::mutex> hold(g_uq_lock);
        // With a full queue the state stays 0, so a later request can try again.
        if (g_uq_tail - g_uq_head >= kQueue) return;
        g_uq[g_uq_tail++ % kQueue] = index;
        // Set under the lock the loader needs to take the index out. After the unlock the loader
        // could already have stored 2, and this 1 would overwrite it.
        g_uf[index].state.store(1, std::memory_order_release);
    }
    hs_event_set(g_uq_ev);
}

ultra_entry* ultra_entry_at(int32_t index) {
    if (s_fakes.entry) return s_fakes.entry(index);
    return g_uf && index >= 0 && index < g_uicap ? &g_uf[index] : nullptr;
}

void ultra_release_data(ultra_entry* entry) {
    if (s_fakes.release_data) {
        s_fakes.release_data(entry);
        return;
    }
    if (!entry) return;
    // Only entries of g_uf hold blocks from the loader, so only those are freed and counted down.
    // An entry from elsewhere just has its fields cleared.
    if (entry->data && g_uf && entry >= &g_uf[0] && entry < &g_uf[0] + g_uicap) {
        delete[] entry->data;
        s_ready_n.fetch_sub(1, std::memory_order_relaxed);
    }
    entry->data = nullptr;
    entry->size = 0;
}

// Only notes the pairing; the next ultra_on that reaches ultra_adds applies it. The same key with
// another name is a new addition, and the later one wins because pair_set replaces.
void xbox_UltraAddPair(uint32_t key, const char* name) {
    // A name that is too long is dropped, not cut, as the shortened one could mean another
    // picture.
    if (!name || strnlen(name, kAddName) >= kAddName) return;
    std::lock_guard<std::mutex> hold(g_uadd_lock);
    for (int i = 0; i < g_uaddn; i++)
        if (g_uadd[i].key == key && strcmp(g_uadd[i].name, name) == 0) return;
    if (g_uaddn >= kMaxAdds) {
        if (!g_uadd_full_said) mk_dbg("  [ULTRA] too many of the title's pictures paired (%d)\n", kMaxAdds);
        g_uadd_full_said = true;
        return;
    }
    g_uadd[g_uaddn].key = key;
    snprintf(g_uadd[g_uaddn].name, kAddName, "%s", name);
    g_uaddn++;
}

void ultra_link_set_fakes_for_tests(const ultra_link_fakes& fakes) {
    s_fakes = fakes;
}

void ultra_set_process_start_for_tests(bool (*start)(const char* command_line, const char* folder)) {
    s_start_process = start ? start : plat_process_start;
}

void ultra_link_reset_for_tests() {
    // The loader must have ended before anything below is freed, since it reads g_ui and g_uf
    // without a lock. The event wakes it so that it sees the stop flag.
    if (g_uq_thread) {
        g_uq_stop = true;
        hs_event_set(g_uq_ev);
        hs_thread_join(g_uq_thread, HS_INFINITE);
        hs_thread_release(g_uq_thread);
        hs_close(g_uq_ev);
        g_uq_thread = nullptr;
        g_uq_ev = nullptr;
    }
    g_uq_head = g_uq_tail = 0;
    // Frees pictures that were loaded but not released; released entries hold null, which delete[]
    // accepts.
    if (g_uf)
        for (int i = 0; i < g_uicap; i++) delete[] g_uf[i].data;
    g_uf.reset();
    g_ui.clear();
    g_uin = g_uicap = 0;
    g_ui_tried = false;
    g_ultra_gfx_rev = 0;
    s_ready_n = 0;
    {
        std::lock_guard<std::mutex> hold(g_uadd_lock);
        g_uaddn = g_uadd_done = 0;
        g_uadd_full_said = false;
    }
    s_skip_n = -1;
    s_build_state = -1;
    s_build_last = 0;
    s_start_process = plat_process_start;
    s_fakes = {};
    g_ultra_on = -1;
    g_ultra_log = 0;
    xbox_tex_rev = 0;
    g_upn = 0;
    ultra_map_clear();
}
