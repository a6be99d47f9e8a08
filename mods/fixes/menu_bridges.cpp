// The front end's bridges to the menus' and languages' hooks: each hands the
// game's arguments to its hook before or after the game's body, keeps the
// guest registers where the hook may run guest code, and lets the main-menu
// input and the options draw be taken over. The start-up menu file's area
// moves out of the game's pool when its translation needs more room.
#include "mods/fixes/fix_text.h"
#include "mods/menus/lang.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menu_hooks.h"
#include "mods/menus/menus_tick.h"
#include "mods/menus/option_draw.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kStartupArea = 0x004ACCB0;  // the load area of the start-up menu file
constexpr uint32_t kStartupKind = 1;
constexpr uint32_t kAreaBuffer = 0x48, kAreaSize = 0x58;
constexpr uint32_t kObjectsFrom = 0x00010000;

// A hook that may run guest code: the seven registers come back after it.
template <class Hook>
void keeping_registers(Hook hook) {
    const vavodo_gpr_snapshot kept = vavodo_save_gprs();
    hook();
    vavodo_restore_gprs(kept);
}

// A hook that may take the call over (nonzero): then the game's body is
// skipped, its return made (the caller removes the arguments) with the
// registers as they came; else the body runs.
void taken_or_body(int (*hook)(uint32_t screen), void (*body)()) {
    const uint32_t screen = g_ecx;
    int taken = 0;
    keeping_registers([hook, screen, &taken] { taken = hook(screen); });
    if (taken) {
        g_esp += 4;
        return;
    }
    body();
}

}  // namespace

// Menu element draw (ecx the element).
void sub_000C8940() {
    const uint32_t element = g_ecx;
    mk_menu_el(element, vavodo_caller_ra());
    sub_000C8940_gen();
    mk_menu_el_done(element);
}

// Main-menu draw (ecx the screen): the hook adds its entries after the
// game's (and starts the credits songs' loader).
void sub_00078F50() {
    const uint32_t screen = g_ecx;
    sub_00078F50_gen();
    keeping_registers([screen] { mk_mm_draw(screen); });
}

// Main-menu input (ecx the screen): the hook may take the input.
void sub_00079180() { taken_or_body(mk_mm_down, sub_00079180_gen); }

// Main-menu colours (ecx the screen).
void sub_00079870() {
    const uint32_t screen = g_ecx;
    mk_mm_colors_pre(screen);
    sub_00079870_gen();
    keeping_registers([screen] { mk_mm_colors_post(screen); });
}

// Menu box draw ([esp+4] .. [esp+16]).
void sub_0007E500() {
    mk_menu_box(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3));
    sub_0007E500_gen();
}

// Menu text draw ([esp+4] the text).
void sub_0003F1C0() {
    mk_menu_text(vavodo_arg(0), vavodo_caller_ra());
    sub_0003F1C0_gen();
}

// Options screen draw (ecx the screen): the hook draws the pages of its own.
void sub_0007A4D0() { taken_or_body(mk_opt_draw, sub_0007A4D0_gen); }

// The front end's per-frame routine: the menus' tick first.
void sub_000E00E0() {
    keeping_registers([] { mk_menus_tick(); });
    sub_000E00E0_gen();
}

// Menu list draw (ecx the list; [esp+4], [esp+8]).
void sub_000D0700() {
    mk_menu_list(g_ecx, vavodo_arg(0), vavodo_arg(1));
    sub_000D0700_gen();
}

// Text line draw ([esp+16] the text object): the language hook may lay the
// line out anew; the object's pair is put back after the draw.
void sub_0003F210() {
    const uint32_t text = vavodo_arg(3);
    if (text < kObjectsFrom) {
        sub_0003F210_gen();
        return;
    }
    const uint32_t a = rd32(text + 4), b = rd32(text + 8);
    uint32_t a2 = 0, b2 = 0;
    if (!mk_lang_line(a, b, &a2, &b2)) {
        sub_0003F210_gen();
        return;
    }
    wr32(text + 4, a2);
    wr32(text + 8, b2);
    sub_0003F210_gen();
    mk_lang_line_back();
    wr32(text + 4, a);
    wr32(text + 8, b);
}

// Load-area allocation (ecx the area; [esp+4] the size, [esp+8] the kind;
// eax the buffer). The start-up menu file's area is made as large as its
// translation: outside the game's pool unless MK_LANG_AREAINPOOL, else (or
// when that allocation fails) by asking the game's pool for more.
void sub_000D3990() {
    if (g_ecx != kStartupArea || vavodo_arg(1) != kStartupKind) {
        sub_000D3990_gen();
        return;
    }
    const uint32_t asked = vavodo_arg(0);
    uint32_t wanted = mk_lang_startup_size();
    if (const char* size = mk_getenv("MK_STARTUP_AREA")) {
        const int32_t n = fixes::switch_number(size);
        wanted = n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    if (wanted <= asked) {
        sub_000D3990_gen();
        return;
    }
    if (!mk_getenv("MK_LANG_AREAINPOOL")) {
        const uint32_t area = xbox_ContiguousAlloc(wanted, 4096);
        if (area) {
            wr32(kStartupArea + kAreaSize, wanted);
            wr32(kStartupArea + kAreaBuffer, area);
            mk_dbg("[LANG] startup.BFF's area: %u -> %u bytes, outside the game's pool (%08X)\n", asked, wanted, area);
            vavodo_take_over(area, 0);
            return;
        }
    }
    mk_dbg("[LANG] startup.BFF's area: %u -> %u bytes\n", asked, wanted);
    vavodo_set_arg(0, wanted);
    sub_000D3990_gen();
}
