// The overlay menu: opening and closing, pad navigation, key capture, pad
// blanking after closing, and the drawing of its pages.
#include "window/overlay_menu.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "input/bindings.h"
#include "input/gfx_internal.h"
#include "input/gfx_settings.h"
#include "input/keyboard.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "window/overlay_canvas.h"
#include "window/window_messages.h"

// Runs the settings menu from pad readings and keys, and paints its current page into a picture
// for the renderer. `xbox_GfxMenuPad` turns each reading into a word of button bits, passes it to
// navigation or key capture, then blanks the reading so that the game does not see it. `raise`
// moves the shared version number, and `xbox_GfxMenuRender` repaints when that number differs from
// the one it last drew. The overlay lock keeps a repaint from overlapping the changes made under
// it, while the open flag, page, row and capture state are atomics because some reads happen
// outside it.
std::atomic<int> xbox_gfxmenu_locked;

namespace {

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) {
    return r << 16 | g << 8 | b;
}
constexpr uint32_t kGold = rgb(214, 182, 96), kPanel = rgb(16, 13, 9), kRule = rgb(110, 92, 50),
                   kBar = rgb(70, 52, 22), kSelLabel = rgb(255, 236, 170), kText = rgb(226, 214, 186),
                   kMuted = rgb(150, 138, 112), kWhite = rgb(255, 255, 255);

// These values index `s_row` and the title and name tables. The order in which the user steps
// through the pages is a different one, set in `tab_order`.
enum { PAGE_GRAPHICS, PAGE_CONTROLS, PAGE_ACHIEVEMENTS, PAGE_MORE };
// The low eight bits are taken straight from the pad's button field; A and B sit above them
// because `pad_word` derives them from analog values.
enum : uint16_t { W_UP = 0x1, W_DOWN = 0x2, W_LEFT = 0x4, W_RIGHT = 0x8, W_START = 0x10, W_BACK = 0x20,
                  W_A = 0x100, W_B = 0x200, W_DIRS = 0xF };
enum : uint32_t { VK_ESCAPE = 0x1B, VK_DELETE = 0x2E, VK_F10 = 0x79, VK_F11 = 0x7A };

// Settings shown on the More page, row 1 being the first entry. The length is repeated in
// `rows_of` (9 with the page row) and `setting_of` (rows 1 to 8), so the three must change
// together.
constexpr int kMoreRows[8] = {30, 31, 35, 38, 41, 42, 43, 44};
constexpr int kControlLines = 9, kAchievementLines = 11, kResetRow = 26;

// `s_capture` is 0 when idle, 1 while waiting for a key, and 2 once a key was taken and the keys
// must be released.
std::atomic<int> s_open, s_avail, s_page, s_capture;
// The selected row of each page, kept while another page is shown. Row 0 is the page selector.
std::atomic<int> s_row[4];
// Keys that were already down when capture began and have not been released since; they cannot be
// captured yet.
uint8_t s_cap_held[256];
// First visible entry of the scrolling controls list and of the achievements list.
int s_top, s_atop;
uint16_t s_prev;
uint32_t s_repeat_at;
// 0 passes the pad through, 1 means blanking is due to start at the first reading with the menu
// closed, 2 means blanking until the buttons in `s_block_mask` are released.
int s_block_pad;
uint16_t s_block_mask;
uint32_t s_block_t0;
std::atomic<int> s_locked_logged, s_d3d_logged;
bool s_open_at_read, s_open_at_done;
long s_open_at = -1;
uint32_t s_open_at_t0;
bool s_open_at_started;

int (*s_ach_count)();
const char* (*s_ach_name)(int);
const char* (*s_ach_desc)(int);
int (*s_ach_earned)(int);

int (*s_menu_key_down)(uint32_t);  // a test's keys; null: the input layer's

// A key of a scan over all keys: the input layer asks for the window in front
// once a scan.
int menu_key_down(key_scan& scan, uint32_t vk) {
    return s_menu_key_down ? s_menu_key_down(vk) : key_down(scan, vk);
}

// Drawing target and fonts of the menu.
std::vector<uint32_t> s_px;
int s_pw, s_ph;
int s_font_px;
overlay_font s_font, s_font_b, s_font_t;
// Wider than the 32-bit version, so -1 can never equal a real one and always forces a repaint.
int64_t s_drawn = -1;

struct overlay_lock {
    overlay_lock() { xbox_GfxLock(); }
    ~overlay_lock() { xbox_GfxUnlock(); }
};

uint32_t tick() {
    // Cut to 32 bits; the users compare by subtraction, which still works across the wrap.
    return static_cast<uint32_t>(mk_tick_ms());
}

void raise() {
    xbox_GfxVersionRaise();
}

int achievements() {
    if (!s_ach_count) return 0;
    int n = s_ach_count();
    return n > 0 ? n : 0;
}

// Row counts include the page selector at row 0: Controls has 27 rows, which are the selector, 25
// actions and the reset row.
int rows_of(int page) {
    switch (page) {
    case PAGE_GRAPHICS: return 28;
    case PAGE_CONTROLS: return 27;
    case PAGE_MORE: return 9;
    default: return achievements() + 1;
    }
}

// The settings row a page row shows; -1 for none.
int setting_of(int page, int row) {
    // Rows 1 to 22 show settings 0 to 21, but rows 23 to 27 show the settings of the same number.
    // Row 22 is setting 21 and row 23 is setting 23, so setting 22 has no row here.
    if (page == PAGE_GRAPHICS) return row >= 1 && row <= 22 ? row - 1 : row >= 23 && row <= 27 ? row : -1;
    if (page == PAGE_MORE) return row >= 1 && row <= 8 ? kMoreRows[row - 1] : -1;
    return -1;
}

// The tab order: Graphics, More, Controls, and Achievements when there are any.
int tab_order(int* pages) {
    pages[0] = PAGE_GRAPHICS;
    pages[1] = PAGE_MORE;
    pages[2] = PAGE_CONTROLS;
    pages[3] = PAGE_ACHIEVEMENTS;
    return achievements() > 0 ? 4 : 3;
}

void next_page(int step) {
    int pages[4];
    int n = tab_order(pages);
    // Stays 0 if the current page is not among the tabs, as with Achievements when the count is
    // zero; stepping then starts from Graphics.
    int p = 0;
    for (int i = 0; i < n; i++)
        if (pages[i] == s_page.load()) p = i;
    // Adding n keeps the remainder from going negative: with three tabs, stepping back from the
    // first gives (3 - 1 + 0) % 3 = 2, Controls.
    s_page.store(pages[(n + step + p) % n]);
}

void toggle() {
    gfx_init();
    // The lock stops opening only; a menu that is already open can still be closed.
    if (xbox_gfxmenu_locked.load() && !s_open.load()) {
        if (!s_locked_logged.exchange(1)) mk_dbg("  [GFXMENU] not during an online game\n");
        return;
    }
    if (!s_open.load() && !s_avail.load()) {
        if (!s_d3d_logged.exchange(1)) mk_dbg("  [GFXMENU] needs the Direct3D 11 renderer\n");
        return;
    }
    int open;
    {
        overlay_lock hold;
        open = !s_open.load();
        s_open.store(open);
        // Takes the window's actual state, so that the fullscreen row shows what is on screen when
        // the menu appears.
        s_cur[GFX_FULLSCREEN].store(xbox_FramebufferIsFullscreen(), std::memory_order_relaxed);
        s_block_pad = 1;
        raise();
    }
    mk_dbg("  [GFXMENU] %s\n", open ? "open" : "closed");
}

uint16_t pad_word(const xbox_pad_state* st) {
    // Stick and d-pad directions share the same bits, so navigation treats them alike: ly at 20000
    // sets `W_UP`, just as the button does.
    uint16_t w = st->buttons & 0xFF;
    if (st->ly > 16000) w |= W_UP;
    if (st->ly < -16000) w |= W_DOWN;
    if (st->lx < -16000) w |= W_LEFT;
    if (st->lx > 16000) w |= W_RIGHT;
    if (st->analog[XPAD_A] > 64) w |= W_A;
    if (st->analog[XPAD_B] > 64) w |= W_B;
    return w;
}

void blank(xbox_pad_state* st) {
    // The packet number survives the clear, so blanking does not disturb a caller that watches it.
    uint32_t packet = st->packet;
    memset(st, 0, sizeof *st);
    st->packet = packet;
}

bool never_captured(uint32_t vk) {
    return vk == 0x5B || vk == 0x5C || vk == VK_F10 || vk == VK_F11 || (vk >= 0xA0 && vk <= 0xA5);
}

void capture_scan(uint16_t fresh) {
    uint32_t taken = 0;
    key_scan scan;
    // The scan goes on after a key is found, so that released keys still lose their held mark.
    // With several new keys down at once, the lowest code wins.
    for (uint32_t vk = 1; vk < 256; vk++) {
        if (!menu_key_down(scan, vk)) {
            s_cap_held[vk] = 0;
            continue;
        }
        if (never_captured(vk) || s_cap_held[vk] || taken) continue;
        taken = vk;
    }
    if (!taken) {
        // B cancels only when no key was taken in the same reading.
        if (fresh & W_B) {
            s_capture.store(0);
            raise();
        }
        return;
    }
    overlay_lock hold;
    // Controls row 1 is action 0. The row cannot move during capture, because `navigate` is not
    // called then.
    int action = s_row[PAGE_CONTROLS].load() - 1;
    if (taken == VK_DELETE) {
        xbox_BindClearKeys(action);
    } else if (taken != VK_ESCAPE) {
        xbox_BindAssignKey(action, taken);
        mk_dbg("  [GFXMENU] %s: %s\n", xbox_BindActionName(action), xbox_BindKeyName(taken));
    }
    // The menu ignores input until the keys are up, so the key just bound does not also navigate.
    s_capture.store(2);
    raise();
}

bool any_key_down() {
    key_scan scan;
    for (uint32_t vk = 1; vk < 256; vk++)
        if (menu_key_down(scan, vk)) return true;
    return false;
}

void nav(int step) {
    overlay_lock hold;
    int page = s_page.load(), row = s_row[page].load();
    // On the page selector, left and right turn the page instead of changing a value.
    if (row == 0) {
        next_page(step);
        raise();
        return;
    }
    int setting = setting_of(page, row);
    if (setting >= 0) {
        // The new index is not clamped here: at index 0 a step left passes -1, and the range is
        // left to `gfx_set`.
        gfx_set(setting, xbox_GfxIndex(setting) + step);
        return;
    }
    if (page == PAGE_CONTROLS && row <= 25 && xbox_BindIsButton(row - 1)) {
        int button = static_cast<int>(xbox_BindPad(row - 1));
        // Wraps in both directions; from button 0 a step of -1 gives `PADB_COUNT` - 1.
        xbox_BindAssignPad(row - 1, static_cast<uint32_t>((button + step + PADB_COUNT) % PADB_COUNT));
        raise();
    }
}

void activate() {
    overlay_lock hold;
    int page = s_page.load(), row = s_row[page].load();
    if (row == 0) {
        next_page(1);
    } else if (int setting = setting_of(page, row); setting >= 0) {
        gfx_set(setting, xbox_GfxIndex(setting) + 1);
    } else if (page == PAGE_CONTROLS && row <= 25) {
        s_capture.store(1);
        key_scan scan;
        // Notes what is down now, so that the key that activated the row must be released and
        // pressed again before it can be bound.
        for (uint32_t vk = 1; vk < 256; vk++) s_cap_held[vk] = menu_key_down(scan, vk) ? 1 : 0;
    } else if (page == PAGE_CONTROLS && row == kResetRow) {
        xbox_BindResetAll();
        mk_dbg("  [GFXMENU] controls reset to the defaults\n");
    }
    raise();
}

void navigate(uint16_t word, uint32_t now) {
    // Bits that were not set in the previous reading, so a held button acts once.
    uint16_t fresh = word & ~s_prev;
    // A held direction repeats after 400 ms and then every 130 ms: pressed at 1000, it acts again
    // at the first readings from 1400 and about 1530 on. The signed difference below keeps this
    // right when the tick count wraps.
    if (fresh & W_DIRS) {
        s_repeat_at = now + 400;
    } else if ((word & W_DIRS) && static_cast<int32_t>(now - s_repeat_at) >= 0) {
        fresh |= word & W_DIRS;
        s_repeat_at = now + 130;
    }
    int page = s_page.load();
    int n = rows_of(page);
    if (fresh & W_UP) {
        overlay_lock hold;
        // Wraps from the top to the last row: on Graphics, (0 - 1 + 28) % 28 = 27.
        s_row[page].store((s_row[page].load() - 1 + n) % n);
        raise();
    }
    if (fresh & W_DOWN) {
        overlay_lock hold;
        s_row[page].store((s_row[page].load() + 1 + n) % n);
        raise();
    }
    if (fresh & W_LEFT) nav(-1);
    if (fresh & W_RIGHT) nav(1);
    if (fresh & W_A) activate();
    if (fresh & (W_B | W_START | W_BACK)) toggle();
}

void open_at_hook(uint32_t now) {
    // The environment is read once, at the first pad reading.
    if (!s_open_at_read) {
        s_open_at_read = true;
        const char* v = vavodo_cgetenv("VAVODO_GFXMENU_OPEN_AT");
        // Milliseconds to wait; text that is not a number reads as 0 and opens at once, while an
        // unset variable or a negative value turns the hook off.
        s_open_at = v ? strtol(v, nullptr, 10) : -1;
    }
    if (s_open_at < 0 || s_open_at_done) return;
    if (!s_open_at_started) {
        s_open_at_started = true;
        // The delay counts from the first pad reading, not from the start of the program.
        s_open_at_t0 = now;
    }
    if (now - s_open_at_t0 < static_cast<uint32_t>(s_open_at)) return;
    s_open_at_done = true;
    const char* p = vavodo_cgetenv("VAVODO_GFXMENU_PAGE");
    // The page is a `PAGE_` value, not a tab position, and wraps into 0 to 3: 5 gives 1, Controls,
    // and -1 becomes 3, More.
    long page = p ? strtol(p, nullptr, 10) % 4 : 0;
    if (page < 0) page += 4;
    overlay_lock hold;
    if (!s_open.load()) {
        s_open.store(1);
        s_block_pad = 1;
    }
    s_page.store(static_cast<int>(page));
    s_row[page].store(1);
    raise();
}

// --- drawing -------------------------------------------------------------

struct layout {
    // Every measure derives from `f`, the font height in pixels, and `r`, the row height; `b` is
    // the frame's thickness.
    int f, r, w, h, b;
    int label_x, label_w, value_x, value_w;
    int tab_y;
};

const char* page_title(int page) {
    static const char* const kTitles[] = {"GRAPHICS SETTINGS", "CONTROLS", "ACHIEVEMENTS", "MORE SETTINGS"};
    return kTitles[page];
}

const char* page_name(int page) {
    static const char* const kNames[] = {"Graphics", "Controls", "Achievements", "More"};
    return kNames[page];
}

// Translated once; the result is drawn as it is.
std::string tr_once(const char* text) {
    // Null, from the caller or from the hook, becomes an empty string, so the result can go
    // straight into a format.
    if (!text) return {};
    if (xbox_gfxmenu_tr) {
        const char* out = xbox_gfxmenu_tr(text);
        return out ? out : "";
    }
    return text;
}

void bar(const layout& g, int y) {
    overlay_fill(g.f, y, g.w - g.f, y + g.r, kBar);
}

// A label and value row: the value translated once, then formatted.
void value_row(const layout& g, int y, const char* label, const char* value, bool selected) {
    // The bar goes first, since a fill overwrites the pixels under it.
    if (selected) bar(g, y);
    txt(label, g.label_x, y, g.label_w, g.r, TXT_LEFT, selected ? kSelLabel : kText, selected ? s_font_b : s_font);
    // Translated before the arrows are added, so the hook sees the bare value. The finished text
    // is then drawn with translation off.
    std::string shown = tr_once(value);
    char text[300];
    snprintf(text, sizeof text, selected ? "<   %s   >" : "%s", shown.c_str());
    txt(text, g.value_x, y, g.value_w, g.r, TXT_CENTER, selected ? kWhite : kGold, selected ? s_font_b : s_font,
        false);
}

const char* settings_page(const layout& g, int page, int row) {
    int n = rows_of(page);
    // Row 0 is left out because `draw` has already painted the page selector.
    for (int k = 1; k < n; k++) {
        int setting = setting_of(page, k);
        value_row(g, g.tab_y + k * g.r, xbox_GfxItemLabel(setting),
                  xbox_GfxItemName(setting, xbox_GfxIndex(setting)), k == row);
    }
    if (row == 0)
        return page == PAGE_MORE ? "Left/Right: another page.   F9: hide the HUD.   F8: screenshot"
                                 : "Left/Right: another page";
    const char* hint = xbox_GfxItemHint(setting_of(page, row));
    return hint ? hint : "";
}

const char* controls_page(const layout& g, int row) {
    int f = g.f, r = g.r, w = g.w;
    // Column edges at 40 and 74 percent of the inner width. With f = 20 and w = 720, inner is 680,
    // k is 272 and l is 503, so keys start at 292 and the controller column at 523.
    int inner = w - 2 * f, k = inner * 40 / 100, l = inner * 74 / 100;
    int head_y = g.tab_y + r, head_h = 4 * r / 5;
    txt("Action", 3 * f / 2, head_y, k - f / 2, head_h, TXT_LEFT, kMuted, s_font);
    txt("Keyboard / mouse", k + f, head_y, l - k - f / 2, head_h, TXT_LEFT, kMuted, s_font);
    txt("Controller", f + l, head_y, w - 5 * f / 2 - l, head_h, TXT_LEFT, kMuted, s_font);
    // Scrolls just enough to show the selected action: from the top, row 10 is action 9, and
    // `s_top` becomes 9 - 8 = 1. The selector and the reset row leave the list where it was.
    if (row >= 1 && row <= 25) {
        int sel = row - 1;
        if (sel < s_top) s_top = sel;
        if (sel >= s_top + kControlLines) s_top = sel - (kControlLines - 1);
    }
    // Also true in state 2, so the prompt stays until the keys are released.
    bool capturing = s_capture.load() != 0;
    int y = head_y + head_h;
    for (int i = 0; i < kControlLines && s_top + i < BIND_ACTIONS; i++, y += r) {
        int a = s_top + i;
        bool selected = row == a + 1;
        if (selected) bar(g, y);
        const overlay_font& font = selected ? s_font_b : s_font;
        uint32_t value_rgb = selected ? kWhite : kGold;
        txt(xbox_BindActionName(a), 3 * f / 2, y, k - f / 2, r, TXT_LEFT, selected ? kSelLabel : kText, font);
        char keys[96];
        if (selected && capturing)
            snprintf(keys, sizeof keys, "press a key...");
        else
            xbox_BindFormatKeys(a, keys, sizeof keys);
        txt(keys, k + f, y, l - k - f / 2, r, TXT_ELLIPSIS, value_rgb, font);
        int pad_x = f + l, pad_w = w - 5 * f / 2 - l;
        if (xbox_BindIsButton(a)) {
            std::string name = tr_once(xbox_BindPadName(xbox_BindPad(a)));
            char text[120];
            snprintf(text, sizeof text, selected ? "< %s >" : "%s", name.c_str());
            txt(text, pad_x, y, pad_w, r, TXT_LEFT, value_rgb, font, false);
        } else {
            // Actions without a button of their own show a fixed stick description, muted because
            // left and right do not change it.
            const char* what = a >= ACT_LOOK_UP && a <= ACT_LOOK_RIGHT ? "right stick"
                               : a == ACT_WALK                         ? "stick part way"
                                                                       : "left stick";
            txt(what, pad_x, y, pad_w, r, TXT_LEFT, kMuted, font);
        }
    }
    // Placed below the nine list lines whatever the scroll position, so the reset row is always in
    // view.
    y = head_y + head_h + kControlLines * r;
    bool reset_selected = row == kResetRow;
    if (reset_selected) bar(g, y);
    txt("Reset all controls to the defaults", 3 * f / 2, y, w - 3 * f, r, TXT_LEFT,
        reset_selected ? kSelLabel : kText, reset_selected ? s_font_b : s_font);
    if (capturing) return "Press the key or mouse button.  Esc: cancel.  Delete: clear.";
    if (row == 0) return "Left/Right: another page";
    if (reset_selected) return "A / Enter: reset";
    return "A / Enter: set a key.   Left/Right: controller button.";
}

const char* achievements_page(const layout& g, int row) {
    int f = g.f, r = g.r, w = g.w;
    int n = achievements();
    int earned_n = 0;
    // Without an earned callback every entry counts as not earned.
    for (int i = 0; i < n; i++) earned_n += s_ach_earned && s_ach_earned(i) ? 1 : 0;
    int head_y = g.tab_y + r, head_h = 4 * r / 5;
    char line[64];
    snprintf(line, sizeof line, "%d of %d earned", earned_n, n);
    txt(line, 3 * f / 2, head_y, w - 3 * f, head_h, TXT_LEFT, kMuted, s_font);
    if (row >= 1) {
        // The same scrolling as in the controls list, with eleven lines: row 12 is entry 11, which
        // moves the top from 0 to 1.
        int sel = row - 1;
        if (sel < s_atop) s_atop = sel;
        if (sel >= s_atop + kAchievementLines) s_atop = sel - (kAchievementLines - 1);
    }
    int k2 = (w - 2 * f) * 42 / 100;
    int y = head_y + head_h;
    for (int i = 0; i < kAchievementLines && s_atop + i < n; i++, y += r) {
        int e = s_atop + i;
        bool selected = row == e + 1;
        bool earned = s_ach_earned && s_ach_earned(e);
        if (selected) bar(g, y);
        txt(earned ? "\xE2\x97\x86" : "\xE2\x97\x87", 3 * f / 2, y, 2 * f, r, TXT_LEFT, earned ? kGold : kMuted,
            s_font);
        uint32_t name_rgb = !earned ? kMuted : selected ? kSelLabel : kText;
        uint32_t desc_rgb = !earned ? kMuted : selected ? kWhite : kGold;
        txt(s_ach_name ? s_ach_name(e) : "", 7 * f / 2, y, k2 - 5 * f / 2, r, TXT_ELLIPSIS, name_rgb,
            selected ? s_font_b : s_font);
        txt(s_ach_desc ? s_ach_desc(e) : "", k2 + f, y, w - k2 - 5 * f / 2, r, TXT_ELLIPSIS, desc_rgb, s_font);
    }
    // The row can lie past the end if the count has shrunk since it was chosen; this test keeps
    // the callback's index in range.
    if (row == 0 || row > n) return "Left/Right: another page";
    return s_ach_earned && s_ach_earned(row - 1) ? "Earned" : "Not earned yet";
}

void draw(const menu_geometry& m) {
    layout g{};
    g.f = m.f;
    g.r = m.r;
    g.w = m.w;
    g.h = m.h;
    g.b = g.f < 12 ? 2 : g.f / 6;
    g.label_x = 3 * g.f / 2;
    g.label_w = g.w / 2 - g.f / 2;
    g.value_x = g.w / 2 + g.f;
    g.value_w = g.w - g.w / 2 - 5 * g.f / 2;
    int r = g.r;
    int page = s_page.load(), row = s_row[page].load();
    // The gold fill shows through as a frame of `b` pixels around the panel painted over it.
    overlay_fill(0, 0, g.w, g.h, kGold);
    overlay_fill(g.b, g.b, g.w - g.b, g.h - g.b, kPanel);
    txt(page_title(page), 0, r / 2, g.w, 3 * r / 2, TXT_CENTER, kGold, s_font_t);
    int y0 = r / 2 + 3 * r / 2 + r / 4;
    overlay_fill(g.f, y0, g.w - g.f, y0 + g.b / 2 + 1, kRule);
    // Must be set before the rows below are drawn, as the page routines place theirs from it. With
    // r = 32 the title ends at 64, the rule lies at 72 and the first row starts at 80.
    g.tab_y = r / 2 + 3 * r / 2 + r / 2;
    value_row(g, g.tab_y, "Page", page_name(page), row == 0);
    // The page routine draws its rows and returns the hint for the footer.
    const char* hint = page == PAGE_CONTROLS       ? controls_page(g, row)
                       : page == PAGE_ACHIEVEMENTS ? achievements_page(g, row)
                                                   : settings_page(g, page, row);
    if (hint && *hint) txt(hint, 0, g.h - 3 * r, g.w, r, TXT_CENTER, kMuted, s_font);
    txt("Up/Down: choose     Left/Right or A: change     B / Esc / F10: close", 0, g.h - 2 * r, g.w, r,
        TXT_CENTER, kText, s_font);
    txt("Changes are saved automatically", 0, g.h - 2 * r + 3 * r / 4, g.w, r, TXT_CENTER, kMuted, s_font);
}

}  // namespace

bool menu_geometry_for(int sw, int sh, menu_geometry* out) {
    // At 1920 x 1080 f starts at 31, which makes the menu 1764 high; that exceeds 1064, so f
    // shrinks to 18, r to 28, and the result is 648 x 1008.
    int f = std::max(sh / 34, 13);
    int w = 36 * f;
    if (w > sw - 16) {
        f = (sw - 16) / 36;
        w = 36 * f;
    }
    int r = f * 16 / 10;
    // 36 rows leave room for the longest settings page: its last row ends at about 30.5 rows, and
    // the footer begins at 33.
    int h = 36 * r;
    // The test for a positive height keeps the division below from dividing by zero when a very
    // narrow screen has already brought f to 0.
    if (h > sh - 16 && h > 0) {
        f = f * (sh - 16) / h;
        r = f * 16 / 10;
        w = 36 * f;
        h = 36 * r;
    }
    // Fails when the text would be 5 pixels high or less; the renderer then draws no menu.
    if (f <= 5) return false;
    *out = {f, r, w, h};
    return true;
}

void xbox_GfxMenuToggle() {
    toggle();
}

int xbox_GfxMenuKey(uint32_t vk) {
    if (vk != VK_F10) return 0;
    // During capture F10 only ends the capture, and the menu stays open. Either way the key is
    // reported as used.
    if (s_capture.load()) {
        s_capture.store(0);
        raise();
    } else {
        toggle();
    }
    return 1;
}

void xbox_GfxMenuPad(xbox_pad_state* st) {
    if (!st) return;
    uint32_t now = tick();
    gfx_init();
    open_at_hook(now);
    uint16_t word = pad_word(st);
    uint16_t fresh = word & ~s_prev;
    if (s_open.load() && s_capture.load() == 1) {
        capture_scan(fresh);
    } else if (s_open.load() && s_capture.load() == 2) {
        if (!any_key_down()) {
            s_capture.store(0);
            raise();
        }
    } else if (!s_open.load()) {
        // Opens on Start and Back together, with Start as the new press, so holding both does not
        // toggle again.
        if ((word & (W_START | W_BACK)) == (W_START | W_BACK) && !(s_prev & W_START)) toggle();
    } else {
        navigate(word, now);
    }
    // Stored after the handlers, which compare against the previous reading, and taken from
    // `word`, since `st` may be blanked below.
    s_prev = word;
    if (s_open.load()) {
        // Set again on each reading while open, so blanking follows however the menu gets closed.
        s_block_pad = 1;
        blank(st);
        return;
    }
    if (!s_block_pad) return;
    if (s_block_pad == 1) {
        // Buttons held at closing, the closing press included, must not reach the game.
        s_block_mask = word & 0x3FF;
        s_block_t0 = now;
        s_block_pad = 2;
    } else {
        // A released button leaves the mask for good, and later presses do not join it, so new
        // input cannot prolong the blanking.
        s_block_mask &= word;
    }
    // Nothing from the closing is held any more, so this reading already goes through unchanged.
    if (!s_block_mask) {
        s_block_pad = 0;
    } else if (now - s_block_t0 > 1000) {
        mk_dbg("  [GFXMENU] buttons %04X still read as held a second after closing: passed on\n", s_block_mask);
        // After more than a second the hold is given up, so a button that keeps reading as pressed
        // cannot block the pad forever.
        s_block_pad = 0;
    } else {
        blank(st);
    }
}

int xbox_GfxMenuIsOpen() {
    return s_open.load();
}

void xbox_GfxMenuSetAvailable(int available) {
    s_avail.store(available ? 1 : 0);
}

void xbox_GfxSetAchievements(int (*count)(), const char* (*name)(int), const char* (*description)(int),
                             int (*earned)(int)) {
    // The four callbacks change together under the lock, so a repaint cannot mix an old count with
    // new names.
    overlay_lock hold;
    s_ach_count = count;
    s_ach_name = name;
    s_ach_desc = description;
    s_ach_earned = earned;
    raise();
}

int xbox_GfxMenuRender(int sw, int sh, const uint32_t** pixels, int* width, int* height, int* version) {
    if (!s_open.load()) return 0;
    gfx_init();
    overlay_lock hold;
    // Asked again under the lock, because the menu may have closed while this thread waited for
    // it.
    if (!s_open.load()) return 0;
    menu_geometry m{};
    if (!menu_geometry_for(sw, sh, &m)) return 0;
    if (s_px.empty() || s_pw != m.w || s_ph != m.h) {
        // Emptied before the attempt, so that after a failed allocation the next call sees an
        // empty buffer and tries again.
        s_px.clear();
        s_pw = s_ph = 0;
        try {
            s_px.assign(static_cast<size_t>(m.w) * m.h, 0);
        } catch (const std::bad_alloc&) {
            g_overlay_target = {};
            return 0;
        }
        s_pw = m.w;
        s_ph = m.h;
        // The new buffer holds no picture yet, so it must be painted even if the version has not
        // moved.
        s_drawn = -1;
    }
    if (s_font_px != m.f) {
        std::string face = overlay_face();
        s_font = {m.f, 400, face};
        s_font_b = {m.f, 700, face};
        s_font_t = {m.f * 13 / 10, 700, face};
        s_font_px = m.f;
        s_drawn = -1;
    }
    // Set on each render, since another overlay picture may have pointed the shared target at its
    // own pixels.
    g_overlay_target = {s_px.data(), s_pw, s_ph};
    uint32_t ver = xbox_GfxVersion();
    if (s_drawn != static_cast<int64_t>(ver)) {
        draw(m);
        // The order matters: flushing brings the drawing into the pixels, and only then can the
        // alpha pass cover it, as fills leave the fourth byte at 0.
        overlay_canvas_get()->flush(g_overlay_target);
        overlay_set_alpha(g_overlay_target, 240);
        s_drawn = ver;
    }
    *pixels = s_px.data();
    *width = s_pw;
    *height = s_ph;
    *version = static_cast<int>(s_drawn);
    return 1;
}

int menu_page() {
    return s_page.load();
}

int menu_row(int page) {
    return page >= 0 && page < 4 ? s_row[page].load() : 0;
}

int menu_capture() {
    return s_capture.load();
}

int menu_controls_top() {
    return s_top;
}

int menu_achievements_top() {
    return s_atop;
}

void menu_set_key_source_for_tests(int (*key_down)(uint32_t code)) {
    s_menu_key_down = key_down;
}

// Returns the menu's state to its starting values, the online lock and the test key source
// included. The language hooks and the installed canvas are left as they are.
void overlay_menu_reset_for_tests() {
    overlay_lock hold;
    s_open = 0;
    s_avail = 0;
    s_page = 0;
    s_capture = 0;
    for (auto& r : s_row) r = 0;
    memset(s_cap_held, 0, sizeof s_cap_held);
    s_top = s_atop = 0;
    s_prev = 0;
    s_repeat_at = 0;
    s_block_pad = 0;
    s_block_mask = 0;
    s_block_t0 = 0;
    s_locked_logged = 0;
    s_d3d_logged = 0;
    s_open_at_read = s_open_at_done = s_open_at_started = false;
    s_open_at = -1;
    s_ach_count = nullptr;
    s_ach_name = s_ach_desc = nullptr;
    s_ach_earned = nullptr;
    s_px.clear();
    s_pw = s_ph = 0;
    // Makes the next render build the fonts again, which also picks up a changed face.
    s_font_px = 0;
    s_drawn = -1;
    g_overlay_target = {};
    xbox_gfxmenu_locked = 0;
    s_menu_key_down = nullptr;
}
