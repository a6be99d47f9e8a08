// The film player's millisecond clock: the performance counter, kept within
// 200 ms of the tick count and never stepping back.
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

// Turns performance-counter readings into milliseconds since the first call, which records the
// baselines and answers 0. Later calls scale the elapsed count, add a stored offset and check the
// result against the tick count's progress since the last accepted reading. Without a usable
// counter, the raw tick count is answered instead.
uint32_t tick_count(uint32_t ra) {
    vavodo_call(sub_000F90CB, ra);
    return g_eax;
}

}  // namespace

// eax the clock in milliseconds; pops 0.
void sub_001482B0() {
    if (rd32(kFilmTimerFirstCall) != 0) {
        wr32(kFilmTimerFirstCall, 0);
        vavodo_call_args(sub_000F8F50, 0x001482B1, {kFilmTimerFrequency});
        if (g_eax == 0) {
            // The stored zero sends every later call to the tick count, since the first-call flag
            // is already cleared.
            wr64(kFilmTimerFrequency, 0);
            g_eax = tick_count(0x001482B2);
            vavodo_ret();
            return;
        }
        vavodo_call_args(sub_000F8F3F, 0x001482B3, {kFilmTimerStart});
        wr32(kFilmTimerLast, 0);
        wr32(kFilmTimerLastTick, tick_count(0x001482B4));
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint64_t frequency = rd64(kFilmTimerFrequency);
    if (frequency == 0) {
        g_eax = tick_count(0x001482B5);
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t now_slot = vavodo_locals(8, 4);
    vavodo_call_args(sub_000F8F3F, 0x001482B6, {now_slot});
    const uint64_t now = rd64(now_slot);
    const uint32_t tick = tick_count(0x001482B7);
    const uint64_t elapsed = now - rd64(kFilmTimerStart);
    vavodo_call_args(sub_00100ED0, 0x001482B8,
                     {static_cast<uint32_t>(elapsed), static_cast<uint32_t>(elapsed >> 32), 1000, 0});
    const uint32_t product_lo = g_eax, product_hi = g_edx;
    vavodo_call_args(sub_001009A0, 0x001482B9,
                     {product_lo, product_hi, static_cast<uint32_t>(frequency),
                      static_cast<uint32_t>(frequency >> 32)});
    vavodo_locals_release(mark);
    const uint32_t last = rd32(kFilmTimerLast);
    const uint32_t elapsed_ticks = tick - rd32(kFilmTimerLastTick);
    // g_eax still holds the quotient, so no guest call may come between the division and this
    // line.
    uint32_t candidate = g_eax + rd32(kFilmTimerOffset);
    // With last 5000, 16 ticks elapsed and candidate 5300, drift is -284: the offset drops by 284
    // and the candidate becomes 5016. Unsigned subtraction keeps this right when the tick count
    // wraps.
    const int32_t drift = static_cast<int32_t>(last + elapsed_ticks - candidate);
    if (drift >= 201 || drift <= -201) {
        wr32(kFilmTimerOffset, rd32(kFilmTimerOffset) + static_cast<uint32_t>(drift));
        candidate = last + elapsed_ticks;
    }
    // Both baselines stay untouched here, so the next call still measures its ticks from the last
    // accepted reading.
    if (candidate - last >= 0xC0000001u) {  // a step back of under 2^30 ms
        g_eax = last;
        vavodo_ret();
        return;
    }
    wr32(kFilmTimerLastTick, tick);
    wr32(kFilmTimerLast, candidate);
    g_eax = candidate;
    vavodo_ret();
}
