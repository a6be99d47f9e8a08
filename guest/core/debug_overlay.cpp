// The text overlay: during a frame callers queue formatted lines at pixel
// positions in one of three debug fonts; the screen draws them all at the end
// of the frame and empties the queue. Lines are grouped per font when they
// are queued, so each font's texture and states are set once per draw. The
// draw understands a small colour markup: '{' and a code character open a
// colour scope, '}' closes one.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

// TextOverlay at g:0x4CEAC4.
const uint32_t kLineCount = 0x4CEAC4, kFontIndex = 0x4CEAC8, kColourDepth = 0x4CEACC, kColourStack = 0x4CEAD0;
const uint32_t kColours = 0x4CEA50, kDigitColours = 0x4CEB10;
const uint32_t kFontLists = 0x4CEB38, kFontListBytes = 1028, kLineEntries = 0x4CF744, kTextUsed = 0x4CFF44,
               kTextEnd = 0x4D3F48;
const uint32_t kMaxLines = 256, kTextBytes = 16384, kFontCount = 3;
// colour_stack has 16 entries; the digit colours follow it directly.
const int32_t kDeepestScope = 15;

// The DebugFont records and their loaded byte.
const uint32_t kFonts = 0x4CAE70, kFontBytes = 5148, kFontLoaded = 5144;

// The draw's colour codes: a byte table of case numbers by code, then a
// word table of case addresses by number.
const uint32_t kCodeCases = 0xE44E8, kCaseTargets = 0xE44AC;

// The queue's format buffer.
const uint32_t kFormatBytes = 128;

uint32_t font_record(uint32_t index) {
    return kFonts + kFontBytes * index;
}

uint32_t font_list(uint32_t index) {
    return kFontLists + kFontListBytes * index;
}

// The reset's stores that the set-up shares.
void clear_queue() {
    wr32(kLineCount, 0);
    wr32(kColourStack, 0xFFFFFFFF);
    wr32(kColourDepth, 0);
    wr32(kFontIndex, 1);
    wr32(kTextUsed, 0);
}

// The current scope depth, held within the colour stack.
int32_t scope_depth() {
    const int32_t depth = static_cast<int32_t>(rd32(kColourDepth));
    return depth < 0 ? 0 : depth > kDeepestScope ? kDeepestScope : depth;
}

// Opening a scope below the deepest one reuses the deepest entry: deeper
// scopes would store their colours over the digit colours and beyond.
int32_t open_scope() {
    const int32_t depth = scope_depth();
    const int32_t opened = depth < kDeepestScope ? depth + 1 : kDeepestScope;
    wr32(kColourDepth, static_cast<uint32_t>(opened));
    return opened;
}

uint32_t char_width(uint32_t font, uint8_t c, uint32_t return_address) {
    g_ecx = font;
    vavodo_call_args(sub_000E5AF0, return_address, {c});
    return g_eax;
}

// Draws one queued line of `font` from (x, y). Returns false when a colour
// code reached a case this routine does not know (the indirect path took
// over).
bool draw_line(uint32_t font, uint32_t x, uint32_t y, uint32_t text) {
    for (uint32_t p = text;; p++) {
        const uint8_t c = rd8(p);
        if (c == 0) return true;
        if (c == '\t') {
            x = (x & ~31u) + 32;
        } else if (c == ' ') {
            x += char_width(font, c, 0x000E4274);
        } else if (c == '}') {
            if (rd8(p + 1) != '}') {
                const int32_t depth = scope_depth();
                wr32(kColourDepth, static_cast<uint32_t>(depth > 0 ? depth - 1 : 0));
            }
        } else if (c == '{') {
            const int32_t before = scope_depth();
            const int32_t depth = open_scope();
            const uint8_t code = rd8(p + 1);
            if (code > 0x7D) {
                p++;  // the scope keeps whatever colour its entry held
                continue;
            }
            const uint32_t target = rd32(kCaseTargets + 4 * rd8(kCodeCases + code));
            uint32_t colour = 0;
            bool set_colour = true, skip_code = true;
            switch (target) {
            case 0xE4352:
            case 0xE435E:  // would rescan the brace for ever: the brace is dropped instead
                wr32(kColourDepth, static_cast<uint32_t>(before));
                set_colour = false;
                skip_code = false;
                break;
            case 0xE4364: colour = 0xFFFF2020; break;
            case 0xE4374: colour = 0xFFFF8000; break;
            case 0xE4384: colour = 0xFFFFFF00; break;
            case 0xE4394: colour = 0xFF00FF00; break;
            case 0xE43A4: colour = 0xFF0000FF; break;
            case 0xE43B4: colour = 0xFFFF00FF; break;
            case 0xE43C4: colour = 0xFF00FFFF; break;
            case 0xE43D4: colour = 0xFFFFFFFF; break;
            case 0xE43E1: colour = 0x48FFFFFF; break;
            case 0xE43EE: colour = 0xFF808080; break;
            case 0xE43FB: colour = rd32(kColours + 4 * static_cast<uint32_t>(static_cast<int8_t>(code))); break;
            case 0xE4455: set_colour = false; break;
            case 0xE4456:
                set_colour = false;
                skip_code = false;
                break;
            default: vavodo_ijump(target); return false;
            }
            if (set_colour) wr32(kColourStack + 4 * static_cast<uint32_t>(depth), colour);
            // A code that is the terminator ends the line rather than being stepped over.
            if (skip_code && code != 0) p++;
        } else {
            const uint32_t colour = rd32(kColourStack + 4 * static_cast<uint32_t>(scope_depth()));
            g_ecx = font;
            vavodo_call_args(sub_000E5BD0, 0x000E4275,
                             {vavodo_bits(vavodo_f32(static_cast<double>(static_cast<int32_t>(x)))),
                              vavodo_bits(vavodo_f32(static_cast<double>(static_cast<int32_t>(y)))), colour, c, 0});
            x += char_width(font, c, 0x000E4276);
        }
    }
}

}  // namespace

// Queue a formatted line (x, y, format, values...; the caller removes them).
// The guest formats into a 128-byte stack buffer without a bound; here the
// text is cut at 127 characters. A line that would pass the 256 line
// entries, the 16384 bytes of text or its font's 256-entry list is dropped
// whole: the guest would write it over the neighbouring records.
void sub_000E4600() {
    const uint32_t entry_esp = g_esp;
    const uint32_t x = vavodo_arg(0), y = vavodo_arg(1), format = vavodo_arg(2);
    const uint32_t buffer = vavodo_locals(kFormatBytes, 4);
    const uint32_t length = crt_format_into(buffer, kFormatBytes, format, entry_esp + 16);
    if (length != 0) {
        const uint32_t n = rd32(kLineCount);
        const uint32_t used = rd32(kTextUsed) + length + 1;
        const uint32_t list = font_list(rd32(kFontIndex));
        const uint32_t in_list = rd32(list);
        if (n >= kMaxLines || used > kTextBytes || in_list >= kMaxLines) {
            VAVODO_LOG_ONCE("[OVERLAY] queue full\n");
        } else {
            const uint32_t entry = kLineEntries + 8 * n;
            wr16(entry, static_cast<uint16_t>(x));
            wr16(entry + 2, static_cast<uint16_t>(y));
            const uint32_t text = kTextEnd - used;
            for (uint32_t i = 0; i <= length; i++) wr8(text + i, rd8(buffer + i));
            wr32(kTextUsed, used);
            wr32(entry + 4, text);
            wr32(kLineCount, n + 1);
            wr32(list + 4 + 4 * in_list, entry);
            wr32(list, in_list + 1);
        }
    }
    vavodo_locals_release(entry_esp);
    vavodo_ret();
}

// Draw every queued line, font 0 first, each font's lines in queue order;
// eax = 0. The queue stays as it is.
void sub_000E4270() {
    vavodo_call(sub_000E1DE0, 0x000E4271);
    g_ecx = font_record(0);
    vavodo_call(sub_000E5B00, 0x000E4272);
    for (uint32_t k = 0; k < kFontCount; k++) {
        const uint32_t font = font_record(k), list = font_list(k);
        const uint32_t count = rd32(list);
        if (count == 0 || rd8(font + kFontLoaded) == 0) continue;
        g_ecx = font;
        vavodo_call(sub_000E5B00, 0x000E4273);
        for (uint32_t i = 0; i < count && i < kMaxLines; i++) {
            const uint32_t entry = rd32(list + 4 + 4 * i);
            // An unknown colour case went on through the indirect jump,
            // which has returned to our caller.
            if (!draw_line(font, rd16(entry), rd16(entry + 2), rd32(entry + 4))) return;
        }
    }
    g_eax = 0;
    vavodo_ret();
}

// Reset the queue. The digit colours stay.
void sub_000E45C0() {
    clear_queue();
    for (uint32_t k = 0; k < kFontCount; k++) wr32(font_list(k), 0);
    vavodo_ret();
}

// Set-up: the queue cleared, the ten digit colours white, font 1 built;
// al = 1.
void sub_000E4570() {
    clear_queue();
    for (uint32_t d = 0; d < 10; d++) wr32(kDigitColours + 4 * d, 0xFFFFFFFF);
    g_ecx = font_record(1);
    vavodo_call(sub_000E58C0, 0x000E4571);
    vavodo_set_al(1);
    vavodo_ret();
}

// (font index; the caller removes it): the font of new lines; eax = it.
void sub_000E41F0() {
    g_eax = vavodo_arg(0);
    wr32(kFontIndex, g_eax);
    vavodo_ret();
}

// Line height of the current font.
void sub_000E4220() {
    g_eax = rd32(font_record(rd32(kFontIndex)));
    vavodo_ret();
}

// (character; the caller removes it): its width in the current font.
void sub_000E4200() {
    const uint8_t c = static_cast<uint8_t>(vavodo_arg(0));
    g_ecx = font_record(rd32(kFontIndex));
    vavodo_call_args(sub_000E5AF0, 0x000E4201, {c});
    vavodo_ret();
}

// (code character, a signed byte; the caller removes it): the address of
// its colour-table entry.
void sub_000E4260() {
    const int8_t code = static_cast<int8_t>(vavodo_arg(0));
    g_eax = kColours + 4 * static_cast<uint32_t>(static_cast<int32_t>(code));
    vavodo_ret();
}

// Screen width and height of the debug displays.
void sub_000E4240() {
    g_eax = 640;
    vavodo_ret();
}

void sub_000E4250() {
    g_eax = 480;
    vavodo_ret();
}
