// Notices, banner, panel and frame counter.
#include "window/notices.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "input/gfx_internal.h"
#include "input/gfx_settings.h"
#include "runtime/clock.h"
#include "window/overlay_canvas.h"

namespace {

// Draws the small overlay pictures (queued notices, a banner, a text panel and a frame counter),
// each into a slot of its own. The setters copy their text under the overlay lock and raise a
// version. The render functions redraw a slot when its drawn state is out of date, then hand out
// its pixels, a version and a screen position. They return 0 when there is nothing to show or no
// setter has run the set-up yet. The pixels stay in the slot, so a pointer handed out holds only
// until that slot is resized or reset.
constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r << 16 | g << 8 | b;
}
constexpr uint32_t kGold = rgb(214, 182, 96), kInside = rgb(16, 13, 9), kText = rgb(226, 214, 186),
                   kDetail = rgb(170, 160, 138);
constexpr uint32_t kPanelBack = rgb(12, 10, 8), kPanelRule = rgb(170, 130, 60), kPanelHead = rgb(240, 200, 110),
                   kPanelText = rgb(225, 220, 205);
constexpr uint32_t kFpsBack = rgb(10, 9, 7), kFpsDigits = rgb(150, 230, 120);
// The settings row asked for the counter; index 0 there turns it off.
constexpr int kFpsRow = 44;

enum { SLOT_NOTICE, SLOT_BANNER, SLOT_FPS, SLOT_PANEL };

// One picture with its fonts. Sizes are 0 while px is empty, and font_px 0 means no fonts have
// been chosen yet.
struct overlay_slot {
    std::vector<uint32_t> px;
    int width = 0, height = 0;
    int font_px = 0;
    overlay_font normal, bold;
};
overlay_slot s_slots[4];

struct toast_entry {
    char title[96], text[160], detail[320];
};
// A ring: s_tq_head is the oldest entry and the one on screen, and s_tq_n entries follow from
// there.
toast_entry s_toastq[8];
int s_tq_head;
// Atomic so the renderer can see an empty queue without the lock; changes are made under it.
std::atomic<int> s_tq_n;
// 0 means the note at the head has not been rendered yet, so its time has not begun.
uint32_t s_toast_t0;
// The drawn version differs from the wanted one at the start, which forces a first drawing.
int s_toast_ver, s_toast_drawn = -1;

char s_ban_t[96], s_ban_l[160];
std::atomic<int> s_ban_shown;
int s_ban_ver, s_ban_drawn = -1;

char s_pan_t[2048];
std::atomic<int> s_pan_shown;
int s_pan_ver, s_pan_drawn = -1;

bool s_fps_started;
uint32_t s_fps_start;
// Rate -1 is "not measured yet". The drawn rate starts at -2 so that even the -1 text gets drawn.
int s_fps_frames, s_fps_rate = -1, s_fps_drawn_rate = -2, s_fps_ver;

std::atomic<int> s_setup;  // the setters ran the settings set-up

// Releases the lock on each early return as well.
struct overlay_lock {
    overlay_lock() { xbox_GfxLock(); }
    ~overlay_lock() { xbox_GfxUnlock(); }
};

void setup() {
    gfx_init();
    // Set after gfx_init and with release order, so a renderer that reads 1 also sees what
    // gfx_init did.
    s_setup.store(1, std::memory_order_release);
}

bool set_up() {
    return s_setup.load(std::memory_order_acquire) != 0;
}

uint32_t tick() {
    // Cut to 32 bits; unsigned differences stay right across the wrap, as 0x10 - 0xFFFFFFF0 =
    // 0x20.
    return static_cast<uint32_t>(mk_tick_ms());
}

void copy_cut(char* out, size_t size, const char* text) {
    snprintf(out, size, "%s", text ? text : "");
}

// Falls back to the given text when there is no hook, nothing to translate or no answer.
const char* translated(const char* text) {
    if (!text || !*text || !xbox_gfxmenu_tr) return text;
    const char* out = xbox_gfxmenu_tr(text);
    return out ? out : text;
}

overlay_target target_of(overlay_slot& slot) {
    return {slot.px.empty() ? nullptr : slot.px.data(), slot.width, slot.height};
}

// Makes the slot's picture and fonts, and makes it the drawing target;
// `saved` gets the target to put back.
bool toast_begin(overlay_slot& slot, int width, int height, int font_px, overlay_target* saved) {
    // Happens on a tiny screen: the callers subtract 16 from its size.
    if (width <= 0 || height <= 0) return false;
    if (slot.px.empty() || slot.width != width || slot.height != height) {
        // Emptied before the new allocation, so if that fails the slot counts as having no picture
        // and give returns 0.
        slot.px.clear();
        slot.width = slot.height = 0;
        try {
            slot.px.assign(static_cast<size_t>(width) * height, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        slot.width = width;
        slot.height = height;
    }
    // An unchanged size keeps the old pixels, so each caller first fills the whole picture. The
    // fonts are remade only for a new size; bold is a fifth larger, 20 giving 24.
    if (slot.font_px != font_px) {
        slot.font_px = font_px;
        slot.normal = {font_px, 400, overlay_face()};
        slot.bold = {font_px * 12 / 10, 700, overlay_face()};
    }
    *saved = g_overlay_target;
    // The target is shared by the overlay drawing, so the lock must be held until toast_end puts
    // the old one back.
    g_overlay_target = target_of(slot);
    return true;
}

void toast_end(overlay_slot& slot, uint8_t alpha, const overlay_target& saved) {
    overlay_target target = target_of(slot);
    // Flushed before the alpha is set, so that text still held by the canvas is in the picture by
    // then.
    overlay_canvas_get()->flush(target);
    overlay_set_alpha(target, alpha);
    g_overlay_target = saved;
}

int wrap_width(int width, int f) {
    // Characters that fit a detail line, taking one as half of f wide, inside a margin of f on
    // both sides and with two to spare: width 648 and f 27 give 1188 / 27 - 2 = 42.
    return (2 * width - 4 * f) / f - 2;
}

// A framed note: title, text and up to three detail lines. The texts were
// translated when they were stored.
bool note_draw3(int index, int width, int height, int f, const char* title, const char* text,
                const char* detail) {
    overlay_slot& slot = s_slots[index];
    overlay_target saved;
    if (!toast_begin(slot, width, height, f, &saved)) return false;
    int b = f < 12 ? 2 : f / 6;
    overlay_fill(0, 0, width, height, kGold);
    overlay_fill(b, b, width - b, height - b, kInside);
    int g = width - 2 * f;
    txt(title, f, f / 3, g, 2 * f, TXT_ELLIPSIS, kGold, slot.bold, false);
    txt(text, f, 2 * f, g, 3 * f / 2, TXT_ELLIPSIS, kText, slot.normal, false);
    if (detail && *detail) {
        char lines[3][128];
        int n = wrap3(detail, wrap_width(width, f), lines);
        // Lines start at 3.5 f and follow every 1.25 f; for f 20 that is 70, 95 and 120.
        // Multiplying before dividing keeps the fractions.
        for (int k = 0; k < n; k++)
            txt(lines[k], f, 7 * f / 2 + 5 * f * k / 4, g, 5 * f / 4, TXT_ELLIPSIS, kDetail, slot.normal, false);
    }
    toast_end(slot, 240, saved);
    return true;
}

int give(const overlay_slot& slot, int version, int x, int y, const uint32_t** pixels, int* width, int* height,
         int* out_version, int* out_x, int* out_y) {
    if (slot.px.empty()) return 0;  // nothing to hand the presenter
    *pixels = slot.px.data();
    *width = slot.width;
    *height = slot.height;
    *out_version = version;
    *out_x = x;
    *out_y = y;
    return 1;
}

}  // namespace

// Breaks text into at most three lines and returns their number; what does not fit the third is
// dropped. Width 5 and "ab cd efgh" give "ab cd" and "efgh".
int wrap3(const char* text, int width, char lines[3][128]) {
    int n = 0;
    if (!text || width < 1) return 0;
    const char* p = text;
    while (n < 3) {
        while (*p == ' ') p++;
        if (!*p) break;
        size_t left = strlen(p);
        if (left <= static_cast<size_t>(width)) {
            copy_cut(lines[n++], 128, p);
            break;
        }
        int cut = width;
        // Looks for the last space, starting at p[width] so that a word ending exactly at the
        // width stays whole. That index is valid because more than width characters are left.
        // Without a space the word is cut at the width.
        for (int i = width; i >= 1; i--)
            if (p[i] == ' ') {
                cut = i;
                break;
            }
        // Leaves room for the ending zero in 128 bytes. p moves on by the same amount, so the rest
        // goes to the next line.
        int take = std::min(cut, 127);
        memcpy(lines[n], p, static_cast<size_t>(take));
        lines[n++][take] = 0;
        p += take;
    }
    return n;
}

void xbox_ToastShow3(const char* title, const char* text, const char* detail) {
    setup();
    overlay_lock hold;
    // Each answer is copied at once: a hook may reuse one buffer for all.
    toast_entry fresh;
    copy_cut(fresh.title, sizeof fresh.title, translated(title));
    copy_cut(fresh.text, sizeof fresh.text, translated(text));
    copy_cut(fresh.detail, sizeof fresh.detail, translated(detail));
    int n = s_tq_n.load();
    // A full queue drops the new note and keeps the waiting ones.
    if (n >= 8) return;
    // With head 6 and 3 notes waiting, the new one goes to slot 9 % 8 = 1.
    s_toastq[(s_tq_head + n) % 8] = fresh;
    s_tq_n.store(n + 1);
    // Only a note that becomes the head at once needs this; for the others the renderer does it
    // when their turn comes.
    if (n == 0) {
        s_toast_t0 = 0;
        s_toast_ver++;
    }
}

void xbox_ToastShow(const char* title, const char* text) {
    xbox_ToastShow3(title, text, nullptr);
}

int xbox_ToastRender(int sw, int sh, const uint32_t** pixels, int* width, int* height, int* version, int* x,
                     int* y) {
    uint32_t now = tick();
    if (!set_up() || s_tq_n.load() == 0) return 0;
    overlay_lock hold;
    // Asked again under the lock, since the queue may have changed after the first look.
    if (s_tq_n.load() == 0) return 0;
    // A clock of exactly 0 is stored as 1, because 0 means "not started".
    if (!s_toast_t0) s_toast_t0 = now ? now : 1;
    uint32_t life = s_toastq[s_tq_head].detail[0] ? 7000 : 5000;
    // One note leaves per call, and the next gets its full time from now, however long the
    // renderer was not called.
    if (now - s_toast_t0 > life) {
        s_toast_ver++;
        s_tq_head = (s_tq_head + 1) % 8;
        int left = s_tq_n.load() - 1;
        s_tq_n.store(left);
        if (!left) {
            s_toast_t0 = 0;
            return 0;
        }
        s_toast_t0 = now ? now : 1;
    }
    const toast_entry& e = s_toastq[s_tq_head];
    // A screen 1080 high gives f 27, hence a note 648 wide and 108 high; three detail lines add 27
    // * 3 * 5 / 4 = 101.
    int f = std::max(sh / 40, 12);
    int w = std::min(24 * f, sw - 16);
    int h = 4 * f;
    if (e.detail[0]) {
        char lines[3][128];
        h += f * wrap3(e.detail, wrap_width(w, f), lines) * 5 / 4;
    }
    // The version is noted only after a successful drawing, so a failed one is tried again on the
    // next call.
    if (s_toast_drawn != s_toast_ver && note_draw3(SLOT_NOTICE, w, h, f, e.title, e.text, e.detail))
        s_toast_drawn = s_toast_ver;
    // Placed by the slot's own size: after a screen change the old picture stays until the next
    // note is drawn.
    const overlay_slot& slot = s_slots[SLOT_NOTICE];
    return give(slot, s_toast_drawn, sw - f - slot.width, sh - 3 * f - slot.height, pixels, width, height, version,
                x, y);
}

void xbox_BannerSet(const char* title, const char* text) {
    setup();
    overlay_lock hold;
    char t[96], l[160];
    copy_cut(t, sizeof t, translated(title));
    copy_cut(l, sizeof l, translated(text));
    // Setting the same text again costs no redraw. The translated texts are compared, so a change
    // of language does count.
    if (strcmp(t, s_ban_t) == 0 && strcmp(l, s_ban_l) == 0) return;
    memcpy(s_ban_t, t, sizeof t);
    memcpy(s_ban_l, l, sizeof l);
    // The title alone decides: an empty one hides the banner, whatever the text.
    s_ban_shown.store(s_ban_t[0] != 0);
    s_ban_ver++;
}

int xbox_BannerRender(int sw, int sh, const uint32_t** pixels, int* width, int* height, int* version, int* x,
                      int* y) {
    if (!set_up() || !s_ban_shown.load()) return 0;
    overlay_lock hold;
    if (!s_ban_t[0]) return 0;
    int f = std::max(sh / 34, 13);
    if (s_ban_drawn != s_ban_ver &&
        note_draw3(SLOT_BANNER, std::min(26 * f, sw - 16), 4 * f, f, s_ban_t, s_ban_l, nullptr))
        s_ban_drawn = s_ban_ver;
    const overlay_slot& slot = s_slots[SLOT_BANNER];
    return give(slot, s_ban_drawn, (sw - slot.width) / 2, 2 * f, pixels, width, height, version, x, y);
}

void xbox_PanelSet(const char* text) {
    // The versus scoreboard may be the first thing shown in a run.
    setup();
    overlay_lock hold;
    char t[sizeof s_pan_t];
    // Unlike notices and banner, the panel's text is shown as given, without translation.
    copy_cut(t, sizeof t, text);
    if (strcmp(t, s_pan_t) == 0) return;
    memcpy(s_pan_t, t, sizeof t);
    s_pan_shown.store(s_pan_t[0] != 0);
    s_pan_ver++;
}

namespace {

// Draws one line: a leading '#' makes it a heading, and '|' splits it into table cells. Without a
// bar the line is centred across the panel.
void panel_line(const overlay_slot& slot, const char* line, int width, int f, int y, int l) {
    bool heading = line[0] == '#';
    if (heading) line++;
    uint32_t colour = heading ? kPanelHead : kPanelText;
    const overlay_font& font = heading ? slot.bold : slot.normal;
    if (!strchr(line, '|')) {
        txt(line, f, y, width - 2 * f, l, TXT_CENTER | TXT_ELLIPSIS, colour, font);
        return;
    }
    std::vector<std::string> cells;
    for (const char* p = line;;) {
        const char* bar = strchr(p, '|');
        // Empty cells are kept, so "a||b" gives three and the columns stay in line.
        cells.emplace_back(p, bar ? static_cast<size_t>(bar - p) : strlen(p));
        if (!bar) break;
        p = bar + 1;
    }
    int n = static_cast<int>(cells.size());
    txt(cells[0].c_str(), f, y, 9 * f, l, TXT_ELLIPSIS, colour, font);
    // The line has a bar, so n is at least 2 and the divisor is not 0. Width 1020, f 30 and four
    // cells give (1020 - 330) / 3 = 230 each, from 300 to 990, which leaves a margin of f.
    int cell_w = (width - 11 * f) / (n - 1);
    for (int i = 1; i < n; i++)
        txt(cells[i].c_str(), 10 * f + (i - 1) * cell_w, y, cell_w, l, TXT_CENTER | TXT_ELLIPSIS, colour, font);
}

}  // namespace

int xbox_PanelRender(int sw, int sh, const uint32_t** pixels, int* width, int* height, int* version, int* x,
                     int* y) {
    if (!set_up() || !s_pan_shown.load()) return 0;
    overlay_lock hold;
    if (!s_pan_t[0]) return 0;
    int lines = 1 + static_cast<int>(std::count(s_pan_t, s_pan_t + strlen(s_pan_t), '\n'));
    int f = std::max(sh / 36, 12);
    int l = f + f / 2;
    // For a screen 1080 high f is 30 and l is 45, so ten lines take 60 + 450 = 510.
    int h = std::min(2 * f + lines * l, sh - 16);
    int w = std::min(34 * f, sw - 16);
    overlay_slot& slot = s_slots[SLOT_PANEL];
    // The size is compared too, so the panel follows a change of the screen, unlike notice and
    // banner.
    if (s_pan_drawn != s_pan_ver || slot.width != w || slot.height != h || slot.px.empty()) {
        overlay_target saved;
        if (toast_begin(slot, w, h, f, &saved)) {
            overlay_fill(0, 0, w, h, kPanelBack);
            overlay_fill(0, 0, w, 2, kPanelRule);
            overlay_fill(0, h - 2, w, h, kPanelRule);
            int k = 0;
            // A line longer than 255 characters goes on as the next line.
            for (const char* p = s_pan_t;; k++) {
                size_t len = strcspn(p, "\n");
                size_t take = std::min<size_t>(len, 255);
                std::string line(p, take);
                panel_line(slot, line.c_str(), w, f, f + k * l, l);
                p += take;
                // Still inside a long line: 300 characters make one line of 255 and one of 45.
                if (take < len) continue;
                if (!*p) break;
                p++;  // past the '\n'
            }
            toast_end(slot, 224, saved);
            s_pan_drawn = s_pan_ver;
        }
    }
    // The offset keeps the panel's versions far from those of the other pictures, which count up
    // from small numbers.
    return give(slot, s_pan_drawn + 0x40000000, (sw - slot.width) / 2, (sh - slot.height) / 2, pixels, width,
                height, version, x, y);
}

int xbox_FpsRender(int, int sh, const uint32_t** pixels, int* width, int* height, int* version, int* x, int* y) {
    uint32_t now = tick();
    if (!set_up() || xbox_GfxIndex(kFpsRow) == 0) {
        // Switching the counter off forgets the measurement, so it starts again with "-- FPS".
        s_fps_started = false;
        s_fps_frames = 0;
        s_fps_rate = -1;
        return 0;
    }
    s_fps_frames++;
    if (!s_fps_started) {
        s_fps_started = true;
        s_fps_start = now;
    } else if (uint32_t elapsed = now - s_fps_start; elapsed >= 500) {
        // Half the divisor is added to round to the nearest: 31 frames in 512 ms are 60.5 a second
        // and give 61. The product is 64 bits wide so it cannot overflow.
        s_fps_rate = static_cast<int>((uint64_t{static_cast<uint32_t>(s_fps_frames)} * 1000 + elapsed / 2) / elapsed);
        s_fps_frames = 0;
        s_fps_start = now;
    }
    // The counters above are used outside the lock, so the calls have to come from one thread.
    overlay_lock hold;
    int f = std::max(sh / 45, 12);
    int w = 6 * f, h = f + f / 2 + f / 3;
    overlay_slot& slot = s_slots[SLOT_FPS];
    // A steady rate needs no redraw, and a new rate comes at most every 500 ms.
    if (s_fps_rate != s_fps_drawn_rate || slot.width != w || slot.height != h || slot.px.empty()) {
        overlay_target saved;
        if (toast_begin(slot, w, h, f, &saved)) {
            char text[32];
            if (s_fps_rate < 0)
                snprintf(text, sizeof text, "-- FPS");
            else
                snprintf(text, sizeof text, "%d FPS", s_fps_rate);
            overlay_fill(0, 0, w, h, kFpsBack);
            txt(text, f / 3, f / 6, w - f / 3, h - f / 6, TXT_ELLIPSIS, kFpsDigits, slot.bold);
            toast_end(slot, 200, saved);
            s_fps_drawn_rate = s_fps_rate;
            // Raised only after a successful drawing, so the number handed out describes the
            // picture in the slot.
            s_fps_ver++;
        }
    }
    return give(slot, s_fps_ver, f / 2, f / 2, pixels, width, height, version, x, y);
}

void notices_reset_for_tests() {
    overlay_lock hold;
    s_setup.store(0, std::memory_order_release);
    s_tq_head = 0;
    s_tq_n = 0;
    s_toast_t0 = 0;
    s_toast_ver = 0;
    s_toast_drawn = -1;
    s_ban_t[0] = s_ban_l[0] = 0;
    s_ban_shown = 0;
    s_ban_ver = 0;
    s_ban_drawn = -1;
    s_pan_t[0] = 0;
    s_pan_shown = 0;
    s_pan_ver = 0;
    s_pan_drawn = -1;
    s_fps_started = false;
    s_fps_frames = 0;
    s_fps_rate = -1;
    s_fps_drawn_rate = -2;
    s_fps_ver = 0;
    // Frees the pictures, so pointers handed out earlier are no longer valid.
    for (overlay_slot& slot : s_slots) slot = overlay_slot{};
}
