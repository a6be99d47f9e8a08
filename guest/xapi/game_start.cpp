// The image's entry point and the game thread's start: the TLS sizes, the
// game thread, the kernel fix-up, process initialisation, the initialiser
// tables, the game's main function, and the boot to the dashboard that ends
// the title when start-up fails or main returns.
#include "guest/xapi/xapi_calls.h"
#include "runtime/startup_failure.h"

namespace {

inline constexpr uint32_t kHeaderSize = 0x00010108;
inline constexpr uint32_t kCertificate = 0x00010118;
inline constexpr uint32_t kTlsTemplateStart = 0x00184EDC, kTlsTemplateEnd = 0x00184EE0;
inline constexpr uint32_t kTlsIndexAddress = 0x00184EE4, kTlsZeroFill = 0x00184EEC;
inline constexpr uint32_t kTlsDataSize = 0x008D91E0;
inline constexpr uint32_t kBootRecordBytes = 3072;

// Kernel import slots.
inline constexpr uint32_t kSlotQueryProtect = 0x0016FFC0;  // (address): the page protection
inline constexpr uint32_t kSlotProtect = 0x0016FFB8;       // (address, size, protection)
inline constexpr uint32_t kSlotReturnToFirmware = 0x0016FFD8;
inline constexpr uint32_t kSlotHardwareInfo = 0x001700E0;
inline constexpr uint32_t kSlotKernelVersion = 0x00170100;

// The kernel address to patch for a build and hardware flag bit 1; 0 for none.
uint32_t fix_up_address(uint32_t build, bool bit1) {
    switch (build) {
    case 3944: return bit1 ? 0x80039749 : 0x8002ABBA;
    case 4034: return bit1 ? 0 : 0x8002AB88;
    case 4039: return bit1 ? 0x800398CD : 0x8002AB98;
    case 4817: return bit1 ? 0x8003838F : 0x800299A0;
    default: return 0;
    }
}

}  // namespace

// Boot to the dashboard (reason, parameter 1, parameter 2): pops 12.
void sub_000FE309() {
    // The way out tells the user which step failed, from this note.
    runtime_note_startup_failure(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_caller_ra());
    vavodo_frame f{{VAVODO_SAVE_END, VAVODO_SAVE_END, VAVODO_SAVE_END, VAVODO_SAVE_END}, kBootRecordBytes, 0, 0, 0, 0};
    vavodo_frame_enter(&f);
    const uint32_t reason = rd32(f.ebp + 8), p1 = rd32(f.ebp + 12), p2 = rd32(f.ebp + 16);
    const uint32_t record = f.local(0);
    if (rd32(rd32(kCertificate) + 8) == 0xFFFE0000) {
        // The dashboard itself: back to the firmware, which ends the process.
        vavodo_kernel_call(kSlotReturnToFirmware, 0x000FE36D, {4});
        vavodo_frame_leave(&f, 12);
        return;
    }
    vavodo_push32(g_edi);
    g_eax = 0;
    g_ecx = kBootRecordBytes / 4;
    g_edi = record;
    vavodo_rep_stos(4);
    wr32(record + 0, reason);
    wr32(record + 4, 0);
    wr32(record + 8, p1);
    wr32(record + 12, p2);
    vavodo_call_args(sub_000F8B9B, 0x000FE360, {0, record});
    g_edi = vavodo_pop32();
    vavodo_frame_leave(&f, 12);
}

// The kernel fix-up: on four old kernel builds, one instruction pattern of
// the kernel is patched. This kernel reports another build, so nothing is
// selected; the selection runs all the same.
void sub_000FEE2C() {
    vavodo_push32(g_esi);
    const uint32_t flags = rd32(rd32(kSlotHardwareInfo));
    const uint32_t build = rd16(rd32(kSlotKernelVersion) + 4);
    const uint32_t address = fix_up_address(build, (flags & 2) != 0);
    if (address == 0) {
        g_eax = ((flags >> 1) & 0x7FFFFF01) ^ 1;
        g_ecx = build - 4817;
    } else if (rd32(address) == 0x20C5048D) {
        vavodo_push32(g_ebx);
        vavodo_push32(g_edi);
        g_ebx = vavodo_kernel_call(kSlotQueryProtect, 0x000FEEAE, {address});
        vavodo_kernel_call(kSlotProtect, 0x000FEEBD, {address, 4, 4});
        vavodo_unimpl("cli", 0x000FEEBD);
        wr32(address, 0x28C5048D);
        vavodo_unimpl("sti", 0x000FEEC4);
        vavodo_kernel_call(kSlotProtect, 0x000FEECB, {address, 4, g_ebx});
        g_edi = vavodo_pop32();
        g_ebx = vavodo_pop32();
    }
    g_esi = vavodo_pop32();
    vavodo_ret();
}

// The game thread's start routine (one parameter, not read): pops 4, eax 0.
void sub_000FB6A9() {
    vavodo_call(sub_000FEE2C, 0x000FB6AE);
    vavodo_call(sub_000FE45D, 0x000FB6B3);
    // The debug monitor's notice, when the processor block names a monitor.
    vavodo_push32(g_edi);
    const uint32_t monitor = rd32(rd32(g_fs_base + 0x20) + 0x250);
    g_eax = monitor;
    g_ecx = 0;
    if (monitor != 0) {
        g_ecx = rd32(monitor + 0x24);
        if (g_ecx != 0) {
            const uint32_t thread = rd32(g_fs_base + 0x28);
            const uint32_t slot = rd32(g_fs_base + 4) + 4 * rd32(XAPI_TLS_INDEX_VA);
            wr8(g_ecx, 1);
            wr32(g_ecx + 4, rd32(slot) - rd32(thread + 0x28) + 4);
            g_eax = thread;
        }
    }
    g_edi = vavodo_pop32();
    vavodo_call(sub_000FEE03, 0x000FB6FA);
    vavodo_call(sub_000FEDAB, 0x000FB6FF);
    // main(0, 0, 0); its three slots then carry the boot arguments (1, 1, 0).
    vavodo_push32(0);
    vavodo_push32(0);
    vavodo_push32(0);
    vavodo_call(sub_000DFE40, 0x000FB70A);
    wr32(g_esp, 1);
    wr32(g_esp + 4, 1);
    wr32(g_esp + 8, 0);
    vavodo_call(sub_000FE309, 0x000FB718);
    g_eax = 0;
    vavodo_ret(4);
}

// The image's entry point: the certificate kept inside the headers, the TLS
// sizes, then the game thread (which the kernel runs inline: the call returns
// only when the thread's routine has).
void xbe_entry_point() {
    const uint32_t certificate = rd32(kCertificate);
    const uint32_t limit = rd32(kHeaderSize) - certificate + 0x10000;
    if (rd32(certificate) > limit) wr32(certificate, limit);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    const uint32_t sum = rd32(kTlsZeroFill) - rd32(kTlsTemplateStart) + rd32(kTlsTemplateEnd) + 15;
    const uint32_t size = (sum & ~15u) | 4;
    wr32(kTlsDataSize, size);
    // The index: a signed division by -4, truncating (quotient eax, remainder edx).
    g_eax = static_cast<uint32_t>(static_cast<int32_t>(size) / -4);
    g_edx = static_cast<uint32_t>(static_cast<int32_t>(size) % -4);
    g_ecx = rd32(kTlsIndexAddress);
    wr32(g_ecx, g_eax);
    vavodo_call_args(sub_000F9F56, 0x000FB776, {0, 0, 0x000FB6A9, 0, 0, 0});
    g_edi = g_eax;
    if (g_edi == 0) vavodo_call_args(sub_000FE309, 0x000FB786, {1, 1, 0});
    vavodo_call_args(sub_000F9C1D, 0x000FB78C, {g_edi});
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    vavodo_ret();
}
