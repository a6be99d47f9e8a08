// RtlUnwind: runs the guest's structured exception handlers from the chain
// head (the word at the thread's fs base) down to the target frame.
#include "kernel/bridge.h"
#include "kernel/rtl_errors.h"
#include "runtime/address_space.h"
#include "runtime/dispatch.h"
#include "runtime/host_calls.h"

namespace {

const uint32_t kRecordBytes = 80;
const uint32_t kStatusUnwind = 0xC0000027;
const uint32_t kFlagUnwinding = 2;
const uint32_t kFlagExitUnwind = 4;
const uint32_t kStackLow = XBOX_STACK_VA;
const uint32_t kStackHigh = 0x0119FFF0;  // the main thread's initial stack pointer
const int kMaxFrames = 64;

bool frame_ok(uint32_t frame, uint32_t previous) {
    return (frame & 3u) == 0 && frame >= kStackLow && uint64_t{frame} + 8 <= kStackHigh && frame > previous;
}

// Calls handler(record, frame, 0, 0) as a guest function returning to 0; the
// caller's stack pointer, registers and frame registers come back unchanged.
// A handler that does not resolve is skipped.
void call_handler(uint32_t handler, uint32_t record, uint32_t frame) {
    const uint32_t ebp = g_ebp, seh_ebp = g_seh_ebp;
    const uint32_t args[] = {record, frame, 0, 0};
    mk_gcall_at(handler, 0, 0, 4, args);
    g_ebp = ebp;
    g_seh_ebp = seh_ebp;
}

}  // namespace

void xbox_RtlUnwind(uint32_t target_frame, uint32_t /*target_address*/, uint32_t record, uint32_t /*return_value*/) {
    uint32_t esp = g_esp;
    if (!record || !bridge_range_ok(record, 8)) {
        g_esp -= kRecordBytes;
        record = g_esp;
        vavodo_fill(record, 0, kRecordBytes);
        wr32(record, kStatusUnwind);
    }
    uint32_t flags = rd32(record + 4) | kFlagUnwinding;
    if (target_frame == 0) flags |= kFlagExitUnwind;
    wr32(record + 4, flags);

    uint32_t head_address = g_fs_base;
    if (bridge_range_ok(head_address, 4)) {
        uint32_t frame = rd32(head_address), previous = 0;
        for (int n = 0; n < kMaxFrames; n++) {
            if (frame == 0 || frame == 0xFFFFFFFFu || frame == target_frame || !frame_ok(frame, previous)) break;
            uint32_t next = rd32(frame), handler = rd32(frame + 4);
            wr32(head_address, next);
            if (handler) call_handler(handler, record, frame);
            previous = frame;
            frame = next;
        }
        if (target_frame != 0 && target_frame != 0xFFFFFFFFu) wr32(head_address, target_frame);
    }
    g_esp = esp;
}

// (target frame, target address, exception record, return value)
void bridge_RtlUnwind() {
    xbox_RtlUnwind(bridge_arg(0), bridge_arg(1), bridge_arg(2), bridge_arg(3));
    g_eax = 0;
}
