// The runtime's timer entry and its event timing: the DPC and the timer-fired
// method, the offset of the stream clock to system time, an event's due time
// and its finish, the level of a fade or ramp step, a random value in a range.
#include "guest/dsound/apu_access.h"
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;

namespace {

// A track event: its time offset (bits 8..31), flags, level, mode and steps.
namespace track_event {
const uint32_t kOffset = 0, kFlags = 5, kLevel = 12, kMode = 14, kSteps = 15;
const uint8_t kPooledCopy = 1, kNoOffset = 8;
const uint8_t kModeMask = 0xF0, kLinear = 0x20;
}
const uint32_t kTrackTimeBase = 32;
const uint32_t kTicksPerMs = 10000;
// The level table: pairs of u16 over the levels -10000 ... 0, 50 apart.
const uint32_t kLevelPairs = 0x00139F80, kLevelSecond = 0x00139F82, kLevelScale = 0x001743B0,
               kLevelFactor = 0x00185258, kTwoTo32 = 0x00170628;
const int32_t kLevelStep = -50, kLowestLevel = -10000, kLastPair = 200;
const uint32_t kRandomSeed = 0x00139F7C;
// The audio processor's free-running count of output samples, 48000 a second.
const uint32_t kSampleCounter = 0xFE80200C, kSamplesPerSecond = 48000;
const uint32_t kLastCounter = 252, kSamplesCounted = 256;
// A fall to at most this after a reading above kHighCounter is a wrap.
const uint32_t kLowAfterWrap = 99999, kHighCounter = 0x40000000;
const uint32_t kTicksPerSample = 10000, kTickStep = 1000;

uint64_t rd_i64(uint32_t at) { return static_cast<uint64_t>(rd32(at)) | static_cast<uint64_t>(rd32(at + 4)) << 32; }
void wr_i64(uint32_t at, uint64_t v) {
    wr32(at, static_cast<uint32_t>(v));
    wr32(at + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace

// Timer DPC: stack (DPC, context, two words); the context's timer-fired
// method (slot 1) with the context; eax its answer.
void sub_00137E0D() {
    const uint32_t context = vavodo_arg(1), mark = g_esp;
    vavodo_vcall_args(context, 4, 0x00137E0E, {context});
    g_esp = mark;
    vavodo_ret(16);
}

// Timer fired: stack (runtime); the due events (slot 2) run up to now, the
// armed flag cleared first. eax slot 2's.
void sub_00137CD2() {
    const uint32_t self = vavodo_arg(0);
    const uint32_t mark = g_esp, now = vavodo_locals(8, 4);
    vavodo_kernel_call(kSlotQuerySystemTime, 0x00137CD3, {now});
    wr32(self + runtime::kTimerArmedFlag, 0);
    vavodo_vcall_args(self, 8, 0x00137CD4, {self, now, now});
    const uint32_t result = g_eax;
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret(4);
}

// The empty handler: six words popped, eax unchanged.
void sub_00137E1A() { vavodo_ret(24); }

// The 64-bit product through the runtime's multiply.
uint64_t multiply(uint64_t a, uint64_t b, uint32_t return_address) {
    vavodo_call_args(sub_00100ED0, return_address,
                     {static_cast<uint32_t>(a), static_cast<uint32_t>(a >> 32), static_cast<uint32_t>(b),
                      static_cast<uint32_t>(b >> 32)});
    return static_cast<uint64_t>(g_eax) | static_cast<uint64_t>(g_edx) << 32;
}

// Stream clock: ecx the runtime, stack (address of an i64); the samples
// counted so far as 100 ns units, in whole steps of 1000. A counter below
// its last reading wrapped only when it fell from above 0x40000000 to at most
// 99999; any other fall is a restart and counts nothing.
void sub_00137B19() {
    const uint32_t self = g_ecx, out = vavodo_arg(0);
    IrqlGuard guard(0x00137B1A);
    const uint32_t c = dsound::apu_read(kSampleCounter), p = rd32(self + kLastCounter);
    uint32_t delta = c - p;
    if (c < p && (c > kLowAfterWrap || p <= kHighCounter)) delta = 0;
    wr32(self + kLastCounter, c);
    const uint64_t samples = rd_i64(self + kSamplesCounted) + delta;
    wr_i64(self + kSamplesCounted, samples);
    // The division by the constant rate is exact integer arithmetic; the
    // counted samples stay far below the sign bit.
    const uint64_t ticks = multiply(samples, kTicksPerSample, 0x00137B1B);
    const int64_t steps = static_cast<int64_t>(ticks) / static_cast<int64_t>(kSamplesPerSecond);
    wr_i64(out, multiply(static_cast<uint64_t>(steps), kTickStep, 0x00137B1C));
    guard.lower(0x00137B1D);
    vavodo_ret(4);
}

// Refresh the clock offset: ecx the runtime; system time minus the stream
// clock at +272, at DISPATCH_LEVEL.
void sub_00137C85() {
    const uint32_t self = g_ecx;
    IrqlGuard guard(0x00137C86);
    const uint32_t mark = g_esp, clock = vavodo_locals(8, 4), now = vavodo_locals(8, 4);
    g_ecx = self;
    vavodo_call_args(sub_00137B19, 0x00137C87, {clock});
    vavodo_kernel_call(kSlotQuerySystemTime, 0x00137C88, {now});
    wr_i64(self + runtime::kClockOffset, rd_i64(now) - rd_i64(clock));
    vavodo_locals_release(mark);
    guard.lower(0x00137C89);
    vavodo_ret();
}

// Due time: ecx the runtime, stack (track, event, from-now flag). From now:
// system time plus the raw offset; else the offset in milliseconds (none
// with flag bit 3) on the track's time base and the clock offset.
void sub_00137BBF() {
    const uint32_t self = g_ecx, t = vavodo_arg(0), event = vavodo_arg(1), from_now = vavodo_arg(2);
    const uint32_t due = event + scheduled::kDue, te = rd32(event + scheduled::kEvent);
    const uint64_t offset = rd32(te + track_event::kOffset) >> 8;
    wr_i64(due, 0);
    if (from_now != 0) {
        vavodo_kernel_call(kSlotQuerySystemTime, 0x00137BC0, {due});
        wr_i64(due, rd_i64(due) + offset);
    } else {
        if ((rd8(te + track_event::kFlags) & track_event::kNoOffset) == 0) wr_i64(due, offset * kTicksPerMs);
        wr_i64(due, rd_i64(due) + rd_i64(t + kTrackTimeBase) + rd_i64(self + runtime::kClockOffset));
    }
    vavodo_ret(12);
}

// Finish an event: ecx the runtime, stack (event). Off its track's list, a
// pooled copy of its track event retired, the block given back; at
// DISPATCH_LEVEL.
void sub_00137C2C() {
    const uint32_t self = g_ecx, event = vavodo_arg(0);
    IrqlGuard guard(0x00137C2D);
    if (rd32(event + scheduled::kTrack) != 0) list_unlink(event);
    const uint32_t te = rd32(event + scheduled::kEvent);
    if ((rd8(te + track_event::kFlags) & track_event::kPooledCopy) != 0) {
        g_ecx = self;
        vavodo_call_args(sub_00135496, 0x00137C2E, {te});
    }
    g_ecx = self;
    vavodo_call_args(sub_00135444, 0x00137C2F, {event});
    guard.lower(0x00137C30);
    vavodo_ret(4);
}

// Level of a step: ecx the runtime, stack (event, count n, direction d); the
// level in the low 16 bits of eax. Linear steps, or the level table between
// the two ends. Bank data gives the step counts and the level: a count of 0
// gives the end level at once, and the level is held to the table's range.
void sub_00137CFD() {
    const uint32_t self = g_ecx, event = vavodo_arg(0), n = vavodo_arg(1), d = vavodo_arg(2);
    vavodo_kernel_call(kSlotFpSave, 0x00137CFE, {self + runtime::kFpSaveArea});
    const uint32_t te = rd32(event + scheduled::kEvent);
    int32_t level = static_cast<int16_t>(rd16(te + track_event::kLevel));
    const uint32_t k = rd16(event + scheduled::kStep);
    const bool linear = (rd8(te + track_event::kMode) & track_event::kModeMask) == track_event::kLinear;
    if (!linear && (level < kLowestLevel || level > 0)) {
        VAVODO_LOG_ONCE("[AUDIO] step level %d outside -10000..0\n", level);
        level = level < kLowestLevel ? kLowestLevel : 0;
    }
    const int32_t from = d != 0 ? level : 0, to = d != 0 ? 0 : level;
    uint32_t result = 0;
    if (linear) {
        const uint32_t m = rd8(te + track_event::kSteps);
        if (m == 0) {
            VAVODO_LOG_ONCE("[AUDIO] linear step with no step count\n");
            result = static_cast<uint32_t>(to);
        } else {
            const int32_t q = static_cast<int32_t>(vavodo_div32s(static_cast<uint32_t>(to - from), m, 0x00137CFF));
            result = static_cast<uint32_t>(from) + static_cast<uint32_t>(q) * k;
        }
    } else if (n == 0) {
        VAVODO_LOG_ONCE("[AUDIO] table step with no step count\n");
        result = static_cast<uint32_t>(to);
    } else {
        const int32_t i0 = from / kLevelStep, i1 = to / kLevelStep;
        const double c = rdf(kLevelScale);
        const double h = rd16(kLevelSecond + 4 * i0) * c;
        const double x = rd16(kLevelSecond + 4 * i1) * c - h;
        double count = static_cast<int32_t>(n);
        if (static_cast<int32_t>(n) < 0) count += rdf(kTwoTo32);
        const double v = static_cast<double>(rdf(kLevelFactor)) * (k * (x / count) + h);
        vavodo_fpush(v);
        vavodo_call(sub_000FF7BC, 0x00137D00);
        int32_t j = static_cast<int32_t>(g_eax);
        if (j < 0 || j > kLastPair) {
            VAVODO_LOG_ONCE("[AUDIO] step table index %d outside 0..200\n", j);
            j = j < 0 ? 0 : kLastPair;
        }
        result = rd16(kLevelPairs - 4 * static_cast<uint32_t>(j));
    }
    vavodo_kernel_call(kSlotFpRestore, 0x00137D01, {self + runtime::kFpSaveArea});
    g_eax = result & 0xFFFF;
    vavodo_ret(12);
}

// Random value in a range: stack (low bound, high bound; 16 bits each); the
// low 16 bits of eax, 0 for equal bounds.
void sub_00137DDA() {
    const uint16_t lo = static_cast<uint16_t>(vavodo_arg(0)), hi = static_cast<uint16_t>(vavodo_arg(1));
    uint32_t result = 0;
    if (lo != hi) {
        vavodo_call_args(sub_00107816, 0x00137DDB, {kRandomSeed});
        const uint32_t span = static_cast<uint32_t>(static_cast<int16_t>(hi) - static_cast<int16_t>(lo));
        result = (static_cast<uint32_t>(static_cast<int16_t>(lo)) + vavodo_rem32u(g_eax, span, 0x00137DDC)) & 0xFFFF;
    }
    g_eax = result;
    vavodo_ret(8);
}
