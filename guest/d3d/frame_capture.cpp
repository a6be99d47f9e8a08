// Frame capture around the swap: the presentation-interval override while a
// capture records at its own interval, the command step after each swap
// (start, stop, wait, finish), one captured frame, and the header of the
// capture surface. A capture tool drives it through the command word; this
// system has none, so with the command and flag words zero the swap calls
// none of it.
#include "guest/d3d/d3d_device.h"

using namespace d3d;

namespace {

// Device fields.
constexpr uint32_t kCaptureCommand = 0x049C, kCaptureFlags = 0x04A0, kCaptureBuffer = 0x04A4;
constexpr uint32_t kCapturing = 0x10, kFinishing = 0x20;  // capture flags

// Library globals.
constexpr uint32_t kInterval = 0x00127570;      // 64-bit, counter ticks
constexpr uint32_t kLastCapture = 0x00127578;   // 64-bit
constexpr uint32_t kStatusBlock = 0x00127580;
constexpr uint32_t kFileOffset = 0x00127588;    // 64-bit
constexpr uint32_t kOutstanding = 0x00127590;
constexpr uint32_t kFileHandle = 0x00127594;
constexpr uint32_t kSavedInterval = 0x00127598;  // -1 while none is saved
constexpr uint32_t kCaptureMode = 0x0012759C;
constexpr uint32_t kBufferSize = 0x001275A0;
constexpr uint32_t kDescriptor3 = 0x001275A8, kDescriptor2 = 0x001275AC;
constexpr uint32_t kIntervalSlot = 0x0012458C;
constexpr uint32_t kIntervalCases = 0x0012072C;

// Image data.
constexpr uint32_t kCapturePath = 0x00124160, kObjectName = 0x001D8638;
constexpr uint32_t kMessageNoSpace = 0x00124138, kMessageOpenFailed = 0x0012411C, kMessageWaitTimedOut = 0x001240A8,
                   kMessageTransferTimedOut = 0x001240C8, kMessageReopenFailed = 0x001240E8;

// Kernel services.
constexpr uint32_t kSlotCreateFile = 0x00170050, kSlotSetInformation = 0x00170038, kSlotTransfer = 0x00170030,
                   kSlotClose = 0x0016FFDC;

constexpr uint32_t kTimedOut = 258;
constexpr uint32_t kNoHandle = 0xFFFFFFFF;

// The capture tool stores the command from its own thread.
uint32_t command_of(uint32_t d) { return load_shared(d + kCaptureCommand); }
void set_command(uint32_t d, uint32_t v) { __atomic_store_n(gptr<uint32_t>(d + kCaptureCommand), v, __ATOMIC_RELEASE); }

void debug_print(uint32_t format, uint32_t value, uint32_t return_address) {
    vavodo_call_cdecl(sub_00120FE0, return_address, {format, value});
}

// The render target's size from its Size word, or from the log2 sizes of
// its Format word, scaled down by the mode's shift.
void capture_size(uint32_t surface, uint32_t mode, uint32_t& width, uint32_t& height) {
    const uint32_t size = rd32(surface + 0x10), format = rd32(surface + 0xC);
    if (size != 0) {
        width = (size & 0xFFF) + 1;
        height = ((size >> 12) & 0xFFF) + 1;
    } else {
        width = 1u << ((format >> 20) & 0xF);
        height = 1u << ((format >> 24) & 0xF);
    }
    width >>= mode & 3;
    height >>= mode & 3;
}
uint32_t capture_format(uint32_t mode) { return (mode & 4) ? 30 : 28; }

// An object-attributes record for the capture file in guest locals.
uint32_t capture_file_attributes(uint32_t at) {
    wr32(at, 0);
    wr32(at + 4, kObjectName);
    wr32(at + 8, 0x40);
    return at;
}

// One buffer through the capture file at the current offset, waited for up
// to a second; the offset moves on and the frame is counted.
void transfer_buffer(uint32_t d, uint32_t first_return_address) {
    const uint32_t handle = rd32(kFileHandle), size = rd32(kBufferSize);
    vavodo_kernel_call(kSlotTransfer, first_return_address,
                       {handle, 0, 0, 0, kStatusBlock, rd32(d + kCaptureBuffer), size, kFileOffset});
    vavodo_call_args(sub_000F8F05, first_return_address + 1, {handle, 1000});
    if (g_eax == kTimedOut) debug_print(kMessageTransferTimedOut, 0, first_return_address + 2);
    wr64(kFileOffset, rd64(kFileOffset) + size);
    wr32(kOutstanding, rd32(kOutstanding) + 1);
}

void start_capture(uint32_t d) {
    const uint32_t mark = g_esp;
    const uint32_t locals = vavodo_locals(80, 8);
    const uint32_t counter = locals, space = locals + 8, attributes = locals + 16, header = locals + 32;
    const uint32_t descriptor = rd32(d + kCaptureBuffer);
    const uint32_t mode = rd32(descriptor);
    wr32(kCaptureMode, mode);
    wr32(kDescriptor2, rd32(descriptor + 8));
    wr32(kDescriptor3, rd32(descriptor + 12));
    vavodo_call_args(sub_000F8F50, 0x00120AD1, {counter});
    wr64(kInterval, rd64(counter) * rd32(descriptor + 4) / 1000);
    wr64(kLastCapture, 0);

    vavodo_call_args(sub_001175A0, 0x00120AD2, {0xFFFFFFFF});
    const uint32_t target = g_eax;
    uint32_t width, height;
    capture_size(target, mode, width, height);
    vavodo_call_args(sub_00120650, 0x00120AD3, {width, height, capture_format(mode), header, 0});
    vavodo_call_args(sub_00119030, 0x00120AD4, {target});
    // The buffer: the header's 64 bytes, then the linear image its Size word
    // gives, in whole sectors for the file.
    const uint32_t size_word = rd32(header + 0x10);
    const uint32_t image = (((size_word >> 24) + 1) * 64) * (((size_word >> 12) & 0xFFF) + 1);
    const uint32_t bytes = (64 + image + 511) & ~511u;
    wr32(kBufferSize, bytes);
    vavodo_call_args(sub_000F89F0, 0x00120AD5, {bytes, 0xFFFFFFFF, 0x4000, 4});
    const uint32_t buffer = g_eax;
    wr32(d + kCaptureBuffer, buffer);
    if (buffer == 0) {
        set_command(d, 0x25000003);
        vavodo_locals_release(mark);
        return;
    }
    for (uint32_t i = 0; i < 40; i += 4) wr32(buffer + i, rd32(header + i));

    if (mode & 0x80) {
        wr32(kFileHandle, kNoHandle);
        wr64(space, 0);
        vavodo_call_args(sub_000FA0A3, 0x00120AD6, {kCapturePath, space, 0, 0});
        if (g_eax == 0) {
            vavodo_call(sub_000F9FD1, 0x00120AD7);
            debug_print(kMessageNoSpace, g_eax, 0x00120AD8);
        }
        if (static_cast<int64_t>(rd64(space)) > 0x40000000) wr64(space, 0x40000000);
        const uint32_t status = vavodo_kernel_call(
            kSlotCreateFile, 0x00120AD9,
            {kFileHandle, 0x40100100, capture_file_attributes(attributes), kStatusBlock, space, 0, 0, 0, 0x48});
        if (static_cast<int32_t>(status) < 0) {
            debug_print(kMessageOpenFailed, status, 0x00120ADA);
            set_command(d, 0x25000004);
            vavodo_locals_release(mark);
            return;
        }
        wr64(kFileOffset, 0);
        const uint32_t handle = rd32(kFileHandle);
        vavodo_call_args(sub_000F992A, 0x00120ADB, {handle, rd32(space), rd32(space + 4), 0, 0});
        vavodo_call_args(sub_000F97AC, 0x00120ADC, {handle});
        vavodo_call_args(sub_000F992A, 0x00120ADD, {handle, 0, 0, 0, 0});
    }
    wr32(kOutstanding, 0);
    wr32(d + kCaptureFlags, rd32(d + kCaptureFlags) | kCapturing);
    set_command(d, 0x22000000);
    vavodo_locals_release(mark);
}

void stop_capture(uint32_t d) {
    const uint32_t handle = rd32(kFileHandle);
    if ((rd32(kCaptureMode) & 0x80) && handle != 0 && handle != kNoHandle) {
        const uint32_t mark = g_esp;
        const uint32_t remove = vavodo_locals(4, 4);
        wr32(remove, 1);  // the file goes when it is closed
        vavodo_kernel_call(kSlotSetInformation, 0x00120ADE, {handle, kStatusBlock, remove, 1, 13});
        vavodo_kernel_call(kSlotClose, 0x00120ADF, {handle});
        wr32(kFileHandle, 0);
        vavodo_locals_release(mark);
    }
    wr32(d + kCaptureFlags, rd32(d + kCaptureFlags) & ~(kCapturing | kFinishing));
    set_command(d, 0x24000000);
    const uint32_t buffer = rd32(d + kCaptureBuffer);
    if (buffer != 0) {
        vavodo_call_args(sub_000F8A43, 0x00120AE0, {buffer});
        wr32(d + kCaptureBuffer, 0);
    }
}

void finish_capture(uint32_t d) {
    wr32(d + kCaptureFlags, (rd32(d + kCaptureFlags) & ~kCapturing) | kFinishing);
    vavodo_call_args(sub_000F8F05, 0x00120AE1, {rd32(kFileHandle), 1000});
    if (g_eax == kTimedOut) {
        debug_print(kMessageWaitTimedOut, 0, 0x00120AE2);
        wr32(kOutstanding, rd32(kOutstanding) - 1);
    }
    wr32(kDescriptor2, rd32(kDescriptor2) & ~1u);
    vavodo_kernel_call(kSlotClose, 0x00120AE3, {rd32(kFileHandle)});
    wr32(kFileHandle, kNoHandle);
    const uint32_t mark = g_esp;
    const uint32_t attributes = vavodo_locals(12, 4);
    const uint32_t status = vavodo_kernel_call(
        kSlotCreateFile, 0x00120AE4,
        {kFileHandle, 0x80110000, capture_file_attributes(attributes), kStatusBlock, 0, 0, 0, 1, 0xC});
    vavodo_locals_release(mark);
    if (static_cast<int32_t>(status) >= 0) {
        wr64(kFileOffset, 0);
        set_command(d, 0x2A000000);
    } else {
        debug_print(kMessageReopenFailed, status, 0x00120AE5);
        set_command(d, 0x25000004);
    }
}

}  // namespace

// eax = the capture word, esi = the device: while recording with an interval
// of its own in the mode word, saves the presentation interval and puts the
// capture's in its place (once, until the command step puts it back).
void sub_001206A0() {
    const uint32_t d = g_esi, mode = rd32(kCaptureMode);
    if ((rd32(d + kCaptureFlags) & kCapturing) == 0 || (mode & 0x70) == 0 || rd32(kSavedInterval) != 0xFFFFFFFF) {
        vavodo_ret();
        return;
    }
    wr32(kSavedInterval, rd32(kIntervalSlot));
    const uint32_t target = rd32(kIntervalCases + 4 * (((mode >> 4) & 7) - 1));
    uint32_t interval;
    switch (target) {
    case 0x001206DF: interval = 1; break;
    case 0x001206EA: interval = 2; break;
    case 0x001206F5: interval = 4; break;
    case 0x00120700: interval = 0x80000000; break;
    case 0x0012070B: interval = 0x80000001; break;
    case 0x00120716: interval = 0x80000002; break;
    case 0x00120721: interval = 0x80000004; break;
    default: jump_unlisted(target, 0); return;
    }
    wr32(kIntervalSlot, interval);
    vavodo_ret();
}

// (width, height, format code, header, data): fills a one-reference surface
// header over `data`; eax = the header. Pops 20.
void sub_00120650() {
    const uint32_t width = vavodo_arg(0), height = vavodo_arg(1), code = vavodo_arg(2), header = vavodo_arg(3),
                   data = vavodo_arg(4);
    vavodo_call_args(sub_0011C2A0, 0x00120651, {width, height, 1, 1, code, 0, 0, 0, header + 0xC, header + 0x10});
    wr32(header, 0x00050001);
    wr32(header + 4, data);
    wr32(header + 8, 0);
    wr32(header + 0x14, 0);
    g_eax = header;
    vavodo_ret(20);
}

// After a swap: one step of the capture command. A saved presentation
// interval goes back first.
void sub_00120AD0() {
    const uint32_t d = device();
    if (rd32(kSavedInterval) != 0xFFFFFFFF && (rd32(d + kCaptureFlags) & kCapturing)) {
        wr32(kIntervalSlot, rd32(kSavedInterval));
        wr32(kSavedInterval, 0xFFFFFFFF);
    }
    switch (command_of(d) >> 24) {
    case 0x21: start_capture(d); break;
    case 0x23: stop_capture(d); break;
    case 0x28:
        while (command_of(d) != 0) vavodo_call_args(sub_000F8F31, 0x00120AE6, {1});
        vavodo_call(sub_00120750, 0x00120AE7);
        break;
    case 0x00:
        if (rd32(d + kCaptureFlags) != 0) vavodo_call(sub_00120750, 0x00120AE8);
        break;
    case 0x29: finish_capture(d); break;
    default: break;
    }
    vavodo_ret();
}

// Captures the frame just rendered: the render target scaled down into the
// capture buffer behind its header, at the capture's interval, and through
// the file when the capture has one. While finishing, the buffer goes
// through the file instead and the tool is asked for the next frame.
void sub_00120750() {
    const uint32_t d = device(), flags = rd32(d + kCaptureFlags), mode = rd32(kCaptureMode);
    const bool file = (mode & 0x80) != 0;
    if (flags & kFinishing) {
        transfer_buffer(d, 0x00120751);
        if (command_of(d) == 0) {
            set_command(d, 0x26000000);
            uint32_t n = 0;
            for (; n < 10000 && command_of(d) == 0x26000000; n++) vavodo_call_args(sub_000F8F31, 0x00120754, {1});
            if (n == 10000) {
                set_command(d, 0);
                wr32(d + kCaptureFlags, rd32(d + kCaptureFlags) & ~(kCapturing | kFinishing));
            }
        }
        vavodo_ret();
        return;
    }
    if (flags & kCapturing) {
        const uint32_t mark = g_esp;
        const uint32_t counter = vavodo_locals(8, 8);
        vavodo_call_args(sub_000F8F3F, 0x00120755, {counter});
        const uint64_t now = rd64(counter), last = rd64(kLastCapture);
        vavodo_locals_release(mark);
        if (last != 0 && now - last < rd64(kInterval)) {
            vavodo_ret();
            return;
        }
        wr64(kLastCapture, now);
        if (file) {
            vavodo_call_args(sub_000F8F05, 0x00120756, {rd32(kFileHandle), 1000});
            if (g_eax == kTimedOut) {
                debug_print(kMessageWaitTimedOut, 0, 0x00120757);
                vavodo_ret();
                return;
            }
        }
    }
    const uint32_t buffer = rd32(d + kCaptureBuffer);
    vavodo_call_args(sub_001175A0, 0x00120758, {0xFFFFFFFF});
    const uint32_t target = g_eax;
    uint32_t width, height;
    capture_size(target, mode, width, height);
    vavodo_call_args(sub_00120650, 0x00120759, {width, height, capture_format(mode), buffer, buffer + 64});
    const float scale = static_cast<float>(1u << (mode & 3));
    vavodo_call_args(sub_0011A360, 0x0012075A, {buffer, target, vavodo_bits(scale)});
    vavodo_call_args(sub_00119030, 0x0012075B, {target});
    vavodo_call(sub_00117370, 0x0012075C);
    vavodo_call_args(sub_000F8F3F, 0x0012075D, {kLastCapture});
    if (file) transfer_buffer(d, 0x0012075E);
    vavodo_ret();
}
