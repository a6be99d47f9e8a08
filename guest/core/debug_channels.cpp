// Debug channels: ten numbered channels, each with a name, watched values
// (items) and a ring of the last 16 printed lines. The current channel is
// shown as a panel on the right half of the screen that fades in and out.
#include <bit>
#include <utility>

#include "guest/crt/crt.h"
#include "guest/core/render_state.h"
#include "runtime/vavodo.h"

namespace {

// DebugChannel records (3276 bytes) from g:0x4D9688.
const uint32_t kChannels = 0x4D9688, kChannelBytes = 3276, kChannelCount = 10;
const uint32_t kItemCount = 0, kFixedCount = 4, kShownLines = 8, kPrintCounter = 12, kWriteIndex = 16, kName = 20,
               kItems = 52, kFixedLines = 972, kRing = 2252;
const uint32_t kItemBytes = 40, kMaxItems = 23, kLineBytes = 64, kRingLines = 16;

// Panel state and the background switch.
const uint32_t kPanelState = 0x4D9678, kCurrent = 0x4D967C, kFade = 0x4D9680, kBackground = 0x4E1680;
const uint32_t kFadingIn = 0, kShown = 1, kFadingOut = 2, kHidden = 3;

// Game image: the channel table, the setting's name, the fade constants,
// the format texts and the item cases' table.
const uint32_t kChannelTable = 0x1C35A0, kClosingNumber = 10;
const uint32_t kBackgroundSetting = 0x17C274;
const uint32_t kFadeSpeed = 0x17C270, kFadeLimit = 0x17C26C, kLowerBound = 0x18AC58, kColourScale = 0x170458;
const uint32_t kOpenScope = 0x17C2EC, kNameFormat = 0x17C2E0, kLineFormat = 0x1702F4, kCloseScope = 0x17C1C8;
const uint32_t kItemCases = 0xE53D0;

// measured.frame_seconds of the frame clock, and colour '7' of OverlayColours.
const uint32_t kFrameSeconds = 0x4B8BC0, kColourSeven = 0x4CEA50 + 4 * '7';

// The print's text buffer: the 256 bytes below the entry stack pointer.
const uint32_t kTextBytes = 256;

uint32_t channel(uint32_t n) {
    return kChannels + kChannelBytes * n;
}

// A channel number outside 0..9 would write outside the ten records.
bool is_channel(uint32_t n, const char* routine) {
    if (n < kChannelCount) return true;
    VAVODO_LOG_ONCE("[CHANNEL] %s on channel %u ignored: channels are 0 to 9\n", routine, n);
    return false;
}

// Copies at most `limit` characters of guest text and zero-fills the rest
// of the `limit` bytes, as the runtime's bounded copy does.
void copy_text(uint32_t to, uint32_t from, uint32_t limit) {
    uint32_t i = 0;
    for (; i < limit; i++) {
        const uint8_t c = rd8(from + i);
        if (!c) break;
        wr8(to + i, c);
    }
    for (; i < limit; i++) wr8(to + i, 0);
}

uint32_t next_line(uint32_t k) {
    return k == kRingLines - 1 ? 0 : k + 1;
}

uint32_t line_height(uint32_t return_address) {
    vavodo_call(sub_000E4220, return_address);
    return g_eax;
}

}  // namespace

// Set-up of all channels from the channel table.
void sub_000E50A0() {
    wr32(kPanelState, kHidden);
    wr32(kCurrent, 0);
    wr32(kFade, 0);
    vavodo_call_cdecl(sub_000E3AF0, 0x000E50A1, {kBackgroundSetting});
    const uint32_t value = g_eax;
    wr8(kBackground, value == 0 || rd32(value) != 0 ? 1 : 0);
    for (uint32_t n = 0; n < kChannelCount; n++) {
        uint32_t entry = kChannelTable;
        while (rd32(entry) != n && rd32(entry) != kClosingNumber) entry += 12;
        const uint32_t record = channel(n);
        copy_text(record + kName, rd32(entry + 4), 31);
        wr8(record + kName + 31, 0);
        // The ring holds 16 lines: a table count above that would move the
        // write index past the ring into the next channel's record.
        int32_t shown = static_cast<int32_t>(rd32(entry + 8));
        if (shown > static_cast<int32_t>(kRingLines)) shown = kRingLines;
        wr32(record + kShownLines, static_cast<uint32_t>(shown));
        wr32(record + kWriteIndex, static_cast<uint32_t>(shown - 1));
        wr32(record + kPrintCounter, 0);
        wr32(record + kItemCount, 0);
        wr32(record + kFixedCount, 0);
        for (uint32_t k = 0; k < kRingLines; k++) wr8(record + kRing + kLineBytes * k, 0);
    }
    vavodo_ret();
}

// The start-up's entry for the set-up.
void sub_000E56B0() {
    vavodo_call(sub_000E50A0, 0x000E56B1);
    vavodo_ret();
}

// Print (channel, format, values...; the caller removes them). The text is
// formatted into the 256 bytes below the entry stack pointer, where the
// replacement reads it after this body; it is cut at 255 characters there
// (the guest formatted without a bound, over its return address) and at 63
// in the ring.
void sub_000E5220_gen() {
    const uint32_t entry_esp = g_esp;
    const uint32_t n = vavodo_arg(0);
    const uint32_t text = entry_esp - kTextBytes;
    crt_format_into(text, kTextBytes, vavodo_arg(1), entry_esp + 12);
    if (is_channel(n, "print")) {
        const uint32_t record = channel(n);
        const uint32_t write = rd32(record + kWriteIndex);
        const uint32_t line = record + kRing + kLineBytes * write;
        copy_text(line, text, kLineBytes - 1);
        wr8(line + kLineBytes - 1, 0);
        wr32(record + kPrintCounter, next_line(rd32(record + kPrintCounter)));
        wr32(record + kWriteIndex, next_line(write));
    }
    vavodo_ret();
}

// Add an item (channel, label, type, address of the variable); beyond the
// 23rd nothing happens.
void sub_000E51B0() {
    const uint32_t n = vavodo_arg(0);
    if (is_channel(n, "add item")) {
        const uint32_t record = channel(n);
        const uint32_t count = rd32(record + kItemCount);
        if (count != kMaxItems) {
            const uint32_t item = record + kItems + kItemBytes * count;
            copy_text(item, vavodo_arg(1), 31);
            wr8(item + 31, 0);
            wr32(item + 32, vavodo_arg(2));
            wr32(item + 36, vavodo_arg(3));
            wr32(record + kItemCount, count + 1);
        }
    }
    vavodo_ret();
}

// Filler bytes before the add-item routine fall into it.
void sub_000E51A4() {
    vavodo_jump(sub_000E51B0);
}

// Clear a channel's fixed-line count (channel).
void sub_000E5200() {
    const uint32_t n = vavodo_arg(0);
    if (is_channel(n, "clear")) wr32(channel(n) + kFixedCount, 0);
    vavodo_ret();
}

// Toggle the panel: shown -> fading out, hidden -> fading in (eax 0); while
// fading nothing changes and eax = state - 3.
void sub_000E5180() {
    const uint32_t state = rd32(kPanelState);
    if (state == kShown || state == kHidden) {
        wr32(kPanelState, state == kShown ? kFadingOut : kFadingIn);
        g_eax = 0;
    } else {
        g_eax = state - 3;
    }
    vavodo_ret();
}

// Per-frame fade and draw of the current channel.
void sub_000E56C0() {
    const uint32_t state = rd32(kPanelState);
    const double dt = rdf(kFrameSeconds);
    if (state == kFadingIn) {
        const float fade = vavodo_f32(static_cast<double>(rdf(kFade)) + static_cast<double>(rdf(kFadeSpeed)) * dt);
        wrf(kFade, fade);
        if (fade > rdf(kFadeLimit)) {
            wrf(kFade, rdf(kFadeLimit));
            wr32(kPanelState, kShown);
        }
    } else if (state == kFadingOut) {
        const float fade = vavodo_f32(static_cast<double>(rdf(kFade)) - static_cast<double>(rdf(kFadeSpeed)) * dt);
        wrf(kFade, fade);
        if (fade < rdf(kLowerBound)) {
            wr32(kFade, 0);
            wr32(kPanelState, kHidden);
        }
    }
    // Checked after the fades: the frame that finishes fading out draws nothing.
    if (rd32(kPanelState) == kHidden) {
        vavodo_ret();
        return;
    }
    vavodo_fpush(static_cast<double>(rdf(kFade)) * static_cast<double>(rdf(kColourScale)));
    vavodo_call(sub_000FF7BC, 0x000E56C1);
    wr8(kColourSeven, 0xFF);
    wr8(kColourSeven + 1, 0xFF);
    wr8(kColourSeven + 2, 0xFF);
    wr8(kColourSeven + 3, static_cast<uint8_t>(g_eax));
    const uint32_t record = channel(rd32(kCurrent));
    if (rd8(kBackground)) {
        const uint32_t height = line_height(0x000E56C2);
        const uint32_t lines =
            rd32(record + kItemCount) + rd32(record + kFixedCount) + rd32(record + kShownLines) + 1;
        vavodo_call_cdecl(sub_000E5520, 0x000E56C3, {height * lines + 42});
    }
    g_ecx = record;
    vavodo_jump(sub_000E5400);
}

// Panel of a channel (ecx): name, items, fixed lines and the last ring lines
// on the right half of the screen, in colour '7', then the overlay's draw.
void sub_000E5400() {
    const uint32_t record = g_ecx;
    vavodo_call(sub_000E45C0, 0x000E5401);
    vavodo_call_cdecl(sub_000E4600, 0x000E5402, {0, 0, kOpenScope, '7'});
    vavodo_call_cdecl(sub_000E4600, 0x000E5403, {320, 32, kNameFormat, record + kName});
    const uint32_t height = line_height(0x000E5404);
    uint32_t y = height + 36;
    const uint32_t items = rd32(record + kItemCount);
    for (uint32_t i = 0; i < items; i++) {
        g_ecx = record + kItems + kItemBytes * i;
        vavodo_call_args(sub_000E52A0, 0x000E5405, {320, y});
        y += height;
    }
    const uint32_t fixed = rd32(record + kFixedCount);
    for (uint32_t k = 0; k < fixed; k++) {
        vavodo_call_cdecl(sub_000E4600, 0x000E5406, {320, y, kLineFormat, record + kFixedLines + kLineBytes * k});
        y += height;
    }
    const uint32_t shown = rd32(record + kShownLines);
    if (shown) {
        y += 4;
        int32_t k = static_cast<int32_t>(rd32(record + kWriteIndex)) - static_cast<int32_t>(shown);
        if (k < 0) k += kRingLines;
        uint32_t line = static_cast<uint32_t>(k);
        for (uint32_t j = 0; j < shown; j++) {
            vavodo_call_cdecl(sub_000E4600, 0x000E5407, {320, y, kLineFormat, record + kRing + kLineBytes * line});
            y += height;
            line = next_line(line);
        }
    }
    vavodo_call_cdecl(sub_000E4600, 0x000E5408, {0, 0, kCloseScope});
    vavodo_jump(sub_000E4270);
}

// Panel background (bottom y): blending states, the colour vertex format and
// a strip from (317, 28) to (640, bottom), its left edge at the fade's alpha.
void sub_000E5520() {
    const int32_t bottom = static_cast<int32_t>(vavodo_arg(0));
    render_state(0x40344, 0x302, 0x124488, 0x000E5521);  // source alpha
    render_state(0x40348, 0x303, 0x12448C, 0x000E5522);  // one minus source alpha
    render_state(0x40300, 0, 0x124480, 0x000E5523);      // alpha test off
    render_state(0x40354, 0x207, 0x124474, 0x000E5524);  // depth function always
    vavodo_call_cdecl(sub_000E2000, 0x000E5525, {36});
    wr32(0x1241C0, 2);
    wr32(0x1241D0, 2);
    wr32(0x1241C8, 0);
    wr32(0x1241D8, 0);
    wr32(0x12418C, rd32(0x12418C) | 0x800);
    const uint32_t alpha =
        static_cast<uint32_t>(vavodo_fist32(static_cast<double>(rdf(kFade)) * static_cast<double>(rdf(kColourScale))));
    const uint32_t left = alpha << 24 | 0x60, right = 0x60;
    const float one = 1.0f, x0 = 317.0f, x1 = 640.0f, top = 28.0f, low = static_cast<float>(bottom);
    const float xs[] = {x0, x0, x1, x1}, ys[] = {top, low, top, low};
    const uint32_t colours[] = {left, left, right, right};
    const uint32_t mark = g_esp;
    const uint32_t vertices = vavodo_locals(80, 4);
    for (uint32_t v = 0; v < 4; v++) {
        wrf(vertices + 20 * v, xs[v]);
        wrf(vertices + 20 * v + 4, ys[v]);
        wrf(vertices + 20 * v + 8, one);
        wrf(vertices + 20 * v + 12, one);
        wr32(vertices + 20 * v + 16, colours[v]);
    }
    vavodo_call_args(sub_001181A0, 0x000E5526, {6, 4, vertices, 20});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// One item's line (ecx the item; x, y): the case for its type comes from the
// game image's table; pops 8.
void sub_000E52A0() {
    const uint32_t item = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1);
    const uint32_t type = rd32(item + 32), variable = rd32(item + 36);
    if (type - 1 > 8) {
        vavodo_ret(8);
        return;
    }
    const uint32_t target = rd32(kItemCases + 4 * (type - 1));
    const uint32_t ra = 0x000E52A1;
    auto widened = [](uint32_t address) {
        const uint64_t bits = std::bit_cast<uint64_t>(static_cast<double>(rdf(address)));
        return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
    };
    switch (target) {
    case 0xE52B4:
        vavodo_call_cdecl(sub_000E4600, ra, {x, y, 0x17C2D8, item,
                                            static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(rd8(variable))))});
        break;
    case 0xE52D6: vavodo_call_cdecl(sub_000E4600, ra, {x, y, 0x17C2D8, item, rd32(variable)}); break;
    case 0xE52E7: vavodo_call_cdecl(sub_000E4600, ra, {x, y, 0x17C2CC, item, rd32(variable)}); break;
    case 0xE5308: {
        const auto v = widened(variable);
        vavodo_call_cdecl(sub_000E4600, ra, {x, y, 0x17C2C4, item, v.first, v.second});
        break;
    }
    case 0xE532E: {
        const auto a = widened(variable), b = widened(variable + 4), c = widened(variable + 8);
        vavodo_call_cdecl(sub_000E4600, ra,
                          {x, y, 0x17C2AC, item, a.first, a.second, b.first, b.second, c.first, c.second});
        break;
    }
    case 0xE5362:
        if (rd8(variable)) vavodo_call_cdecl(sub_000E4600, ra, {x, y, 0x17C2A4, item, variable});
        else vavodo_call_cdecl(sub_000E4600, ra, {x, y, 0x17C298, item});
        break;
    case 0xE539F: vavodo_call_cdecl(sub_000E4600, ra, {x, y, 0x17C290, item, rd8(variable)}); break;
    case 0xE53AE: vavodo_call_cdecl(sub_000E4600, ra, {x, y, 0x17C288, item, variable}); break;
    case 0xE53CA: break;
    default: vavodo_ijump(target); return;
    }
    vavodo_ret(8);
}
