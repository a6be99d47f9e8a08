// The once-per-process set-up of the overlay settings: start choices from the
// environment and the full-screen resolutions of the default display.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "input/gfx_internal.h"
#include "input/input_host.h"
#include "input/text.h"
#include "runtime/env.h"

// A writable copy of k_gfx_items, so the set-up can add choices while the constant table keeps its
// original rows.
gfx_item s_items[GFX_ROWS];
std::atomic<int> s_cur[GFX_ROWS];
float s_custom_aspect;

namespace {

// s_taken picks the one thread that runs the set-up, and s_done tells the others that the tables
// are ready.
std::atomic<int> s_done, s_taken;

// The rows of s_items point into these buffers, so they must last as long as the table does.
char s_custom_name[48], s_custom_value[32];
char s_fs_names[GFX_MAX_CHOICES][32], s_fs_values[GFX_MAX_CHOICES][16];

struct mode_size {
    int w, h;
};

// The order is a ranking: when the display has more sizes than fit, earlier entries claim their
// places first.
const mode_size kPreferred[] = {
    {3840, 2160}, {2560, 1600}, {2560, 1440}, {1920, 1200}, {1920, 1080}, {1680, 1050}, {1600, 900}, {1440, 900},
    {1366, 768},  {1280, 1024}, {1280, 800},  {1280, 720},  {1024, 768},  {960, 540},   {800, 600},  {640, 480},
};

// Set and not empty.
const char* env_text(const char* name) {
    const char* v = vavodo_cgetenv(name);
    return v && v[0] ? v : nullptr;
}

// Text that matches no choice leaves the start value in place. `first` keeps lower choices from
// being matched.
void set_from_env(int row, const char* name, int first = 0) {
    const char* v = env_text(name);
    if (!v) return;
    int c = gfx_match(row, v, first);
    if (c >= 0) s_cur[row].store(c, std::memory_order_relaxed);
}

// Text that equals no stored value is judged by its first character: R or U picks the last choice,
// 6 picks choice 1, and anything else picks choice 0.
void setup_fps() {
    const char* v = env_text("MK_FPS");
    if (!v) return;
    int c = gfx_match(GFX_FPS, v);
    if (c < 0) {
        char first = v[0];
        if (first == 'R' || first == 'r' || first == 'U' || first == 'u')
            c = s_items[GFX_FPS].count - 1;
        else
            c = first == '6' ? 1 : 0;
    }
    s_cur[GFX_FPS] = c;
}

void setup_fullscreen() {
    const char* v = vavodo_cgetenv("VAVODO_FULLSCREEN");
    s_cur[GFX_FULLSCREEN] = v && v[0] == '2' ? 2 : v && v[0] == '1' ? 1 : 0;
}

void setup_fs_resolutions() {
    mode_size found[64];
    int n = 0;
    plat_display_mode m{};
    for (uint32_t i = 0; i < 4000 && g_input_host.display_mode(i, &m); i++) {
        // Keeps 32-bit modes of at least 640 by 480, up to 64 different sizes. The display may
        // list one size several times, and `seen` reduces those to one.
        if (m.bits_per_pixel != 32 || m.width < 640 || m.height < 480 || n == 64) continue;
        int w = static_cast<int>(m.width), h = static_cast<int>(m.height);
        bool seen = false;
        for (int k = 0; k < n && !seen; k++) seen = found[k].w == w && found[k].h == h;
        if (!seen) found[n++] = {w, h};
    }
    // With no usable mode the row keeps the choices of the constant table.
    if (n == 0) return;
    std::stable_sort(found, found + n, [](const mode_size& a, const mode_size& b) {
        int64_t area_a = int64_t{a.w} * a.h, area_b = int64_t{b.w} * b.h;
        return area_a != area_b ? area_a > area_b : a.w > b.w;
    });
    // One place fewer than the maximum, because choice 0 stays as the table has it and the
    // display's sizes start at choice 1.
    const int kKeep = GFX_MAX_CHOICES - 1;
    bool marked[64] = {};
    int n_marked = 1;
    // After the sort, entry 0 is the largest size, and it is kept even if it isn't a preferred
    // one.
    marked[0] = true;
    for (const mode_size& p : kPreferred)
        for (int k = 0; k < n && n_marked < kKeep; k++)
            if (!marked[k] && found[k].w == p.w && found[k].h == p.h) {
                marked[k] = true;
                n_marked++;
            }
    // Places left over go to the largest sizes not yet marked.
    for (int k = 0; k < n && n_marked < kKeep; k++)
        if (!marked[k]) {
            marked[k] = true;
            n_marked++;
        }
    // Smallest first.
    gfx_item& row = s_items[GFX_FS_RESOLUTION];
    int choice = 1;
    // `found` is sorted largest first, so it is walked backwards. With 2560x1440, 1920x1080 and
    // 1280x720, choice 1 is 1280x720, choice 3 is 2560x1440 and the count becomes 4.
    for (int k = n - 1; k >= 0; k--) {
        if (!marked[k]) continue;
        snprintf(s_fs_names[choice], sizeof s_fs_names[0], "%d x %d", found[k].w, found[k].h);
        snprintf(s_fs_values[choice], sizeof s_fs_values[0], "%dx%d", found[k].w, found[k].h);
        row.names[choice] = s_fs_names[choice];
        row.values[choice] = s_fs_values[choice];
        choice++;
    }
    row.count = choice;
}

// Each known ratio accepts about 0.01 either way, so "1.78" is taken as 16:9, choice 1. A value
// such as "2" fits none and becomes choice 5, named "Custom (2.00:1)". When the variable is unset,
// 4:3 is used.
void setup_aspect() {
    const char* v = vavodo_cgetenv("VAVODO_ASPECT");
    float a = v ? strtof(v, nullptr) : 4.0f / 3.0f;
    int c;
    if (a > 3.5455556f && a < 3.5655556f)
        c = 4;
    else if (a > 2.3233333f && a < 2.3433332f)
        c = 3;
    else if (a > 1.59f && a < 1.61f)
        c = 2;
    else if (a > 1.7677778f && a < 1.7877778f)
        c = 1;
    else if (a > 1.3233334f && a < 1.3433334f)
        c = 0;
    else {
        snprintf(s_custom_name, sizeof s_custom_name, "Custom (%.2f:1)", a);
        snprintf(s_custom_value, sizeof s_custom_value, "%.4g", a);
        gfx_item& row = s_items[GFX_ASPECT];
        row.names[5] = s_custom_name;
        row.values[5] = s_custom_value;
        row.count = 6;
        s_custom_aspect = a;
        c = 5;
    }
    s_cur[GFX_ASPECT] = c;
}

void setup_render_scale() {
    const char* v = vavodo_cgetenv("VAVODO_RENDER_SCALE");
    if (!v) return;
    float s = static_cast<float>(atof(v));
    // Lower bound of each choice from 12x down; halves round upwards.
    static const float kFrom[] = {11.5f, 10.5f, 9.5f, 8.5f, 7.5f, 6.5f, 5.5f, 4.75f, 4.25f, 3.5f, 2.5f, 1.5f};
    int c = 0;
    // The first bound reached from the top wins. "4.5" stops at 4.25 with k = 8 and gives choice
    // 4, the 4.5 scale; "2.5" gives choice 2, which is 3x. Below 1.5 the choice stays 0.
    for (int k = 0; k < 12; k++)
        if (s >= kFrom[k]) {
            c = 12 - k;
            break;
        }
    s_cur[GFX_RENDER_SCALE] = c;
}

void setup_anisotropy() {
    const char* v = vavodo_cgetenv("VAVODO_ANISO");
    int a = v ? atoi(v) : 0;
    // Values in between round down to the lower step: 6 gives choice 2, as 4 does.
    s_cur[GFX_ANISOTROPIC] = a > 15 ? 4 : a > 7 ? 3 : a > 3 ? 2 : (a == 2 || a == 3) ? 1 : 0;
}

void setup_flags() {
    const char* v = vavodo_cgetenv("VAVODO_MIPMAPS");
    s_cur[5] = v && v[0] == '0' ? 0 : 1;
    v = env_text("VAVODO_AA");
    if (v) {
        int c = gfx_match(GFX_ANTIALIASING, v);
        s_cur[GFX_ANTIALIASING] = c >= 0 ? c : (v[0] == 'F' || v[0] == 'f') ? 1 : 0;
    }
    v = vavodo_cgetenv("VAVODO_VSYNC");
    s_cur[7] = v && v[0] == '1' ? 1 : 0;
    // Presence alone switches this one on, so a value of "0" counts as on too.
    s_cur[8] = vavodo_cgetenv("VAVODO_PRESENT_STRETCH") ? 1 : 0;
    v = vavodo_cgetenv("VAVODO_HW_VP");
    s_cur[9] = v && v[0] == '0' ? 0 : 1;
}

// The tables are copied first because the steps below change them or match against them. The
// display's sizes must be added before VAVODO_FS_RES is matched, or a size found only there would
// not be recognised.
void setup() {
    for (int r = 0; r < GFX_ROWS; r++) {
        s_items[r] = k_gfx_items[r];
        s_cur[r].store(k_gfx_start[r], std::memory_order_relaxed);
    }
    s_custom_aspect = 0;
    setup_fps();
    setup_fullscreen();
    setup_fs_resolutions();
    set_from_env(GFX_FS_RESOLUTION, "VAVODO_FS_RES");
    setup_aspect();
    setup_render_scale();
    set_from_env(GFX_WINDOW_SIZE, "VAVODO_WINDOW_SIZE", 1);
    setup_anisotropy();
    setup_flags();
    for (int r = 10; r < GFX_ROWS; r++)
        if (k_gfx_env[r]) set_from_env(r, k_gfx_env[r]);
    // VAVODO_STICK_DEADZONE counts only while VAVODO_OPT_STICK_DEADZONE is unset.
    if (!vavodo_cgetenv("VAVODO_OPT_STICK_DEADZONE")) set_from_env(GFX_STICK_DEADZONE, "VAVODO_STICK_DEADZONE");
}

}  // namespace

// Must not call gfx_init: the set-up itself uses this function, and would wait for its own end.
int gfx_match(int row, const char* text, int first) {
    const gfx_item& item = s_items[row];
    for (int c = first; c < item.count; c++)
        if (text_ieq(item.values[c], text)) return c;
    return -1;
}

// Threads that lose the exchange wait until s_done is set; its release store makes the finished
// tables visible to them. Nothing called from setup, g_input_host.display_mode included, may call
// back in here on the same thread, or it would wait forever.
void gfx_init() {
    if (s_done.load(std::memory_order_acquire)) return;
    if (s_taken.exchange(1, std::memory_order_acq_rel)) {
        while (!s_done.load(std::memory_order_acquire)) std::this_thread::yield();
        return;
    }
    setup();
    s_done.store(1, std::memory_order_release);
}

void xbox_gfx_reset_for_tests() {
    s_done = 0;
    s_taken = 0;
}
