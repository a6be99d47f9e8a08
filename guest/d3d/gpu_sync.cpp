// Synchronisation with the GPU through time stamps: the fence writer,
// BlockOnTime with the two routines it measures with, the waits on resources
// and on all work, the callback insertion and a short delay.
#include "guest/d3d/d3d_device.h"

using namespace d3d;

namespace {

// The fence block: the semaphore release with the time stamp, then two
// placeholder slots BlockOnTime may rewrite in place.
enum : uint32_t { kSemaphoreHeader = 0x00041D70, kPlaceholderHeader = 0x00041D90 };
enum : uint32_t { kWaitForIdleHeader = 0x00040110, kTrapHeader = 0x00040100, kIdleTrap = 5 };

uint32_t unwrapped(uint32_t d, uint32_t position) {
    return position <= rd32(d + kPut) ? position + rd32(d + kWrapSize) : position;
}

uint32_t fence_slot(uint32_t d, uint32_t index) {
    return d + kFenceTable + kFenceRecordSize * (index & 63);
}

// A resource whose device references keep it in the push buffer, looking
// through a surface to its parent.
bool busy(uint32_t resource) {
    const uint32_t common = rd32(resource);
    if (common & 0x780000) return true;
    if ((common & 0x70000) != 0x50000) return false;
    const uint32_t parent = rd32(resource + 20);
    return parent != 0 && (rd32(parent) & 0x780000) != 0;
}

// BlockOnTime's optional callback (flags): nothing in the library sets it.
void block_callback(uint32_t d, uint32_t time, uint32_t flags, uint32_t return_address) {
    const uint32_t callback = rd32(d + kBlockCallback);
    if (callback == 0) return;
    wr32(d + kBlockCallbackTime, time);
    const uint32_t after = g_esp;
    vavodo_push32(flags);
    vavodo_icall(callback, return_address);
    g_esp = after;  // the caller removes the argument
}

uint32_t work_ahead(uint32_t d, uint32_t record, uint32_t return_address) {
    g_ecx = d;
    g_edx = record;
    vavodo_call(sub_0011A580, return_address);
    return g_eax;
}

}  // namespace

// Fence (flags: bit 0 record in the make-space ring, bit 1 no kick): pops 4;
// eax = the fence's time stamp.
void sub_0011A830() {
    const uint32_t flags = vavodo_arg(0), d = device();
    if (rd32(d + kPut) >= rd32(d + kLimit)) {
        const uint32_t kick_off = rd32(kKickOffSize);
        vavodo_call_args(sub_0011AA20, 0x0011A831, {kick_off >> 1, kick_off});
    }
    const uint32_t put = rd32(d + kPut), time = rd32(d + kNextTime), call_bytes = rd32(d + kCallBytes);
    const uint32_t block[6] = {kSemaphoreHeader, time, kPlaceholderHeader, 0, kPlaceholderHeader, 0};
    for (uint32_t i = 0; i < 6; i++) wr32(put + 4 * i, block[i]);
    wr32(d + kPut, put + 24);
    const uint32_t slot = fence_slot(d, time >> 1);
    wr32(slot + kFenceTime, time);
    wr32(slot + kFencePosition, put);
    wr32(slot + kFenceCallBytes, call_bytes);
    if (flags & 1) {
        const uint32_t index = (rd32(d + kRingIndex) + 1) & rd32(d + kRingMask);
        wr32(d + kRingIndex, index);
        const uint32_t record = rd32(d + kRing) + kFenceRecordSize * index;
        wr32(record + kFenceTime, time);
        wr32(record + kFencePosition, put);
        wr32(record + kFenceCallBytes, call_bytes);
    }
    wr32(d + kNextTime, time + 2);
    if (!(flags & 2)) {
        g_ecx = d;
        vavodo_call(sub_0011A740, 0x0011A832);
    }
    g_eax = time;
    vavodo_ret(4);
}

// eax time: the fence record to watch, or 0 when a later fence lies at a
// lower position (nothing to wait for); ecx the last index examined, edx the
// device; pops nothing.
void sub_0011A5F0() {
    const uint32_t time = g_eax, d = device();
    const uint32_t next = rd32(d + kNextTime), diff = next - time;
    uint32_t key = time;
    bool in_table = diff <= 0x80;
    uint32_t result = 0, index = 0;
    if (!in_table) {
        const uint32_t newest = rd32(d + kRingIndex), mask = rd32(d + kRingMask), ring = rd32(d + kRing);
        if (next - rd32(ring + kFenceRecordSize * newest + kFenceTime) > diff) {
            // Newer than every ring record: the oldest fence of the table.
            key = next;
            in_table = true;
        } else {
            index = (newest + 1) & mask;
            while (next - rd32(ring + kFenceRecordSize * index + kFenceTime) > diff && index != newest)
                index = (index + 1) & mask;
            result = ring + kFenceRecordSize * index;
            const uint32_t position = unwrapped(d, rd32(result + kFencePosition));
            while (index != newest) {
                index = (index + 1) & mask;
                if (unwrapped(d, rd32(ring + kFenceRecordSize * index + kFencePosition)) < position) {
                    result = 0;
                    break;
                }
            }
        }
    }
    if (in_table) {
        result = fence_slot(d, key >> 1);
        const uint32_t position = unwrapped(d, rd32(result + kFencePosition));
        const uint32_t stop = (next >> 1) & 63;
        for (index = ((key >> 1) + 1) & 63; index != stop; index = (index + 1) & 63) {
            if (unwrapped(d, rd32(fence_slot(d, index) + kFencePosition)) < position) {
                result = 0;
                break;
            }
        }
    }
    g_eax = result;
    g_ecx = index;
    g_edx = d;
    vavodo_ret();
}

// ecx device, edx fence record: eax = bytes of work still ahead of the fence
// (0 once the GPU is past it), edx = the part from push-buffer calls; pops
// nothing.
void sub_0011A580() {
    const uint32_t d = g_ecx, record = g_edx;
    const uint32_t start = rd32(d + kPushStart), end = rd32(d + kPushEnd), put = rd32(d + kPut);
    uint32_t get = load_shared(rd32(d + kChannelRegisters) + kDmaGet) | 0x80000000u;
    if (get < start || get >= end)
        get = (load_shared(rd32(d + kGpuRegisters) + kCallReturn) & 0x7FFFFFFEu) | 0x80000000u;
    if (get <= put) get += rd32(d + kWrapSize);
    const uint32_t position = unwrapped(d, rd32(record + kFencePosition));
    if (static_cast<int32_t>(position - get) < 0) {
        g_eax = 0;
        g_edx = 0;
        vavodo_ret();
        return;
    }
    const int32_t extra = static_cast<int32_t>(rd32(record + kFenceCallBytes) - rd32(d + kCallBytesDone));
    const uint32_t call_part = extra > 0 ? static_cast<uint32_t>(extra) : 0;
    g_eax = position - get + call_part;
    g_edx = call_part;
    vavodo_ret();
}

// BlockOnTime (time, flags): returns once the GPU has reached the time
// stamp; spins when little work lies ahead of its fence, else arms the idle
// trap behind the fence and sleeps on IdleEvent. Pops 8.
void sub_0011A8E0_gen() {
    const uint32_t time = vavodo_arg(0), flags = vavodo_arg(1), d = device();
    {
        const uint32_t done = load_shared(rd32(d + kDoneTimeAddress)), next = rd32(d + kNextTime);
        if (next - time >= next - done) {
            vavodo_ret(8);
            return;
        }
        if (time == next) vavodo_call_args(sub_0011A830, 0x0011A8E1, {0});
    }
    g_eax = time;
    vavodo_call(sub_0011A5F0, 0x0011A8E2);
    const uint32_t record = g_eax;
    if (record == 0) {
        vavodo_ret(8);
        return;
    }
    uint32_t watched = time;
    uint32_t ahead = work_ahead(d, record, 0x0011A8E3);
    bool spin = ahead < 0x2400;
    if (!spin) {
        block_callback(d, time, flags, 0x0011A8E4);
        if (rd32(d + kBlockCallback) != 0 && work_ahead(d, record, 0x0011A8E5) < 0x2000) spin = true;
    }
    if (!spin) {
        const uint32_t position = rd32(record + kFencePosition);
        wr32(d + kIdleEventState, 0);
        if (!(flags & 8)) {
            wr32(position + 8, kWaitForIdleHeader);
            wr32(position + 12, 0);
        }
        wr32(position + 16, kTrapHeader);
        wr32(position + 20, kIdleTrap);
        vavodo_call(sub_0011A710, 0x0011A8E6);
        ahead = work_ahead(d, record, 0x0011A8E7);
        if (ahead > 0x1FFF) {
            while (vavodo_kernel_call(kSlotWaitSingleObject, 0x0011A8E8, {d + kIdleEvent, 6, 1, 0, 0}) != 0) {
            }
            vavodo_ret(8);
            return;
        }
        wr32(position + 8, kTrapHeader);
        wr32(position + 12, 0);
        wr32(position + 16, kTrapHeader);
        wr32(position + 20, 0);
        vavodo_call(sub_0011A710, 0x0011A8E9);
        watched = rd32(record + kFenceTime);
    }
    block_callback(d, watched, flags | 0x80000000u, 0x0011A8EA);
    // NextTime is read on every pass: the spin's points let another guest
    // thread (the loading screen's) run a frame, whose fences the GPU
    // completes past the NextTime the spin began with; measured from that
    // one, a completion word beyond it would look short of the stamp for
    // ever.
    const uint32_t done_address = rd32(d + kDoneTimeAddress);
    while (mk_bot_spin(done_address) == 0) {
        const uint32_t next = rd32(d + kNextTime);
        if (next - load_shared(done_address) <= next - watched) break;
    }
    vavodo_ret(8);
}

// Waits for all issued work: BlockOnTime(NextTime, 2) writes a fence first.
void sub_0011ABF0() {
    vavodo_call_args(sub_0011A8E0, 0x0011ABF1, {rd32(device() + kNextTime), 2});
    vavodo_ret();
}

// (resource): waits until the GPU no longer uses it; eax = 0 when no wait
// was needed, 1 when it waited. Pops 4.
void sub_0011AC90() {
    const uint32_t resource = vavodo_arg(0), d = device();
    uint32_t waited = 0;
    if (d != 0) {
        const uint32_t use_time = rd32(resource + 8);
        if (rd32(resource) & 0x780000) {
            vavodo_call_args(sub_0011A8E0, 0x0011AC91, {rd32(d + kNextTime), 2});
            waited = 1;
        } else if (use_time != 0) {
            vavodo_call_args(sub_0011A8E0, 0x0011AC92, {use_time, 16});
            waited = 1;
        }
    }
    g_eax = waited;
    vavodo_ret(4);
}

// (resource): as 0x0011AC90, looking through a surface to its parent
// texture. Pops 4.
void sub_0011AC10() {
    uint32_t resource = vavodo_arg(0);
    const uint32_t d = device();
    uint32_t waited = 0;
    if (d != 0) {
        bool whole = false;
        if ((rd32(resource) & 0x70000) == 0x50000 && rd32(resource + 20) != 0) {
            if (busy(resource))
                whole = true;
            else
                resource = rd32(resource + 20);
        }
        const uint32_t use_time = rd32(resource + 8);
        if (whole || busy(resource)) {
            vavodo_call_args(sub_0011A8E0, 0x0011AC11, {rd32(d + kNextTime), 2});
            waited = 1;
        } else if (use_time != 0) {
            vavodo_call_args(sub_0011A8E0, 0x0011AC12, {use_time, 16});
            waited = 1;
        }
    }
    g_eax = waited;
    vavodo_ret(4);
}

// (type, function, context): a GPU callback the timer thread runs when the
// GPU gets there; type 0 after reading, any other after idle. eax = Put,
// ecx = type, edx = context; pops 12.
void sub_0011ACD0() {
    const uint32_t type = vavodo_arg(0), function = vavodo_arg(1), context = vavodo_arg(2), d = device();
    if (rd32(d + kPut) >= rd32(d + kLimit)) {
        const uint32_t kick_off = rd32(kKickOffSize);
        vavodo_call_args(sub_0011AA20, 0x0011ACD1, {kick_off >> 1, kick_off});
    }
    uint32_t put = rd32(d + kPut);
    const uint32_t head[3] = {0x00081D8C, function, context};
    for (uint32_t w : head) {
        wr32(put, w);
        put += 4;
    }
    if (type != 0) {
        const uint32_t tail[4] = {kWaitForIdleHeader, 0, kTrapHeader, 7};
        for (uint32_t w : tail) {
            wr32(put, w);
            put += 4;
        }
    } else {
        wr32(put, kTrapHeader);
        wr32(put + 4, 6);
        put += 8;
    }
    wr32(d + kPut, put);
    g_eax = put;
    g_ecx = type;
    g_edx = context;
    vavodo_ret(12);
}

// A short delay: 400 decrements of a stack word; eax = ecx = 0.
void sub_0011A420() {
    const uint32_t mark = g_esp;
    const uint32_t counter = vavodo_locals(4, 4);
    wr32(counter, 400);
    while (rd32(counter) != 0) wr32(counter, rd32(counter) - 1);
    vavodo_locals_release(mark);
    g_eax = 0;
    g_ecx = 0;
    vavodo_ret();
}
