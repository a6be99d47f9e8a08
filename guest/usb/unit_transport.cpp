// The memory units' bulk-only transport: a command block wrapper out, the
// data in chunks of at most 1024 bytes on two request blocks that
// alternate, the status wrapper in and checked; any failure runs the reset
// recovery (both bulk endpoints' halts cleared, the interface reset) and the
// command is retried while the unit's count allows. One I/O status goes to
// the unit driver's completion routine per command.
#include "guest/usb/status_tables.h"
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

// MassStorageUnitRecord fields of the transport.
const uint32_t kInterface = 8, kFlags = 12, kTag = 16, kBulkIn = 32, kBulkOut = 36, kData = 40, kDataLength = 44;
const uint32_t kCompletion = 48, kStatusTimeout = 52, kRetries = 54, kDirection = 55, kSplitStart = 56;
const uint32_t kSplitEnd = 60, kCbw = 64, kCsw = 95, kQueued = 108, kTimer = 112, kDpc = 152;
const uint32_t kBlockA = 184, kBlockB = 232;

const uint32_t kGoingAway = 0x006, kTimerArmed = 0x100, kAInFlight = 0x200, kBInFlight = 0x400;
const uint32_t kCancellingOther = 0x800, kStage1 = 0x1000, kStage2 = 0x2000, kStage3 = 0x4000;
const uint32_t kStages = 0x7000;

const uint32_t kPageBuffer = 0x008D39B4;
const uint32_t kChunk = 1024;
const uint32_t kCbwSignature = 0x43425355, kCswSignature = 0x53425355;
const uint32_t kNotConnected = 0xC000009D, kCommandFailed = 0xC000003E, kUnsuccessful = 0xC0000001;
const int64_t kCbwTime = -800000, kChunkTime = -1500000, kRecoveryTime = -1000000;  // 100 ns, relative

uint32_t flags(uint32_t unit) { return rd32(unit + kFlags); }
void set_flags(uint32_t unit, uint32_t bits) { wr32(unit + kFlags, flags(unit) | bits); }
void clear_flags(uint32_t unit, uint32_t bits) { wr32(unit + kFlags, flags(unit) & ~bits); }
bool going_away(uint32_t unit) { return (flags(unit) & kGoingAway) != 0; }
bool failed(uint32_t request) { return static_cast<int32_t>(rd32(request + kRqStatus)) < 0; }
uint32_t node_of(uint32_t unit) { return rd32(rd32(unit + kInterface)); }
uint32_t in_flight_bit(uint32_t unit, uint32_t block) { return block == unit + kBlockA ? kAInFlight : kBInFlight; }

void arm(uint32_t unit, int64_t due, uint32_t return_address) {
    const uint64_t d = static_cast<uint64_t>(due);
    vavodo_kernel_call(kSlotKeSetTimer, return_address,
                       {unit + kTimer, static_cast<uint32_t>(d), static_cast<uint32_t>(d >> 32), unit + kDpc});
}

void cancel_timer_if_armed(uint32_t unit, uint32_t return_address) {
    if (flags(unit) & kTimerArmed) {
        vavodo_kernel_call(kSlotKeCancelTimer, return_address, {unit + kTimer});
        clear_flags(unit, kTimerArmed);
    }
}

void submit(uint32_t unit, uint32_t request, uint32_t return_address) {
    g_ecx = node_of(unit);
    vavodo_call_args(sub_0016AEFA, return_address, {request});
}

void report(uint32_t unit, uint32_t status, uint32_t return_address) {
    vavodo_icall_args(rd32(unit + kCompletion), return_address, {unit, status});
}

// A bulk transfer on `request`.
void bulk(uint32_t request, uint32_t unit, uint32_t completion, uint32_t endpoint, uint32_t buffer, uint32_t length,
          uint8_t direction) {
    wr8(request + 29, 0);
    wr8(request + 30, 0);
    wr32(request + 24, buffer);
    wr32(request + 20, length);
    wr8(request + 28, direction);
    wr8(request + 0, 40);
    wr8(request + kRqFunction, 0x41);
    wr32(request + 8, completion);
    wr32(request + 12, unit);
    wr32(request + kRqEndpoint, endpoint);
}

// Not halted, DATA0: completes inside the submit.
void clear_endpoint_state(uint32_t unit, uint32_t endpoint, uint32_t return_address) {
    const uint32_t a = unit + kBlockA;
    wr8(a + 0, 24);
    wr8(a + kRqFunction, 5);
    wr32(a + 8, 0);
    wr32(a + kRqEndpoint, endpoint);
    wr32(a + 20, 4);
    submit(unit, a, return_address);
}

// A recovery request on A: a control transfer on the default endpoint.
void recovery_request(uint32_t unit, uint8_t type, uint8_t code, uint16_t index, uint8_t byte28,
                      uint32_t arm_ra, uint32_t submit_ra) {
    set_flags(unit, kTimerArmed | kAInFlight);
    arm(unit, kRecoveryTime, arm_ra);
    const uint32_t a = unit + kBlockA;
    wr8(a + 0, 48);
    wr8(a + kRqFunction, 0x40);
    wr32(a + 8, 0x0016CFC1);
    wr32(a + 12, unit);
    wr32(a + kRqEndpoint, 0);
    wr32(a + 20, 0);
    wr32(a + 24, 0);
    wr8(a + 28, byte28);
    wr8(a + 29, 0);
    wr8(a + 30, 0);
    wr8(a + 40, type);
    wr8(a + 41, code);
    wr16(a + 42, 0);
    wr16(a + 44, index);
    wr16(a + 46, 0);
    submit(unit, a, submit_ra);
}

void begin_recovery(uint32_t unit, uint32_t status, uint32_t return_address) {
    g_ecx = unit;
    g_edx = status;
    vavodo_call(sub_0016CADA, return_address);
}

void queue_chunk(uint32_t unit, uint32_t block, uint32_t return_address) {
    g_ecx = block;
    g_edx = unit;
    vavodo_call(sub_0016CDEA, return_address);
}

void read_status(uint32_t unit, uint32_t return_address) {
    g_ecx = unit;
    vavodo_call(sub_0016CC64, return_address);
}

}  // namespace

// ecx unit: the prepared command started, unless the unit is going away.
void sub_0016D1C1() {
    const uint32_t unit = g_ecx;
    const uint8_t irql = raise_irql(0x0016D1C2);
    if (going_away(unit)) {
        report(unit, kNotConnected, 0x0016D1C3);
    } else {
        g_ecx = unit;
        vavodo_call(sub_0016CF18, 0x0016D1C4);
    }
    lower_irql(irql, 0x0016D1C5);
    vavodo_ret();
}

// ecx unit: the command block wrapper out on the bulk OUT endpoint.
void sub_0016CF18() {
    const uint32_t unit = g_ecx;
    wr32(unit + kCbw + 0, kCbwSignature);
    wr32(unit + kCbw + 4, rd32(unit + kTag));
    wr32(unit + kCbw + 8, rd32(unit + kDataLength));
    wr8(unit + kCbw + 12, static_cast<uint8_t>(rd8(unit + kDirection) << 7));
    wr8(unit + kCbw + 13, 0);
    wr8(unit + kCbw + 14, 10);
    set_flags(unit, kTimerArmed);
    arm(unit, kCbwTime, 0x0016CF19);
    set_flags(unit, kAInFlight);
    bulk(unit + kBlockA, unit, 0x0016CEB0, rd32(unit + kBulkOut), unit + kCbw, 31, 1);
    submit(unit, unit + kBlockA, 0x0016CF1A);
    vavodo_ret();
}

// (request, unit): the wrapper sent; the data phase with both blocks, or
// the status.
void sub_0016CEB0() {
    const uint32_t request = vavodo_arg(0), unit = vavodo_arg(1);
    if (failed(request) || going_away(unit)) {
        clear_flags(unit, kAInFlight);
        begin_recovery(unit, status_to_ntstatus(rd32(request + kRqStatus)), 0x0016CEB1);
    } else if (rd32(unit + kData) != 0) {
        wr32(unit + kQueued, 0);
        queue_chunk(unit, unit + kBlockA, 0x0016CEB2);
        if (rd32(unit + kQueued) < rd32(unit + kDataLength)) {
            set_flags(unit, kBInFlight);
            queue_chunk(unit, unit + kBlockB, 0x0016CEB3);
        }
    } else {
        read_status(unit, 0x0016CEB4);
    }
    vavodo_ret(8);
}

// ecx request block, edx unit: the next chunk of at most 1024 bytes, from
// the region of the transfer its first byte falls in.
void sub_0016CDEA() {
    const uint32_t block = g_ecx, unit = g_edx;
    const bool in = (rd8(unit + kDirection) & 3) == 1;
    const uint32_t c = rd32(unit + kQueued);
    uint32_t buffer = rd32(unit + kData) + c;
    if (rd8(unit + kDirection) & 4) {
        const uint32_t start = rd32(unit + kSplitStart), end = rd32(unit + kSplitEnd);
        if (c < start)
            buffer = kPageBuffer + c;
        else if (c < end)
            buffer = rd32(unit + kData) + (c - start);
        else
            buffer = kPageBuffer + start + (c - end);
    }
    const uint32_t left = rd32(unit + kDataLength) - c;
    const uint32_t n = left < kChunk ? left : kChunk;
    wr32(unit + kQueued, c + n);
    bulk(block, unit, 0x0016CCED, rd32(unit + (in ? kBulkIn : kBulkOut)), buffer, n, in ? 2 : 1);
    arm(unit, kChunkTime, 0x0016CDEB);
    submit(unit, block, 0x0016CDEC);
    vavodo_ret();
}

// (request block, unit): a chunk moved or failed. The status phase starts
// once both blocks are idle: the earlier of two last chunks leaves it to the
// later one, so block A is never submitted while in flight.
void sub_0016CCED() {
    const uint32_t block = vavodo_arg(0), unit = vavodo_arg(1);
    const uint32_t other = block == unit + kBlockA ? unit + kBlockB : unit + kBlockA;
    const uint32_t mine = in_flight_bit(unit, block), theirs = in_flight_bit(unit, other);
    if (flags(unit) & kCancellingOther) {
        clear_flags(unit, kAInFlight | kBInFlight | kCancellingOther);
        begin_recovery(unit, status_to_ntstatus(rd32(other + kRqStatus)), 0x0016CCEE);
    } else if (failed(block) || going_away(unit)) {
        clear_flags(unit, mine | kCancellingOther);
        if (flags(unit) & theirs) {
            set_flags(unit, kCancellingOther);
            g_ecx = node_of(unit);
            vavodo_call_args(sub_0016AB32, 0x0016CCEF, {other});
        } else {
            begin_recovery(unit, status_to_ntstatus(rd32(block + kRqStatus)), 0x0016CCF0);
        }
    } else if (rd32(unit + kQueued) < rd32(unit + kDataLength)) {
        queue_chunk(unit, block, 0x0016CCF1);
    } else {
        clear_flags(unit, mine | kCancellingOther | kGoingAway);
        if ((flags(unit) & theirs) == 0) {
            set_flags(unit, kAInFlight);
            read_status(unit, 0x0016CCF2);
        }
    }
    vavodo_ret(8);
}

// ecx unit: the status wrapper in on the bulk IN endpoint, timed by the
// unit's status time-out.
void sub_0016CC64() {
    const uint32_t unit = g_ecx;
    const uint32_t a = unit + kBlockA;
    bulk(a, unit, 0x0016CBE0, rd32(unit + kBulkIn), unit + kCsw, 13, 2);
    const int64_t due = -static_cast<int64_t>(rd16(unit + kStatusTimeout)) * 100000;
    arm(unit, due, 0x0016CC65);
    submit(unit, a, 0x0016CC66);
    vavodo_ret();
}

// (request, unit): the status wrapper checked; the command done, or the
// recovery with the status it earned.
void sub_0016CBE0() {
    const uint32_t request = vavodo_arg(0), unit = vavodo_arg(1);
    cancel_timer_if_armed(unit, 0x0016CBE1);
    clear_flags(unit, kAInFlight);
    uint32_t status = failed(request) ? status_to_ntstatus(rd32(request + kRqStatus)) : 0;
    const uint8_t csw_status = rd8(unit + kCsw + 12);
    if (csw_status == 1)
        status = kCommandFailed;
    else if (rd32(unit + kCsw) != kCswSignature || rd32(unit + kCsw + 4) != rd32(unit + kCbw + 4) || csw_status == 2)
        status = kUnsuccessful;
    if (status < 0xC0000000)
        report(unit, 0, 0x0016CBE2);
    else
        begin_recovery(unit, status, 0x0016CBE3);
    vavodo_ret(8);
}

// ecx unit, edx the I/O status to report when no retry is left: the bulk
// IN endpoint's halt cleared first.
void sub_0016CADA() {
    const uint32_t unit = g_ecx, status = g_edx;
    cancel_timer_if_armed(unit, 0x0016CADB);
    if (going_away(unit)) {
        report(unit, kNotConnected, 0x0016CADC);
        vavodo_ret();
        return;
    }
    set_flags(unit, kStage1);
    wr32(unit + kQueued, status);
    clear_endpoint_state(unit, rd32(unit + kBulkIn), 0x0016CADD);
    recovery_request(unit, 0x02, 1, rd8(rd32(unit + kInterface) + 5), 0, 0x0016CADE, 0x0016CADF);
    vavodo_ret();
}

// (request, unit): one recovery step done: the next, or the command again
// while retries are left.
void sub_0016CFC1() {
    const uint32_t request = vavodo_arg(0), unit = vavodo_arg(1);
    clear_flags(unit, kAInFlight);
    const uint32_t stage = flags(unit) & kStages;
    cancel_timer_if_armed(unit, 0x0016CFC2);
    if (going_away(unit)) {
        report(unit, kNotConnected, 0x0016CFC3);
    } else if (failed(request)) {
        clear_flags(unit, kStages | kGoingAway);
        g_ecx = node_of(unit);
        vavodo_call(sub_0016C1C1, 0x0016CFC4);
        report(unit, kNotConnected, 0x0016CFC5);
    } else if (stage == kStage1) {
        wr32(unit + kFlags, (flags(unit) & ~kStages) | kStage2);
        clear_endpoint_state(unit, rd32(unit + kBulkOut), 0x0016CFC6);
        recovery_request(unit, 0x02, 1, rd8(rd32(unit + kInterface) + 6), 0, 0x0016CFC7, 0x0016CFC8);
    } else if (stage == kStage2) {
        wr32(unit + kFlags, (flags(unit) & ~kStages) | kStage3);
        recovery_request(unit, 0x21, 0xFF, rd8(rd32(unit + kInterface) + 4), 1, 0x0016CFC9, 0x0016CFCA);
    } else if (stage == kStage3) {
        clear_flags(unit, kStages);
        const uint8_t retries = rd8(unit + kRetries);
        wr8(unit + kRetries, static_cast<uint8_t>(retries - 1));
        if (retries == 0) {
            report(unit, rd32(unit + kQueued), 0x0016CFCB);
        } else {
            g_ecx = unit;
            vavodo_call(sub_0016CF18, 0x0016CFCC);
        }
    }
    vavodo_ret(8);
}
