// Fuzz target of the extra players' pad script: the input read as the pad
// poll reads the file (at most one byte less than the buffer, ended by a
// zero), parsed, and its entries applied at a few times to a pad of exactly
// its size. The parse of the raw input, bounded by its size and not ended
// by a zero, must give the same entries. Every entry's control name ends
// inside its field and holds only characters above the blank. The same
// bytes are also read as the menus' player-1 script (from a copy of their
// own size), as the menus' test pad items at a few times, and as the menus'
// mouse script (every event's position within its bound).
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mods/coop/pad_script.h"
#include "mods/menus/script_text.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char text[kCoopPadTextBytes];
    const size_t read = size < kCoopPadTextBytes - 1 ? size : kCoopPadTextBytes - 1;
    memcpy(text, data, read);
    text[read] = 0;
    static coop_pad_entry entries[kCoopPadEntries];
    const int n = coop_pad_parse(text, sizeof text, entries, kCoopPadEntries);
    check(n >= 0 && n <= kCoopPadEntries);
    for (int i = 0; i < n; i++) {
        const size_t length = strnlen(entries[i].control, sizeof entries[i].control);
        check(length < sizeof entries[i].control);
        for (size_t k = 0; k < length; k++) check(static_cast<unsigned char>(entries[i].control[k]) > ' ');
    }

    // The raw input alone: a copy of its own size, so a read past it is found.
    std::unique_ptr<char[]> raw(new char[read ? read : 1]);
    memcpy(raw.get(), data, read);
    static coop_pad_entry again[kCoopPadEntries];
    check(coop_pad_parse(raw.get(), read, again, kCoopPadEntries) == n);
    check(memcmp(entries, again, sizeof(coop_pad_entry) * static_cast<size_t>(n)) == 0);

    const uint32_t times[] = {0, 99, 100, 199, 200, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t t : times) {
        std::unique_ptr<unsigned char[]> pad(new unsigned char[kCoopPadBytes]());
        coop_pad_apply(entries, n, t, pad.get());
        // Only the six button bits of the first byte, none of the second.
        check((pad[0] & 0xC0) == 0 && pad[1] == 0);
    }

    static p1_step steps[kP1Steps];
    const int m = p1_script_parse(raw.get(), read, steps, kP1Steps);
    check(m >= 0 && m <= kP1Steps);
    for (int i = 0; i < m; i++) check(strnlen(steps[i].token, sizeof steps[i].token) < sizeof steps[i].token);
    const uint64_t pad_times[] = {0, 149, 150, 1000, 0xFFFFFFFFull, ~0ull};
    for (uint64_t t : pad_times) {
        xbox_pad_state pad;
        coop_test_pad_at(text, t, &pad);
        // Only the three buttons and the two analog bytes the letters press.
        check((pad.buttons & ~(XPAD_DPAD_DOWN | XPAD_DPAD_LEFT | XPAD_START)) == 0);
        for (int k = XPAD_X; k <= XPAD_RT; k++) check(pad.analog[k] == 0);
        check(pad.lx == 0 && pad.ly == 0 && pad.rx == 0 && pad.ry == 0);
    }
    static mouse_event events[kMouseEvents];
    const int e = mouse_script_parse(raw.get(), read, events, kMouseEvents);
    check(e >= 0 && e <= kMouseEvents);
    for (int i = 0; i < e; i++)
        check(std::isfinite(events[i].x) && std::isfinite(events[i].y) && std::fabs(events[i].x) <= kMouseFar &&
              std::fabs(events[i].y) <= kMouseFar);
    return 0;
}
