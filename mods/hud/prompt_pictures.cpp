// The prompt pictures and the prompts tick: the family and the bindings
// followed at every overlay call (the textures decoded again, the hint texts
// rewritten), and the picture steps of the texture observer.
#include "mods/hud/prompt_pictures.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/ultra_link.h"
#include "input/bindings.h"
#include "mods/hud/controls_picture.h"
#include "mods/hud/key_caps.h"
#include "mods/hud/pad_pictures.h"
#include "mods/hud/prompt_family.h"
#include "mods/menus/menu_hooks.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace {

// The table as committed; s_pr_sig starts as a copy of it.
const pr_sig_row k_pr_sig_cells[kPrSigRows] = {
#include "mods/hud/prompt_cells.inc"
};

constexpr int kActionStart = 8;  // the message box's prompt names Start's key
constexpr int kBmpHeader = 54;
constexpr int32_t kBmpMaxSide = 2048;
constexpr float kWhichLimit = 3.0f;          // mean difference per channel a match stays below
constexpr uint32_t kTextWindowMs = 30000;    // hint texts looked for after a loading picture
// Asked for inclusively, so the flash is looked for while the age is below two full minutes.
constexpr uint32_t kFlashWindowMs = 119999;  // the trigger's flash follows a loading picture
constexpr uint64_t kTextCheckMs = 2001;

struct sig_action {
    uint32_t signature;
    int action;
};
// Matched by the caller's signature alone, not by pixels. Several pictures may stand for one
// action, but a signature belongs in the list once, as the first match wins.
constexpr sig_action kSigActions[] = {
    {0xCF4AB4D7, 0}, {0x13DF2C89, 0}, {0x62764416, 1}, {0x53E9D14F, 2}, {0x6BB46B89, 2},
    {0xBD2B2EB4, 3}, {0x5E463DBF, 3}, {0xDBA098CA, 6}, {0x71E4228A, 7},
};

// The replacement picture of each recognised picture, for the model it was
// loaded for (0: never loaded).
struct pad_cache_entry {
    // Set even when the file could not be loaded: a model with null pixels records the failure, so
    // the file is not searched for at every decode.
    int32_t model;
    // Owned by the entry; load_replacement and the test reset free it.
    uint32_t* pixels;
    int32_t width, height;
};

struct tick_state {
    // -1 makes the first tick count as a style change, and also tells that tick apart, as it
    // neither raises the texture revision nor logs the Xbox style.
    int32_t was = -1;  // the style of the last tick
    uint32_t bind_was = 0;
    int msg_was = 0;
    uint64_t chk = 0;  // the last periodic text check
};

tick_state s_tick;               // not per player: render thread only
// Indexed by the row number pr_which returns, so it needs at least as many entries as s_pr_sig has
// rows.
pad_cache_entry s_pad_cache[8];  // not per player: render thread only
int s_kbpic_dumps;               // not per player: render thread only

}  // namespace

pr_sig_row s_pr_sig[kPrSigRows] = {  // not per player: the game's pictures
#include "mods/hud/prompt_cells.inc"
};

namespace {

uint32_t now32() { return uint32_t(mk_tick_ms()); }

// The loading picture just seen (0 means never, so a tick of 0 counts as 1).
void note_loading_seen() {
    const uint32_t t = now32();
    s_kb_load_seen.store(int32_t(t ? t : 1), std::memory_order_relaxed);
}

// 1 when a loading picture was seen at most `window` ms ago.
bool loading_seen_within(uint32_t window, bool inclusive) {
    const uint32_t seen = uint32_t(s_kb_load_seen.load(std::memory_order_relaxed));
    if (!seen) return false;
    // Unsigned subtraction stays right when the 32-bit clock wraps: seen at 0xFFFFFFF0 and now
    // 0x10 gives 32 ms.
    const uint32_t age = now32() - seen;
    return inclusive ? age <= window : age < window;
}

// The counter is a plain integer that is shared, so the increment goes through an atomic_ref.
void raise_tex_rev() { std::atomic_ref<uint32_t>(xbox_tex_rev).fetch_add(1, std::memory_order_relaxed); }

// The observer steps look for no other sizes, so a new table row of another size has to be
// admitted here as well.
bool recognised_size(int32_t w, int32_t h) {
    return (w == 32 && h == 32) || (w == 64 && h == 64) || (w == 512 && (h == 256 || h == 512));
}

bool is_loading(const char* name) { return std::strncmp(name, "loadl", 5) == 0; }

uint32_t u32_at(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A decimal number as "%d" reads it (leading blanks, a sign), kept within
// int range; false when no digit follows.
bool read_int(const char*& s, int& out) {
    const char* p = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    bool minus = false;
    if (*p == '+' || *p == '-') minus = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Once v reaches 0x80000000 further digits are consumed but not added, which keeps v from
        // overflowing; "99999999999" ends up as 0x7FFFFFFF.
        if (v < 0x80000000LL) v = v * 10 + (*p - '0');
        p++;
    }
    if (minus) v = -v;
    out = v > 0x7FFFFFFFLL ? 0x7FFFFFFF : v < -0x80000000LL ? int(-0x7FFFFFFF - 1) : int(v);
    s = p;
    return true;
}

// The trigger's red flash the game shows beside the loading screen's pad:
// a red disc in the middle with a transparent border.
bool is_trigger_flash(const uint32_t* px) {
    // Needs exactly 64 x 64 pixels. Averages the disc of radius 20 and counts nearly transparent
    // pixels beyond radius 31; the ring between is ignored, so a soft edge does no harm. An
    // average red of 66 passes only with green and blue both below 30, and more than 400 clear
    // border pixels are required.
    float r = 0, a = 0, g = 0, b = 0;
    int inner = 0, outer = 0;
    for (int dy = -32; dy < 32; dy++)
        for (int dx = -32; dx < 32; dx++) {
            const uint32_t v = px[size_t(dy + 32) * 64 + size_t(dx + 32)];
            const int d2 = dx * dx + dy * dy;
            if (d2 < 400) {
                r += float((v >> 16) & 0xFF);
                a += float(v >> 24);
                g += float((v >> 8) & 0xFF);
                b += float(v & 0xFF);
                inner++;
            } else if (d2 > 961 && (v >> 24) < 40) {
                outer++;
            }
        }
    r /= float(inner);
    a /= float(inner);
    g /= float(inner);
    b /= float(inner);
    return r > 30.0f && a > 60.0f && r > 2.2f * g && r > 2.2f * b && outer > 400;
}

void dump_raw(const uint32_t* px, int32_t w, int32_t h) {
    char name[64];
    // The raw file has no header, so its size is kept in the name, as in kbpic_000_64x64.raw. The
    // number goes up even if the file cannot be opened.
    std::snprintf(name, sizeof name, "kbpic_%03d_%dx%d.raw", s_kbpic_dumps++, w, h);
    if (std::FILE* f = std::fopen(name, "wb")) {
        std::fwrite(px, 4, size_t(w) * size_t(h), f);
        std::fclose(f);
    }
}

void load_replacement(pad_cache_entry& e, int model, const char* name) {
    std::free(e.pixels);
    // The old picture is freed before this line drops the pointer, and the sizes stay 0 if loading
    // fails.
    e = {model, nullptr, 0, 0};
    char path[64];
    // Model 1 is prompts_pad_pic's mark for Xbox One, clear of the PlayStation models. Model 4
    // with loadl2 reads prompts/ps4_loadl2.bmp, while l2_pressed is one file shared by all
    // PlayStation models.
    if (model == 1)
        std::snprintf(path, sizeof path, "prompts/x1_%s.bmp", name);
    else if (std::strcmp(name, "l2_pressed") == 0)
        std::snprintf(path, sizeof path, "prompts/ps_%s.bmp", name);
    else
        std::snprintf(path, sizeof path, "prompts/ps%d_%s.bmp", model, name);
    e.pixels = pr_bmp_load(path, &e.width, &e.height);
    mk_dbg("[PROMPTS] %s for the game's %s picture%s\n", path, name,
           e.pixels ? "" : ": not found, the Xbox picture stays");
}

void text_apply(int style) { kb_txt_apply(style == kStyleKeyboard ? 1 : 2); }

}  // namespace

// Cuts the picture into grid x grid cells, averages each channel per cell and scores a row by the
// mean absolute difference from its stored averages. The lowest score below 3 wins, and a tie
// keeps the earlier row. With a grid of 4 there are 64 values, so the differences must add up to
// less than 192.
int pr_which_in(const pr_sig_row* rows, int count, const uint32_t* pixels, int32_t width, int32_t height) {
    float best = kWhichLimit;
    int result = -1;
    for (int i = 0; i < count; i++) {
        const pr_sig_row& row = rows[i];
        if (!row.measured || row.width != width || row.height != height) continue;
        const int g = row.grid;
        // Cells must all have the same whole number of pixels, since one n divides every sum.
        if (g < 1 || g * g > kPrSigMaxCells || width % g || height % g) continue;
        const int cw = width / g, ch = height / g;
        const float n = float(cw * ch);
        // The sum at which this row can no longer beat the best so far. Differences only add up,
        // so the scan may stop after any row of cells that reaches it without changing the result.
        const float give_up = best * float(g * g * 4);
        float sum = 0;
        bool gave_up = false;
        for (int cy = 0; cy < g && !gave_up; cy++) {
            for (int cx = 0; cx < g; cx++) {
                uint32_t a = 0, r = 0, gr = 0, b = 0;
                for (int y = cy * ch; y < (cy + 1) * ch; y++)
                    for (int x = cx * cw; x < (cx + 1) * cw; x++) {
                        const uint32_t v = pixels[size_t(y) * size_t(width) + size_t(x)];
                        a += v >> 24;
                        r += (v >> 16) & 0xFF;
                        gr += (v >> 8) & 0xFF;
                        b += v & 0xFF;
                    }
                // Four bytes a cell, in the order alpha, red, green, blue.
                const uint8_t* cell = row.cells + size_t(cy * g + cx) * 4;
                sum += std::fabs(float(a) / n - float(cell[0])) + std::fabs(float(r) / n - float(cell[1])) +
                       std::fabs(float(gr) / n - float(cell[2])) + std::fabs(float(b) / n - float(cell[3]));
            }
            gave_up = sum >= give_up;
        }
        if (gave_up) continue;
        const float score = sum / float(g * g * 4);
        if (score < best) {
            best = score;
            result = i;
        }
    }
    return result;
}

int pr_which(const uint32_t* pixels, int32_t width, int32_t height) {
    return pr_which_in(s_pr_sig, kPrSigRows, pixels, width, height);
}

int pr_sig_action(uint32_t signature) {
    for (const sig_action& s : kSigActions)
        if (s.signature == signature) return s.action;
    return -1;
}

void pr_bound(uint32_t* pixels, int32_t width, int32_t height, int action) {
    // While a message box is up, action 0's picture names Start's key instead. This holds only if
    // Start has a key in its first slot; otherwise action 0's own key is shown.
    if (action == 0 && mk_msg_up() && xbox_BindKey(kActionStart, 0)) action = kActionStart;
    uint32_t code = 0;
    // The first filled slot decides, so a key in slot 1 is shown when slot 0 is empty. With no key
    // at all the game's picture is left alone.
    for (int slot = 0; slot < 3 && !code; slot++) code = xbox_BindKey(action, slot);
    if (!code) return;
    switch (code) {
    case kKeyMouseLeft: return pr_mouse(pixels, width, height, kMouseLeft);
    case kKeyMouseRight: return pr_mouse(pixels, width, height, kMouseRight);
    case kKeyMouseMiddle: return pr_mouse(pixels, width, height, kMouseWheel);
    case kKeyMouseX1: return pr_mouse(pixels, width, height, kMouseX1);
    case kKeyMouseX2: return pr_mouse(pixels, width, height, kMouseX2);
    default: return pr_keycap(pixels, width, height, code);
    }
}

int pr_pad_button(int action) {
    int button = int(xbox_BindPad(action));
    // Pairs of action and button: "0:3,2:1" shows button 1 for action 2. A later pair for the same
    // action wins, and a malformed pair ends the reading but keeps what was found before it.
    const char* s = mk_getenv("MK_PADSRC");
    if (!s) return button;
    int a = 0, b = 0;
    for (;;) {
        const char* p = s;
        if (!read_int(p, a) || *p != ':') break;
        p++;
        if (!read_int(p, b)) break;
        if (a == action) button = b;
        // Each round consumes at least one digit, so the loop ends at the terminator, where
        // read_int fails.
        s = *p == ',' ? p + 1 : p;
    }
    return button;
}

void pr_pad_bound(uint32_t* pixels, int32_t width, int32_t height, int action, int kind) {
    const int button = pr_pad_button(action);
    // Also drops unbound actions and out-of-range numbers from MK_PADSRC, which pr_pad_button
    // returns unchecked.
    if (button < kPadA || button > kPadRs) return;
    // The game's own picture already shows the default button, so it is kept; the other families
    // have to draw over it every time.
    if (kind == kPromptXbox && action >= 0 && action < 8 && button == k_pr_def_src[action]) return;
    pr_pad_src(pixels, uint32_t(width), uint32_t(height), button, kind);
}

uint32_t* pr_bmp_parse(const uint8_t* bytes, size_t size, int32_t* width, int32_t* height) {
    // The header fields below are read at fixed offsets, so the length has to be checked before
    // any of them.
    if (!bytes || size < size_t(kBmpHeader)) return nullptr;
    if (bytes[0] != 'B' || bytes[1] != 'M' || (bytes[28] | bytes[29] << 8) != 32) return nullptr;
    const int32_t w = int32_t(u32_at(bytes + 18));
    const int32_t h = int32_t(u32_at(bytes + 22));
    // Limits come before the arithmetic: negating the lowest int32_t would overflow, and 2048 x
    // 2048 x 4 keeps the block to 16 MiB.
    if (w < 1 || w > kBmpMaxSide || h == 0 || h < -kBmpMaxSide || h > kBmpMaxSide) return nullptr;
    const uint32_t rows = uint32_t(h < 0 ? -h : h);
    const uint64_t offset = u32_at(bytes + 10);
    const uint64_t row_bytes = uint64_t(w) * 4;
    // The offset is compared first, so the subtraction cannot wrap, and the product is taken in 64
    // bits.
    if (offset > size || uint64_t(size) - offset < row_bytes * rows) return nullptr;
    auto* pixels = static_cast<uint32_t*>(std::malloc(size_t(w) * rows * 4));
    if (!pixels) return nullptr;
    for (uint32_t r = 0; r < rows; r++) {
        // A positive height means rows stored from the bottom: of three rows, output row 0 comes
        // from file row 2.
        const uint32_t file_row = h < 0 ? r : rows - 1 - r;
        const uint8_t* src = bytes + offset + file_row * row_bytes;
        for (int32_t x = 0; x < w; x++) pixels[size_t(r) * size_t(w) + size_t(x)] = u32_at(src + size_t(x) * 4);
    }
    if (width) *width = w;
    if (height) *height = int32_t(rows);
    return pixels;
}

uint32_t* pr_bmp_load(const char* name, int32_t* width, int32_t* height) {
    std::FILE* f = mk_exe_fopen(name);
    if (!f) return nullptr;
    // The header says how much to read: at most the pixels' end.
    std::vector<uint8_t> bytes(kBmpHeader);
    uint32_t* pixels = nullptr;
    if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
        const int32_t w = int32_t(u32_at(&bytes[18])), h = int32_t(u32_at(&bytes[22]));
        if (w >= 1 && w <= kBmpMaxSide && h != 0 && h >= -kBmpMaxSide && h <= kBmpMaxSide) {
            // For 64 x 64 pixels at offset 54 the file is read up to byte 54 + 16384 = 16438;
            // anything after that is ignored.
            const uint64_t end = uint64_t(u32_at(&bytes[10])) + uint64_t(w) * uint64_t(h < 0 ? -h : h) * 4;
            // The sides alone allow 16 MiB, so this limit really bounds the offset the header
            // claims, before memory is taken for it.
            if (end <= (uint64_t(1) << 26)) {
                // Never below the header's size, or `rest` would wrap to a huge count.
                bytes.resize(size_t(end > uint64_t(kBmpHeader) ? end : uint64_t(kBmpHeader)));
                const size_t rest = bytes.size() - size_t(kBmpHeader);
                const size_t got = std::fread(bytes.data() + kBmpHeader, 1, rest, f);
                // Cut down to what was really read, so that pr_bmp_parse finds a short file short
                // instead of taking the zero filling for pixels.
                bytes.resize(size_t(kBmpHeader) + got);
                pixels = pr_bmp_parse(bytes.data(), bytes.size(), width, height);
            }
        }
    }
    std::fclose(f);
    return pixels;
}

void prompts_tick() {
    // Decided before the revision is raised below, so that textures decoded again ask for the new
    // family through prompts_kind_now.
    const int kind = pr_kind_decide();
    const int style = pr_style_of(kind);
    const uint32_t rev = xbox_bind_rev;
    const int msg = mk_msg_up();
    if (msg != s_tick.msg_was) {
        s_tick.msg_was = msg;
        if (style == kStyleKeyboard) raise_tex_rev();  // the keyboard prompt of action 0 follows the box
    }
    if (style != s_tick.was || rev != s_tick.bind_was) {
        // One raise covers a new style and new bindings together.
        if (s_tick.was >= 0) raise_tex_rev();
        const bool first_xbox = s_tick.was < 0 && style == kStyleXbox;
        if (style != s_tick.was && !first_xbox) mk_dbg("[PROMPTS] %s button prompts\n", pr_style_name(style));
        s_tick.was = style;
        s_tick.bind_was = rev;
        // While the text state is negative and a pad is in use, neither this step nor the periodic
        // one below touches the texts.
        if (s_kb_txt_state.load(std::memory_order_relaxed) >= 0 || style == kStyleKeyboard) text_apply(style);
    }
    const uint64_t now = mk_tick_ms();
    if ((s_kb_txt_state.load(std::memory_order_relaxed) >= 0 || style == kStyleKeyboard) &&
        now - s_tick.chk >= kTextCheckMs) {
        s_tick.chk = now;
        text_apply(style);
    }
    // As long as no texts are counted, this tries again at every tick for 30 seconds after a
    // loading picture, without waiting for the periodic check.
    if (s_kb_txt_n.load(std::memory_order_relaxed) == 0 && loading_seen_within(kTextWindowMs, false))
        text_apply(style);
}

void prompts_kb_pic(uint32_t* pixels, int32_t width, int32_t height, uint32_t signature) {
    // The match is made on the game's own pixels, so it has to come before any drawing into them.
    const int n = recognised_size(width, height) ? pr_which(pixels, width, height) : -1;
    if (n >= 0) {
        const char* name = s_pr_sig[n].name;
        const bool loading = is_loading(name);
        if (loading) note_loading_seen();
        // Dumped here because the next steps overwrite the picture.
        if (mk_getenv("MK_KBPIC_DUMP")) dump_raw(pixels, width, height);
        if (loading) kb_txt_apply(1);
        if (loading)
            kb_picture(pixels, uint32_t(width), uint32_t(height), n);  // loadl2, loadl3, loadl4: variants 0, 1, 2
        else
            pr_clear({pixels, width, height});
        mk_dbg("[PROMPTS] keyboard / mouse for the game's %s picture\n", name);
    } else if (width == 64 && height == 64 && loading_seen_within(kFlashWindowMs, true) && is_trigger_flash(pixels)) {
        pr_clear({pixels, width, height});
        mk_dbg("[PROMPTS] keyboard / mouse: the trigger's flash left out\n");
    }
    // The signature was handed in by the caller, so the changes made to the pixels above do not
    // affect this step.
    const int action = pr_sig_action(signature);
    if (action >= 0) pr_bound(pixels, width, height, action);
}

void prompts_pad_pic(uint32_t* pixels, int32_t width, int32_t height, uint32_t signature, int kind) {
    // The keyboard kind and unknown numbers from MK_PROMPTS_KIND are treated as Xbox, which skips
    // recognition and keeps default buttons untouched.
    if (kind != kPromptPlayStation && kind != kPromptXboxOne) kind = kPromptXbox;
    const int n = kind != kPromptXbox && recognised_size(width, height) ? pr_which(pixels, width, height) : -1;
    if (n >= 0) {
        const char* name = s_pr_sig[n].name;
        if (is_loading(name)) {
            note_loading_seen();
            kb_txt_apply(2);
        }
        const int model = kind == kPromptXboxOne ? 1 : pr_ps_model();
        pad_cache_entry& e = s_pad_cache[n];
        // Loaded on first need and again only when the model changes, which frees the picture of
        // the former model.
        if (e.model != model) load_replacement(e, model, name);
        // Copied only at exactly the game's size, as nothing is scaled; otherwise the game's
        // picture stays.
        if (e.pixels && e.width == width && e.height == height)
            std::memcpy(pixels, e.pixels, size_t(width) * size_t(height) * 4);
    }
    const int action = pr_sig_action(signature);
    if (action >= 0) pr_pad_bound(pixels, width, height, action, kind);
}

void prompt_pictures_reset_for_tests() {
    s_tick = tick_state{};
    for (pad_cache_entry& e : s_pad_cache) {
        // Freed before the entry is emptied, or the block would be lost. Model 0 then makes the
        // next use load the file again.
        std::free(e.pixels);
        e = {};
    }
    s_kbpic_dumps = 0;
    // Puts the committed table back in case a test changed its rows.
    std::memcpy(s_pr_sig, k_pr_sig_cells, sizeof s_pr_sig);
}
