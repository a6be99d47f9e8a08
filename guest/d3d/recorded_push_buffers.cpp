// Recorded push buffers: command memory of its own that the library records
// into instead of the ring, and later runs by letting the GPU jump (or call)
// into it, or by copying its words into the ring.
//
// Object header (20 bytes, process heap): Common, Data, UseTime,
// RecordedSize (recorded bytes + 4 for the jump back), AllocatedSize.
#include "guest/d3d/d3d_device.h"
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

enum : uint32_t { kCommon = 0, kData = 4, kUseTime = 8, kRecordedSize = 12, kAllocatedSize = 16, kHeaderBytes = 20 };
enum : uint32_t { kCreatedCommon = 0x01020001, kInlineData = 0x80000000, kInternalReference = 0x80000 };
constexpr uint32_t kMinimumFilled = 0x80;
constexpr uint32_t kOverflowed = 0x88760829;
constexpr uint32_t kDirtyWord = 0x0012418C;

// Whether the GPU has reached time stamp t (modulo 2^32).
bool passed(uint32_t d, uint32_t t) {
    const uint32_t next = rd32(d + kNextTime);
    return next - t >= next - load_shared(rd32(d + kDoneTimeAddress));
}

void flush_vertex_state(uint32_t d, uint32_t return_address) {
    g_ecx = d;
    vavodo_call_args(sub_00120370, return_address, {0});
}

void make_space_if_full(uint32_t d, uint32_t return_address) {
    if (rd32(d + kPut) >= rd32(d + kLimit)) {
        const uint32_t kick_off = rd32(kKickOffSize);
        vavodo_call_args(sub_0011AA20, return_address, {kick_off >> 1, kick_off});
    }
}

// The copy form: the object's recorded words inserted where Put stands.
void insert_copy(uint32_t d, uint32_t object) {
    const uint32_t n = (rd32(object + kRecordedSize) - 4) / 4;
    g_ecx = d;
    vavodo_call_args(sub_0011ABB0, 0x0011AD52, {n});
    const uint32_t put = g_eax;
    wr32(d + kPut, put);
    vavodo_call_args(sub_00118110, 0x0011AD53, {put, rd32(object + kData), n});
    wr32(d + kPut, rd32(d + kPut) + 4 * n);
}

}  // namespace

// (size, flag): a push-buffer object with size bytes of command memory,
// contiguous or (flag) right after the header; eax = the object or 0. Pops 8.
void sub_0011AF30_gen() {
    const uint32_t size = vavodo_arg(0), flag = vavodo_arg(1);
    vavodo_call_args(sub_000FDDE6, 0x0011AF31, {0, flag != 0 ? size + kHeaderBytes : kHeaderBytes});
    const uint32_t object = g_eax;
    if (object == 0) {
        vavodo_ret(8);
        return;
    }
    vavodo_fill(object, 0, kHeaderBytes);
    wr32(object + kCommon, kCreatedCommon);
    if (flag != 0) {
        wr32(object + kAllocatedSize, size);
        wr32(object + kCommon, kCreatedCommon | kInlineData);
        wr32(object + kData, object + kHeaderBytes);
        g_eax = object;
        vavodo_ret(8);
        return;
    }
    const uint32_t data = vavodo_kernel_call(kSlotContiguousAlloc, 0x0011AF32, {size, 0, 0x07FFFFFF, 4, 0x404});
    if (data == 0) {
        vavodo_call_args(sub_000FDE03, 0x0011AF33, {object});
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    wr32(object + kData, data);
    wr32(object + kAllocatedSize, size);
    g_eax = object;
    vavodo_ret(8);
}

// (object): every writer of the library now records into the object;
// eax = the new StateFlags. Pops 4.
void sub_0011AFC0() {
    const uint32_t object = vavodo_arg(0), d = device();
    flush_vertex_state(d, 0x0011AFC1);
    vavodo_call_args(sub_0011AC90, 0x0011AFC2, {object});
    wr32(d + kRecordingBuffer, object);
    wr32(d + kRecordOverflow, 0);
    wr32(object + kCommon, rd32(object + kCommon) + kInternalReference);
    wr32(d + kSavedPut, rd32(d + kPut));
    wr32(d + kSavedLimit, rd32(d + kLimit));
    const uint32_t data = rd32(object + kData);
    wr32(d + kPut, data);
    wr32(d + kLimit, data + rd32(object + kAllocatedSize) - 516);
    const uint32_t flags = rd32(d + kStateFlags) | kRecording;
    wr32(d + kStateFlags, flags);
    g_eax = flags;
    vavodo_ret(4);
}

// (address of the length word): a recording shorter than 0x420 bytes is
// lengthened by a no-operation block of half the missing words, once per
// recording; the word receives the recorded length. Pops 4.
void sub_0011B0C0() {
    const uint32_t out = vavodo_arg(0), d = device();
    const uint32_t data = rd32(rd32(d + kRecordingBuffer) + kData);
    const uint32_t b = rd32(d + kPut) - data;
    const int32_t c = (0x420 - static_cast<int32_t>(b)) / 8;
    const uint32_t flags = rd32(d + kStateFlags);
    if (c > 0 && (flags & kMinimumFilled) == 0) {
        wr32(d + kStateFlags, flags | kMinimumFilled);
        const uint32_t words = static_cast<uint32_t>(c);
        g_ecx = d;
        vavodo_call_args(sub_0011ABB0, 0x0011B0C1, {words + 1});
        uint32_t put = g_eax;
        wr32(put, 0x40000100u + (words << 18));
        put += 4;
        for (uint32_t k = 0; k < words; k++, put += 4) wr32(put, 0);
        wr32(d + kPut, put);
        wr32(out, put - data);
    } else {
        wr32(out, b);
    }
    vavodo_ret(4);
}

// Ends the recording: Put and Limit back in the ring, the object's reference
// dropped; eax = 0, or the overflow status when the commands did not fit;
// ecx = the recorded length after the minimum fill. Pops nothing.
void sub_0011B030() {
    const uint32_t d = device();
    flush_vertex_state(d, 0x0011B031);
    const uint32_t mark = g_esp;
    const uint32_t length_word = vavodo_locals(4, 4);
    vavodo_call_args(sub_0011B0C0, 0x0011B032, {length_word});
    const uint32_t length = rd32(length_word);
    vavodo_locals_release(mark);

    const uint32_t object = rd32(d + kRecordingBuffer);
    wr32(object + kRecordedSize, rd32(d + kPut) + rd32(d + kRecordOverflow) - rd32(object + kData) + 4);
    wr32(d + kLimit, rd32(d + kSavedLimit));
    wr32(d + kStateFlags, rd32(d + kStateFlags) & ~(kRecording | kMinimumFilled));
    wr32(d + kPut, rd32(d + kSavedPut));
    const uint32_t common = rd32(object + kCommon) - kInternalReference;
    wr32(object + kCommon, common);
    if ((common & 0x0078FFFF) == 0) vavodo_call_args(sub_00118ED0, 0x0011B033, {object});
    if (rd32(d + kRecordOverflow) != 0) {
        g_eax = kOverflowed;
    } else {
        wr32(kDirtyWord, rd32(kDirtyWord) | 0x7F7F);
        g_eax = 0;
    }
    g_ecx = length;
    vavodo_ret();
}

// (object, fix-up object or 0): runs the recorded commands; eax = NextTime,
// or the time of the fence a long run writes. Pops 8.
//
// The GPU emulation applies no software method beyond the library's wait
// and callback traps, so the forms that leave the fix-ups and the jump back
// to the GPU's software-method handler would send the walk into the object
// with stale or missing jumps. Both are done on the CPU instead: a run whose
// previous run is still executing first waits for it, and a run while
// recording into another object inserts the commands as a copy.
void sub_0011AD50() {
    const uint32_t object = vavodo_arg(0), fixups = vavodo_arg(1), d = device();
    const uint32_t len = rd32(object + kRecordedSize) - 4;
    if (len > rd32(object + kAllocatedSize)) {
        // An overflowed (or never recorded) object: its words past the end
        // of its memory are not commands.
        VAVODO_LOG_ONCE("[D3D] run of push-buffer object %08X refused: %u recorded bytes exceed its %u\n", object,
                        len, rd32(object + kAllocatedSize));
        g_eax = rd32(d + kNextTime);
        vavodo_ret(8);
        return;
    }
    flush_vertex_state(d, 0x0011AD51);
    if (rd32(object + kCommon) & kInlineData) {
        insert_copy(d, object);
        g_eax = rd32(d + kNextTime);
        vavodo_ret(8);
        return;
    }
    if (rd32(d + kStateFlags) & kRecording) {
        VAVODO_LOG_ONCE("[D3D] push-buffer object %08X run while recording: its commands are copied\n", object);
        insert_copy(d, object);
        g_eax = rd32(d + kNextTime);
        vavodo_ret(8);
        return;
    }

    uint32_t list = 0;
    if (fixups != 0) {
        wr32(fixups + kUseTime, rd32(d + kNextTime));
        list = rd32(fixups + kData) + rd32(fixups + 12);
    }
    const uint32_t data = rd32(object + kData), p = data & 0x0FFFFFFF;
    const uint32_t use_time = rd32(object + kUseTime);
    if (use_time != 0 && !passed(d, use_time)) vavodo_call_args(sub_0011A8E0, 0x0011AD54, {use_time, 16});

    make_space_if_full(d, 0x0011AD55);
    const uint32_t q = rd32(d + kPut);
    uint32_t back, kind;
    if (!passed(d, rd32(d + kRunTime))) {
        const uint32_t words[5] = {0x00041D8C, (q + 20) & 0x0FFFFFFF, 0x00040100, (len << 5) | 0xA, p + 2};
        for (uint32_t k = 0; k < 5; k++) wr32(q + 4 * k, words[k]);
        back = q + 20;
        kind = 0;
    } else {
        wr32(q, p + 1);
        back = q + 4;
        kind = 1;
    }
    const uint32_t mark = g_esp;
    const uint32_t run = vavodo_locals(16, 4);
    wr32(run, list);
    wr32(run + 4, data);
    wr32(run + 8, len);
    wr32(run + 12, back);
    g_ecx = d + kGpuHardware;
    vavodo_call_args(sub_0011DCC0, 0x0011AD56, {run, kind});
    vavodo_locals_release(mark);
    wr32(d + kPut, back);

    const uint32_t next = rd32(d + kNextTime);
    wr32(object + kUseTime, next);
    uint32_t result = next;
    wr32(d + kCallBytes, rd32(d + kCallBytes) + len);
    wr32(d + kRunTime, next);
    if (len >= 0x2001) {
        vavodo_call_args(sub_0011A830, 0x0011AD57, {0});
        result = g_eax;
    }
    g_eax = result;
    vavodo_ret(8);
}
