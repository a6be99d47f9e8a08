// The save space check: whether drive U has room for one more saved game,
// how many 16 KB blocks are still missing, and the low-space screen that
// says so once a run and offers the console's memory management.
#include "guest/app/menu_list.h"
#include "guest/app/menu_panel.h"
#include "guest/app/save_space_text.h"
#include "guest/app/string_text.h"
#include "guest/core/controller_ports.h"
#include "runtime/vavodo.h"

namespace {

const uint32_t kSaveBytes = 808;
const uint8_t kUserDrive = 'U';
const uint32_t kDriveBytes = 12;
const uint32_t kShownOnce = 0x4AB109;   // byte: 1 once the screen was shown
const uint32_t kCountFormat = 0x17B6CC; // the block count's format text
const uint32_t kMessageId = 278, kFreeThemId = 296;
const uint32_t kMessageUnits = 256, kNumberUnits = 128;
const uint32_t kStopwatchBytes = 28;
const uint32_t kLaunchBytes = 3072;
const uint32_t kContinueBits = 0x110, kDashboardBits = 0x220;

// The drive's free bytes and the bytes a saved game needs. The query's
// outputs start at 0, so a drive that cannot be asked has no room.
struct Space {
    uint32_t needed = 0;
    uint64_t free = 0;
    bool room() const { return (free >> 32) != 0 || static_cast<uint32_t>(free) >= needed; }
    uint32_t missing_blocks() const { return (needed - static_cast<uint32_t>(free)) / 16384; }
};

uint32_t needed_bytes(uint32_t ra) {
    vavodo_call_cdecl(sub_000EF790, ra, {kSaveBytes});
    return g_eax;
}

void construct_drive(uint32_t drive, uint32_t ra) {
    g_ecx = drive;
    vavodo_call_args(sub_000F0C60, ra, {kUserDrive});
}

uint64_t free_bytes(uint32_t drive, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t counts = vavodo_locals(24, 4);
    for (uint32_t off = 0; off < 24; off += 4) wr32(counts + off, 0);
    g_ecx = drive;
    vavodo_call_args(sub_000F0CC0, ra, {counts, counts + 8, counts + 16});
    const uint64_t free = rd64(counts + 16);
    vavodo_locals_release(mark);
    return free;
}

void destroy_drive(uint32_t drive, uint32_t ra) {
    g_ecx = drive;
    vavodo_call(sub_000F0D80, ra);
}

// Formats `format` (with one value) into `units` units at `buffer`; a text
// that does not fit is cut and still terminated.
void format_wide(uint32_t buffer, uint32_t units, uint32_t format, uint32_t value, uint32_t ra) {
    wr16(buffer + 2 * (units - 1), 0);
    vavodo_call_cdecl(sub_001014A0, ra, {buffer, units - 1, format, value});
    if (g_eax == 0xFFFFFFFF) wr16(buffer + 2 * (units - 1), 0);
}

void launch_dashboard(uint32_t drive, uint32_t blocks, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(kLaunchBytes, 4);
    for (uint32_t off = 0; off < kLaunchBytes; off += 4) wr32(record + off, 0);
    g_ecx = drive;
    vavodo_call(sub_000F0CA0, ra);
    wr32(record + 0, 2);
    wr32(record + 4, 0);
    wr32(record + 8, g_eax & 0xFF);
    wr32(record + 12, blocks);
    vavodo_call_args(sub_000F8B9B, ra + 1, {0, record});
    vavodo_locals_release(mark);
}

}  // namespace

// Room test: al 1 when drive U can take one more saved game.
void sub_000D1030() {
    const uint32_t mark = g_esp;
    const uint32_t drive = vavodo_locals(kDriveBytes, 4);
    Space s;
    s.needed = needed_bytes(0x000D1031);
    construct_drive(drive, 0x000D1032);
    s.free = free_bytes(drive, 0x000D1033);
    vavodo_call(sub_000F0520, 0x000D1034);  // the language; not used
    const bool room = s.room();
    destroy_drive(drive, 0x000D1035);
    vavodo_locals_release(mark);
    vavodo_set_al(room ? 1 : 0);
    vavodo_ret();
}

// Block count: eax the 16 KB blocks still missing, 0 when there is room.
void sub_000D10F0() {
    const uint32_t mark = g_esp;
    const uint32_t drive = vavodo_locals(kDriveBytes, 4);
    Space s;
    construct_drive(drive, 0x000D10F1);
    s.needed = needed_bytes(0x000D10F2);
    s.free = free_bytes(drive, 0x000D10F3);
    vavodo_call(sub_000F0520, 0x000D10F4);  // the language; not used
    const uint32_t blocks = s.room() ? 0 : s.missing_blocks();
    destroy_drive(drive, 0x000D10F5);
    vavodo_locals_release(mark);
    g_eax = blocks;
    vavodo_ret();
}

// Low-space screen: once a run, when drive U is full, a panel with the
// blocks to free until a button of 0x110 (continue without saving) goes
// down; a button of 0x220 starts the dashboard's memory management.
void sub_000D12C0() {
    if (rd8(kShownOnce) == 1) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t drive = vavodo_locals(kDriveBytes, 4);
    Space s;
    s.needed = needed_bytes(0x000D12C1);
    construct_drive(drive, 0x000D12C2);
    s.free = free_bytes(drive, 0x000D12C3);
    if (s.room()) {
        destroy_drive(drive, 0x000D12C4);
        vavodo_locals_release(mark);
        vavodo_ret();
        return;
    }
    const uint32_t blocks = s.missing_blocks();
    const uint32_t message = vavodo_locals(2 * kMessageUnits, 4);
    const uint32_t number = vavodo_locals(2 * kNumberUnits, 4);
    format_wide(message, kMessageUnits, app::string_text(kMessageId, 0x000D12C5), 0, 0x000D12C6);
    format_wide(number, kNumberUnits, kCountFormat, blocks, 0x000D12C7);
    app::append_wide(message, kMessageUnits, number, 0x000D12C8);
    app::append_wide(message, kMessageUnits, app::string_text(kFreeThemId, 0x000D12CA), 0x000D12CB);

    const uint32_t watch = vavodo_locals(kStopwatchBytes, 8);
    g_ecx = watch;
    vavodo_call_args(sub_000F0C00, 0x000D12CD, {1});
    const uint32_t panel = vavodo_locals(app::MenuPanel::kBytes, 4);
    g_ecx = panel;
    vavodo_call(sub_000D0450, 0x000D12CE);
    g_ecx = panel;
    vavodo_call(sub_000D04B0, 0x000D12CF);
    wr32(panel + app::MenuPanel::kTitleId, 0);
    wr8(panel + app::MenuPanel::kIconsShown, 0);
    wr32(panel + app::MenuPanel::kTitleText, message);
    vavodo_call_cdecl(sub_000E0370, 0x000D12D0, {0, 0, 0});
    wr8(kShownOnce, 1);

    for (bool waiting = true; waiting;) {
        vavodo_call(sub_000E00E0, 0x000D12D1);
        g_ecx = panel;
        vavodo_call(sub_000C9B60, 0x000D12D2);
        vavodo_call(sub_000E01E0, 0x000D12D3);
        vavodo_call(sub_000E0280, 0x000D12D4);
        vavodo_call(sub_000E8B20, 0x000D12D5);
        for (uint32_t port = 0; port < pad::kPorts && waiting; port++) {
            const uint32_t buttons = rd32(pad::record(port) + pad::kPollBits);
            if (buttons & kContinueBits)
                waiting = false;
            else if (buttons & kDashboardBits)
                launch_dashboard(drive, blocks, 0x000D12D6);
        }
    }
    destroy_drive(drive, 0x000D12D8);
    vavodo_locals_release(mark);
    vavodo_ret();
}
