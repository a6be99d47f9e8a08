// The guarded string routines: 8-bit and wide copy, bounded copy, append and
// length run inside the guest C runtime's guarded frame, whose scope turns a
// fault in the body into 0 under a guest exception dispatch; the wide
// compare asks the library's collation first.
#include "guest/xapi/xapi_calls.h"

namespace {

// The body between try levels 0 and -1 of a guarded frame; its result in eax.
// `self` is the routine's address: the prologue and epilogue calls are its
// first and second.
template <typename Body>
void guarded(uint32_t self, uint32_t local_bytes, uint32_t scope_table, uint32_t pops, Body body) {
    const bool opened = xapi_frame_open(local_bytes, scope_table, self + 1);
    if (opened) xapi_try_level(0);
    const uint32_t result = body();
    if (opened) xapi_try_level(0xFFFFFFFFu);
    g_eax = result;
    xapi_frame_close(opened, self + 2, pops);
}

// Units of 1 or 2 bytes.
uint32_t unit_at(uint32_t at, uint32_t unit) {
    return unit == 1 ? rd8(at) : rd16(at);
}
void put_unit(uint32_t at, uint32_t unit, uint32_t v) {
    if (unit == 1)
        wr8(at, static_cast<uint8_t>(v));
    else
        wr16(at, static_cast<uint16_t>(v));
}

void copy_units(uint32_t dst, uint32_t src, uint32_t unit) {
    for (;; dst += unit, src += unit) {
        const uint32_t u = unit_at(src, unit);
        put_unit(dst, unit, u);
        if (u == 0) return;
    }
}

// At most count - 1 units and always a terminator; nothing for count 0.
void copy_bounded(uint32_t dst, uint32_t src, uint32_t count, uint32_t unit) {
    if (count == 0) return;
    for (;; dst += unit, src += unit) {
        const uint32_t u = unit_at(src, unit);
        put_unit(dst, unit, u);
        if (u == 0) return;
        if (--count == 0) {
            put_unit(dst, unit, 0);
            return;
        }
    }
}

uint32_t end_of(uint32_t at, uint32_t unit) {
    while (unit_at(at, unit) != 0) at += unit;
    return at;
}

}  // namespace

// lstrcpyA: (dst, src): dst; pops 8.
void sub_000FA70E() {
    const uint32_t dst = vavodo_arg(0), src = vavodo_arg(1);
    guarded(0x000FA70E, 8, 0x00184D40, 8, [=] {
        copy_units(dst, src, 1);
        return dst;
    });
}

// lstrcpynA: (dst, src, count): dst; pops 12.
void sub_000FA74C() {
    const uint32_t dst = vavodo_arg(0), src = vavodo_arg(1), count = vavodo_arg(2);
    guarded(0x000FA74C, 16, 0x00184D50, 12, [=] {
        copy_bounded(dst, src, count, 1);
        return dst;
    });
}

// lstrcatA: (dst, src): dst; pops 8.
void sub_000FA7B1() {
    const uint32_t dst = vavodo_arg(0), src = vavodo_arg(1);
    guarded(0x000FA7B1, 8, 0x00184D60, 8, [=] {
        // The source and its terminator in 4-byte blocks, then 1 to 3 bytes.
        xapi_move_bytes(src, end_of(dst, 1), vavodo_guest_strlen(src, 0xFFFFFFFEu) + 1);
        return dst;
    });
}

// lstrlenA: (text): bytes before the terminator, 0 for null; pops 4.
void sub_000FA80B() {
    const uint32_t text = vavodo_arg(0);
    guarded(0x000FA80B, 8, 0x00184D70, 4, [=] { return text ? end_of(text, 1) - text : 0u; });
}

// lstrcpyW: (dst, src): dst; pops 8.
void sub_000FA88E() {
    const uint32_t dst = vavodo_arg(0), src = vavodo_arg(1);
    guarded(0x000FA88E, 8, 0x00184D80, 8, [=] {
        copy_units(dst, src, 2);
        return dst;
    });
}

// lstrcpynW: (dst, src, count): dst; pops 12.
void sub_000FA8C6() {
    const uint32_t dst = vavodo_arg(0), src = vavodo_arg(1), count = vavodo_arg(2);
    guarded(0x000FA8C6, 16, 0x00184D90, 12, [=] {
        copy_bounded(dst, src, count, 2);
        return dst;
    });
}

// lstrcatW: (dst, src): dst; pops 8.
void sub_000FA932() {
    const uint32_t dst = vavodo_arg(0), src = vavodo_arg(1);
    guarded(0x000FA932, 8, 0x00184DA0, 8, [=] {
        copy_units(end_of(dst, 2), src, 2);
        return dst;
    });
}

// lstrcmpW: (s1, s2): -1, 0 or 1; pops 8. The library's collation first
// (1, 2, 3 become -1, 0, 1); when it fails, null sorts first and the units
// compare as unsigned numbers.
void sub_000FA849() {
    const uint32_t s1 = vavodo_arg(0), s2 = vavodo_arg(1);
    vavodo_call_args(sub_000FE92C, 0x000FA84A, {0, s1, 0xFFFFFFFFu, s2, 0xFFFFFFFFu});
    if (g_eax != 0) {
        g_eax -= 2;
        vavodo_ret(8);
        return;
    }
    int32_t result = 0;
    if (!s1 || !s2) {
        result = !s1 && !s2 ? 0 : !s1 ? -1 : 1;
    } else {
        for (uint32_t a = s1, b = s2;; a += 2, b += 2) {
            const uint16_t ua = rd16(a), ub = rd16(b);
            if (ua != ub) {
                result = ua < ub ? -1 : 1;
                break;
            }
            if (ua == 0) break;
        }
    }
    g_eax = static_cast<uint32_t>(result);
    vavodo_ret(8);
}

// The scopes' filters: run the handler.
static void run_the_handler() {
    g_eax = 1;
    vavodo_ret();
}
void sub_000FA737() { run_the_handler(); }
void sub_000FA79C() { run_the_handler(); }
void sub_000FA7F6() { run_the_handler(); }
void sub_000FA834() { run_the_handler(); }
void sub_000FA8B1() { run_the_handler(); }
void sub_000FA91D() { run_the_handler(); }
void sub_000FA955() { run_the_handler(); }

// The scopes' handlers: result 0, leaving as the routine does.
void sub_000FA73B() { xapi_frame_handler(0x000FA73C, 8); }
void sub_000FA7A0() { xapi_frame_handler(0x000FA7A1, 12); }
void sub_000FA7FA() { xapi_frame_handler(0x000FA7FB, 8); }
void sub_000FA838() { xapi_frame_handler(0x000FA839, 4); }
void sub_000FA8B5() { xapi_frame_handler(0x000FA8B6, 8); }
void sub_000FA921() { xapi_frame_handler(0x000FA922, 12); }
void sub_000FA959() { xapi_frame_handler(0x000FA95A, 8); }
