// The game's debug console: a ring of 250 text lines that the debug print
// appends to, guarded by GameLock (a kernel critical section) because the
// loading-screen thread draws while the game thread prints.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

// DebugConsole at g:0x4BB400.
const uint32_t kConsole = 0x4BB400;
const uint32_t kGameLock = kConsole;
const uint32_t kFlags = 0x4BB420, kViewLine = 0x4BB428, kTopLine = 0x4BB42C, kCountedLine = 0x4BB430,
               kOldestLine = 0x4BB434, kWriteLine = 0x4BB438, kColumn = 0x4BB43C, kVisibleLines = 0x4BB440,
               kColumns = 0x4BB444, kLineHeight = 0x4BB448, kLines = 0x4BB44C, kReady = 0x4CAE4C;
const uint32_t kRingLines = 250, kLineBytes = 256, kLastColumn = 254;
const uint32_t kFollow = 1, kShown = 2;

// The game's kernel import slots for GameLock.
const uint32_t kSlotLeave = 0x16FFA0, kSlotEnter = 0x16FFA4, kSlotInitialise = 0x16FFA8;

// The overlay's current font index and the DebugFont records (5148 bytes each).
const uint32_t kFontIndex = 0x4CEAC8, kFonts = 0x4CAE70, kFontBytes = 5148;

// The print's text buffer: the 512 bytes below the entry stack pointer.
const uint32_t kTextBytes = 512;

uint32_t next_line(uint32_t line) {
    return line + 1 == kRingLines ? 0 : line + 1;
}

uint32_t line_address(uint32_t line) {
    return kLines + kLineBytes * line;
}

// A kernel import through its slot word: stdcall, the lock's address.
void lock_call(uint32_t slot, uint32_t return_address) {
    vavodo_push32(kGameLock);
    vavodo_icall(rd32(slot), return_address);
}

void append(uint32_t text) {
    uint32_t write = rd32(kWriteLine), column = rd32(kColumn);
    for (uint32_t p = text;; p++) {
        const uint8_t c = rd8(p);
        if (!c) break;
        if (c == '\n') {
            write = next_line(write);
            column = 0;
            wr8(line_address(write), 0);
            if (write == rd32(kOldestLine)) wr32(kOldestLine, next_line(write));
            if (rd32(kFlags) & kFollow) wr32(kViewLine, next_line(rd32(kViewLine)));
        } else if (column <= kLastColumn) {
            wr8(line_address(write) + column, c);
            wr8(line_address(write) + column + 1, 0);
            column++;
        }
    }
    wr32(kWriteLine, write);
    wr32(kColumn, column);
}

}  // namespace

// Debug print (format, values...; the caller removes them). The text is
// formatted into the 512 bytes below the entry stack pointer, where the
// replacement reads it after this body. The guest formats there without a
// bound, so a text past 511 characters would run over the return address:
// here it is cut at 511 characters and always terminated.
void sub_000E3CA0_gen() {
    const uint32_t entry_esp = g_esp;
    const uint32_t text = entry_esp - kTextBytes;
    crt_format_into(text, kTextBytes, vavodo_arg(0), entry_esp + 8);
    // The guest's own frame: its callees' stack lies below the buffer.
    g_esp = text - 4;
    lock_call(kSlotEnter, 0x000E3CA1);
    append(text);
    lock_call(kSlotLeave, 0x000E3CA2);
    g_esp = entry_esp;
    vavodo_ret();
}

// Reset the ring.
void sub_000E3C50() {
    wr32(kFlags, rd32(kFlags) & ~kFollow);
    for (uint32_t field : {kViewLine, kTopLine, kCountedLine, kOldestLine, kWriteLine, kColumn}) wr32(field, 0);
    for (uint32_t line = 0; line < kRingLines; line++) wr8(line_address(line), 0);
    vavodo_ret();
}

// Count the held lines and compute top_line: eax held, ecx top_line,
// edx visible_lines.
void sub_000E3DB0() {
    const int32_t write = static_cast<int32_t>(rd32(kWriteLine));
    const int32_t visible = static_cast<int32_t>(rd32(kVisibleLines));
    int32_t held = write - static_cast<int32_t>(rd32(kOldestLine));
    if (held < 0) held += kRingLines;
    wr32(kCountedLine, static_cast<uint32_t>(write));
    int32_t top = write - visible;
    if (top < 0 || held < visible) top = (write - visible) + static_cast<int32_t>(kRingLines);
    wr32(kTopLine, static_cast<uint32_t>(top));
    g_eax = static_cast<uint32_t>(held);
    g_ecx = static_cast<uint32_t>(top);
    g_edx = static_cast<uint32_t>(visible);
    vavodo_ret();
}

// Is the console shown: eax = bit 1 of flags.
void sub_000E3C40() {
    g_eax = (rd32(kFlags) & kShown) >> 1;
    vavodo_ret();
}

// Set-up: the lock, a reset and a first count; al = 1.
void sub_000E4160() {
    wr32(kVisibleLines, 0);
    wr32(kLineHeight, 1);
    lock_call(kSlotInitialise, 0x000E4161);
    vavodo_call(sub_000E3C50, 0x000E4162);
    vavodo_call(sub_000E3DB0, 0x000E4163);
    wr8(kReady, 1);
    vavodo_set_al(1);
    vavodo_ret();
}

// Layout from the current overlay font: line height, visible lines and
// columns; eax = columns.
void sub_000E3BD0() {
    const uint32_t font = kFonts + kFontBytes * rd32(kFontIndex);
    int32_t height = static_cast<int32_t>(rd32(font));
    if (height <= 0) height = 10;
    wr32(kLineHeight, static_cast<uint32_t>(height));
    wr32(kVisibleLines, height > 480 ? 1u : static_cast<uint32_t>(400 / height - 2));
    vavodo_push32(' ');
    g_ecx = font;
    vavodo_call(sub_000E5AF0, 0x000E3BD1);
    const int32_t space = static_cast<int32_t>(g_eax);
    const uint32_t columns = static_cast<uint32_t>(vavodo_div32s(640, space, 0x000E3BD0));
    wr32(kColumns, columns);
    g_eax = columns;
    vavodo_ret();
}
