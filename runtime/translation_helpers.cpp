// The out-of-line helpers of translated code: division faults, the string
// instructions and guest text.
#include <cstdio>
#include <cstring>

#include "runtime/address_space.h"
#include "runtime/dispatch.h"
#include "runtime/guest_divide.h"
#include "runtime/guest_strings.h"

namespace {

// Division sites already reported; a site first seen when the table is full
// reports every time (the table only keeps the log short).
const int kDivSites = 256;
uint32_t s_div_sites[kDivSites];
int s_div_used;

// Looks the site up among those recorded and, when it is new, records it and returns true.
bool first_report(uint32_t site) {
    int used = __atomic_load_n(&s_div_used, __ATOMIC_ACQUIRE);
    for (int i = 0; i < used; i++)
        if (__atomic_load_n(&s_div_sites[i], __ATOMIC_RELAXED) == site) return false;
    // The atomic add hands each new site its own slot, so two threads reporting at once don't
    // write over each other's entry.
    int slot = __atomic_fetch_add(&s_div_used, 1, __ATOMIC_ACQ_REL);
    if (slot < kDivSites) __atomic_store_n(&s_div_sites[slot], site, __ATOMIC_RELAXED);
    else __atomic_store_n(&s_div_used, kDivSites, __ATOMIC_RELAXED);
    return true;
}

// One past the last guest address; it needs 64 bits, as do the sums compared with it.
const uint64_t kWindowEnd = uint64_t{1} << 32;
const uint64_t kApertureStart = 0xFE000000u;

}  // namespace

// The site alone decides whether a line is printed: after a division by zero there, an overflow at
// the same site stays silent. Control returns to the caller either way.
void vavodo_div_fault(uint32_t site, int overflow) {
    if (!first_report(site)) return;
    fprintf(stderr, overflow ? "[DIV] guest division overflow at 0x%08X\n" : "[DIV] guest division by zero at 0x%08X\n",
            site);
    fflush(stderr);
}

// Leaves the registers as the instruction would: g_ecx at 0, g_esi and g_edi moved by the bytes
// copied, forwards or backwards by g_df.
void vavodo_rep_movs(uint32_t unit) {
    if (unit != 1 && unit != 2 && unit != 4) {
        vavodo_unimpl("rep movs with an element size other than 1, 2 or 4", 0);
        return;
    }
    // In 64 bits because the byte count can outgrow 32: 0x40000000 elements of 4 bytes make
    // 0x100000000.
    uint64_t n = uint64_t{g_ecx} * unit;
    // Overlap matters: moving 4 single bytes from 0x1000 to 0x1001 repeats the first byte through
    // the target, which memcpy doesn't promise.
    uint64_t src = g_esi, dst = g_edi;
    // The host block move only where the element-wise copy could not differ.
    bool apart = src + n <= dst || dst + n <= src;
    // With g_df set the copy runs downwards from the start addresses, so the ranges computed above
    // would not be the ones touched.
    if (g_df == 0 && apart && src + n <= kApertureStart && dst + n <= kApertureStart) {
        std::memcpy(vavodo_host(g_edi), vavodo_host(g_esi), n);
        g_esi += static_cast<uint32_t>(n);
        g_edi += static_cast<uint32_t>(n);
        g_ecx = 0;
        return;
    }
    // Backwards, the step is the unit's two's complement: for 4 it is 0xFFFFFFFC, and adding it
    // wraps to 4 less.
    uint32_t step = g_df ? 0u - unit : unit;
    for (; g_ecx; g_ecx--) {
        // The whole element is read before any of it is written, and the next read sees that
        // write, which gives overlapping moves their element-by-element result.
        uint32_t v = unit == 1 ? rd8(g_esi) : unit == 2 ? rd16(g_esi) : rd32(g_esi);
        if (unit == 1) wr8(g_edi, static_cast<uint8_t>(v));
        else if (unit == 2) wr16(g_edi, static_cast<uint16_t>(v));
        else wr32(g_edi, v);
        g_esi += step;
        g_edi += step;
    }
}

void vavodo_rep_stos(uint32_t unit) {
    if (unit != 1 && unit != 2 && unit != 4) {
        vavodo_unimpl("rep stos with an element size other than 1, 2 or 4", 0);
        return;
    }
    uint64_t n = uint64_t{g_ecx} * unit;
    // Only the target range counts here, as a fill has no source to overlap.
    if (g_df == 0 && g_edi + n <= kApertureStart) {
        uint8_t* p = vavodo_host(g_edi);
        if (unit == 1) {
            std::memset(p, static_cast<uint8_t>(g_eax), n);
        } else {
            uint32_t v = g_eax;
            // Copies the first `unit` bytes of v, on a little-endian host the low ones: 0x11223344
            // with unit 2 stores 44 33. memcpy also allows an unaligned target.
            for (uint64_t i = 0; i < n; i += unit) std::memcpy(p + i, &v, unit);
        }
        g_edi += static_cast<uint32_t>(n);
        g_ecx = 0;
        return;
    }
    uint32_t step = g_df ? 0u - unit : unit;
    for (; g_ecx; g_ecx--) {
        if (unit == 1) wr8(g_edi, static_cast<uint8_t>(g_eax));
        else if (unit == 2) wr16(g_edi, static_cast<uint16_t>(g_eax));
        else wr32(g_edi, g_eax);
        g_edi += step;
    }
}

uint32_t vavodo_guest_strlen(uint32_t address, uint32_t max) {
    // Stops the scan at the top of the guest space instead of wrapping to address 0: from
    // 0xFFFFFFF0 at most 16 bytes are read.
    uint64_t room = kWindowEnd - address;
    uint64_t n = 0;
    while (n < max && n < room && rd8(static_cast<uint32_t>(address + n))) n++;
    // A result equal to `max` may mean that no terminator was found.
    return static_cast<uint32_t>(n);
}

// Cuts the text to fit and ends it with a zero: with `cap` 4, "hello" gives "hel" and 3. A `cap`
// of 0 leaves `out` untouched.
uint32_t vavodo_guest_cstr(char* out, uint32_t cap, uint32_t address) {
    if (cap == 0) return 0;
    uint32_t n = vavodo_guest_strlen(address, cap - 1);
    vavodo_copy_out(out, address, n);
    out[n] = 0;
    return n;
}

namespace {

const uint64_t kGuestPage = 0x1000;

// Whether the byte at `at` may be read, once a text has gone on from an
// earlier page: a new page's first word must be mapped.
bool readable_after_start(uint64_t at) {
    // Must come before the cast below, which would wrap such an address to the start of guest
    // memory.
    if (at >= kWindowEnd) return false;
    return at % kGuestPage != 0 || xbox_IsMappedWord(static_cast<uint32_t>(at));
}

}  // namespace

// The first byte of each text is read unchecked, so both addresses must be readable. After that, a
// text running into an unmapped page compares as different.
bool vavodo_guest_streq(uint32_t a, uint32_t b) {
    for (uint64_t i = 0;; i++) {
        const uint64_t x = uint64_t{a} + i, y = uint64_t{b} + i;
        if (i > 0 && (!readable_after_start(x) || !readable_after_start(y))) return false;
        const uint8_t c = rd8(static_cast<uint32_t>(x));
        if (c != rd8(static_cast<uint32_t>(y))) return false;
        if (c == 0) return true;
    }
}

uint32_t vavodo_guest_wstrlen(uint32_t address, uint32_t max) {
    // Counted in 16-bit units, rounding down: from 0xFFFFFFFD three bytes remain, which hold one
    // unit.
    uint64_t room = (kWindowEnd - address) / 2;
    uint64_t n = 0;
    while (n < max && n < room && rd16(static_cast<uint32_t>(address + 2 * n))) n++;
    return static_cast<uint32_t>(n);
}

uint32_t vavodo_guest_wstr(uint16_t* out, uint32_t cap, uint32_t address) {
    if (cap == 0) return 0;
    uint32_t n = vavodo_guest_wstrlen(address, cap - 1);
    // `cap` and n count 16-bit units, while the copy takes bytes: 7 units are 14 bytes.
    vavodo_copy_out(out, address, 2 * n);
    out[n] = 0;
    return n;
}
