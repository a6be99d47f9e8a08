// Getters of the overlay settings and the one way to change them.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "input/gfx_internal.h"
#include "input/input_host.h"
#include "runtime/env.h"

uint32_t xbox_gfx_rev = 1;

namespace {

// Recursive because xbox_GfxSetIndex calls the handlers while holding it, and they may come back
// through xbox_GfxLock.
std::recursive_mutex s_lock;
uint32_t s_ver;
// Both handlers are installed without the lock, hence atomic. Null means none is installed.
std::atomic<void (*)(int)> s_fps_fn;
std::atomic<mk_save_handler> s_save_fn;

bool row_ok(int row) {
    return row >= 0 && row < GFX_ROWS;
}

int cur(int row) {
    return s_cur[row].load(std::memory_order_relaxed);
}

// The stored text of the current choice, or "" when the index is outside the row. The pointer
// leads into the table, so the caller must not free it.
const char* cur_value(int row) {
    int c = cur(row);
    const gfx_item& item = s_items[row];
    return c >= 0 && c < item.count ? item.values[c] : "";
}

}  // namespace

void xbox_GfxLock() {
    s_lock.lock();
}

void xbox_GfxUnlock() {
    s_lock.unlock();
}

uint32_t xbox_GfxVersion() {
    return __atomic_load_n(&s_ver, __ATOMIC_RELAXED);
}

void xbox_GfxVersionRaise() {
    __atomic_add_fetch(&s_ver, 1, __ATOMIC_RELAXED);
}

// Most rows answer with their choice index. Full screen asks the window for its actual mode,
// render scale gives the index plus one, and anisotropy gives the number in the stored text.
uint32_t xbox_GfxGet(int row) {
    gfx_init();
    if (!row_ok(row)) return 0;
    if (row == GFX_FULLSCREEN) return static_cast<uint32_t>(g_input_host.window_is_fullscreen());
    if (row == GFX_RENDER_SCALE) return static_cast<uint32_t>(cur(row) + 1);
    if (row == GFX_ANISOTROPIC) return static_cast<uint32_t>(atoi(cur_value(row)));
    return static_cast<uint32_t>(cur(row));
}

float xbox_GfxGetF(int row) {
    gfx_init();
    if (!row_ok(row)) return 0;
    return static_cast<float>(atof(cur_value(row)));
}

// The index can't stand in for the scale, because 4.5 sits between 4 and 5: choice 4 is 4.5 and
// choice 5 is 5.
float xbox_GfxScaleF() {
    gfx_init();
    static const float kScale[] = {1, 2, 3, 4, 4.5f, 5, 6, 7, 8, 9, 10, 11, 12};
    int c = cur(GFX_RENDER_SCALE);
    return c >= 0 && c <= 12 ? kScale[c] : 1.0f;
}

// The antialiasing row covers two techniques, split between this and xbox_GfxFxaa. Choice 1 is
// FXAA with one sample, choice 5 is 4 samples with FXAA, and choice 6 is 8 samples with FXAA.
int xbox_GfxMsaa() {
    gfx_init();
    static const int kSamples[] = {1, 1, 2, 4, 8, 4, 8};
    int c = cur(GFX_ANTIALIASING);
    return c >= 0 && c <= 6 ? kSamples[c] : 1;
}

int xbox_GfxFxaa() {
    gfx_init();
    int c = cur(GFX_ANTIALIASING);
    return c == 1 || c == 5 || c == 6;
}

float xbox_GfxAspect() {
    gfx_init();
    static const float kAspect[] = {4.0f / 3.0f, 16.0f / 9.0f, 1.6f, 7.0f / 3.0f, 32.0f / 9.0f};
    int c = cur(GFX_ASPECT);
    // Choice 5 exists only when the set-up met a ratio outside the table and added it.
    if (c == 5) return s_custom_aspect;
    return c >= 0 && c < 5 ? kAspect[c] : kAspect[0];
}

// 0 by 0 means no particular mode, given for choice 0 or a value that doesn't parse. "1920x1080"
// gives 1920 and 1080. Either pointer may be null.
void xbox_GfxFsMode(int* width, int* height) {
    gfx_init();
    int w = 0, h = 0;
    if (cur(GFX_FS_RESOLUTION) != 0 && sscanf(cur_value(GFX_FS_RESOLUTION), "%dx%d", &w, &h) != 2) w = h = 0;
    if (width) *width = w;
    if (height) *height = h;
}

// Searches the constant table, so it works before the set-up has run. The comparison is
// case-sensitive, unlike gfx_match.
int xbox_GfxFind(const char* key) {
    if (!key) return -1;
    for (int r = 0; r < GFX_ROWS; r++)
        if (strcmp(k_gfx_items[r].key, key) == 0) return r;
    return -1;
}

// For an unknown key the output arguments stay unwritten. Check the result before using them.
const char* const* xbox_GfxStoredValues(const char* key, int* count, int* start, const char** variable) {
    const int row = xbox_GfxFind(key);
    if (row < 0) return nullptr;
    if (count) *count = k_gfx_items[row].count;
    if (start) *start = k_gfx_start[row];
    if (variable) *variable = k_gfx_env[row];
    return k_gfx_items[row].values;
}

int xbox_GfxItemCount(int row) {
    gfx_init();
    return row_ok(row) ? s_items[row].count : 0;
}

const char* xbox_GfxItemName(int row, int choice) {
    gfx_init();
    if (!row_ok(row) || choice < 0 || choice >= s_items[row].count) return "";
    return s_items[row].names[choice];
}

const char* xbox_GfxItemLabel(int row) {
    gfx_init();
    return row_ok(row) ? s_items[row].label : "";
}

const char* xbox_GfxItemHint(int row) {
    gfx_init();
    return row_ok(row) ? s_items[row].hint : nullptr;
}

int xbox_GfxIndex(int row) {
    gfx_init();
    if (!row_ok(row)) return 0;
    if (row == GFX_FULLSCREEN) return g_input_host.window_is_fullscreen();
    return cur(row);
}

void xbox_GfxSetIndex(int row, int choice) {
    gfx_init();
    if (!row_ok(row)) return;
    std::lock_guard<std::recursive_mutex> hold(s_lock);
    gfx_set(row, choice);
}

// Installing a handler needs no set-up: the start-up installs the save
// handler before it has exported every variable the set-up reads.
void xbox_GfxSetFpsHandler(void (*handler)(int choice)) {
    s_fps_fn.store(handler);
}

void xbox_GfxSetSaveHandler(mk_save_handler handler) {
    s_save_fn.store(handler);
}

void gfx_set(int row, int choice) {
    gfx_init();
    if (!row_ok(row)) return;
    const gfx_item& item = s_items[row];
    // Stepping past either end wraps round: in a row of five, -1 becomes 4 and 5 becomes 0.
    if (choice < 0) choice = item.count - 1;
    if (choice >= item.count) choice = 0;
    // There is no early return for an unchanged choice here, since the stored index can differ
    // from the mode the window is really in.
    if (row == GFX_FULLSCREEN) {
        g_input_host.window_set_fullscreen(choice);
        s_cur[row].store(choice, std::memory_order_relaxed);
    } else {
        // Setting the current choice again calls no handler, raises no counter and saves nothing.
        if (choice == cur(row)) return;
        s_cur[row].store(choice, std::memory_order_relaxed);
        if (row == GFX_FPS) {
            if (auto fps = s_fps_fn.load()) fps(choice);
        } else if (row == GFX_WINDOW_SIZE && choice > 0) {
            // Choice 0 never gets here, so selecting it leaves the window's size alone.
            int w, h;
            if (sscanf(item.values[choice], "%dx%d", &w, &h) == 2) g_input_host.window_set_size(w, h);
        } else if (row == GFX_FS_RESOLUTION) {
            g_input_host.window_fs_mode_changed();
        }
    }
    __atomic_add_fetch(&s_ver, 1, __ATOMIC_RELAXED);
    // Raised after the new choice is stored, so a thread that sees the new revision with an
    // acquire load also sees the choice.
    __atomic_add_fetch(&xbox_gfx_rev, 1, __ATOMIC_SEQ_CST);
    if (auto save = s_save_fn.load()) save(item.key, item.values[choice]);
    mk_dbg("  [GFXMENU] %s = %s\n", item.label, item.names[choice]);
}

void xbox_gfx_reset_handlers_for_tests() {
    s_fps_fn.store(nullptr);
    s_save_fn.store(nullptr);
    xbox_gfx_rev = 1;
    s_ver = 0;
}
