// The library's process initialisation: the power-down timer, the process
// heap, the hard-disk volume, the DVD link, the title's data drives, the
// utility drive, the parental-control limit, the launch data page and the
// library's own initialiser table. A failing step ends the title through the
// boot to the dashboard with a reason telling which.
#include "guest/xapi/xapi_calls.h"

namespace {

inline constexpr uint32_t kCertificate = 0x00010118;
inline constexpr uint32_t kInitFlags = 0x00010124;  // 1 mount the utility drive, 2 format it, 8 no disk, 16 no data drives
inline constexpr uint32_t kHeapReserve = 0x00010134, kHeapCommit = 0x00010138;
inline constexpr uint32_t kProcessHeap = 0x008D91D0;
inline constexpr uint32_t kDvdLink = 0x001D80E8, kDvdDevice = 0x001D80F0, kCheckedVolume = 0x001D80F8;
inline constexpr uint32_t kSlotHardwareInfo = 0x001700E0, kSlotCreateLink = 0x00170090;
inline constexpr uint32_t kSlotLaunchPage = 0x0016FFD0, kSlotFreeContiguous = 0x0016FFBC;
inline constexpr uint32_t kStatusNameExists = 0xC0000035, kStatusDiskFull = 0xC000007F;

// Frame: 52 bytes of locals (the heap parameters at the bottom, V the
// failure's second parameter at frame - 4), then ebx, esi, edi.
vavodo_frame process_frame() {
    return vavodo_frame{{VAVODO_SAVE_EBX, VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END}, 52, 0, 0, 0, 0};
}

// at 0: the routine; at 1: entered after the frame and the save of ebx.
void body_000FE45D(int at) {
    vavodo_frame f = process_frame();
    if (at == 0) {
        vavodo_frame_enter(&f);
    } else {
        g_ebp = g_seh_ebp;
        vavodo_frame_adopt(&f);
        vavodo_push32(g_esi);
        vavodo_push32(g_edi);
    }
    const uint32_t v_slot = f.ebp - 4;
    uint32_t reason = 1, parameter = 1;
    wr32(v_slot, 0);
    g_ebx = 0;
    vavodo_call(sub_000FEEFC, 0x000FE470);

    const uint32_t record = f.local(0);
    vavodo_fill(record, 0, 48);
    wr32(record, 48);
    vavodo_call_args(sub_000FC8AE, 0x000FE49C, {2, 0, rd32(kHeapReserve), rd32(kHeapCommit), 0, record});
    wr32(kProcessHeap, g_eax);
    if (g_eax == 0) goto fail;
    g_edi = 0;
    g_esi = 2;

    if ((rd32(kInitFlags) & 8) == 0) {
        vavodo_call_args(sub_000FE44C, 0x000FE4DC, {kCheckedVolume});
        if (xapi_failed(g_eax)) {
            parameter = 2;
            goto fail;
        }
    }
    if ((rd32(rd32(kSlotHardwareInfo)) & 8) == 0) {
        const uint32_t status = vavodo_kernel_call(kSlotCreateLink, 0x000FE4FA, {kDvdLink, kDvdDevice});
        if (xapi_failed(status) && status != kStatusNameExists) goto fail;
    }
    if ((rd32(kInitFlags) & 0x18) == 0) {
        const uint32_t certificate = rd32(kCertificate);
        vavodo_call_args(sub_000FE2B4, 0x000FE538, {rd32(certificate + 8), certificate + 0x0C});
        if (xapi_failed(g_eax)) {
            if (g_eax == kStatusDiskFull) {
                reason = 2;
                parameter = 0x54;  // 'T', the title's data drive
                wr32(v_slot, 0x10);
            } else {
                parameter = 2;
            }
            goto fail;
        }
    }
    {
        const uint32_t flags = rd32(kInitFlags);
        if ((flags & 8) == 0 && (flags & 1) != 0) {
            vavodo_call_args(sub_000FA3C2, 0x000FE577, {flags & 2});
            // Should the boot come back, the start-up goes on.
            if (g_eax == 0) vavodo_call_args(sub_000FE309, 0x000FE584, {1, 2, 0});
        }
    }
    vavodo_call(sub_000FA6E9, 0x000FE589);
    {
        const uint32_t rating = rd32(rd32(kCertificate) + 0xA4);
        if (rating < g_eax) {
            parameter = 4;
            wr32(v_slot, rating);
            goto fail;
        }
    }
    {
        const uint32_t variable = rd32(kSlotLaunchPage);
        if (variable != 0 && rd32(variable) != 0) {
            const uint32_t page = rd32(variable);
            if (rd8(page + 0x214) & 1) wr32(page, rd32(page + 0x218));
            g_ebx = page;
        }
    }
    // The library's own table: only 0 is skipped.
    g_esi = 0x0018D1B4;
    do {
        const uint32_t entry = rd32(g_esi);
        if (entry != 0) vavodo_icall(entry, 0x000FE5EA);
        g_esi += 4;
    } while (g_esi < 0x0018D1B8);
    if (g_ebx != 0 && rd32(g_ebx) == 0xFFFFFFFF) {
        wr32(rd32(kSlotLaunchPage), 0);
        vavodo_kernel_call(kSlotFreeContiguous, 0x000FE611, {g_ebx});
    }
    vavodo_frame_leave(&f, 0);
    return;

fail:
    vavodo_call_args(sub_000FE309, 0x000FE514, {reason, parameter, rd32(v_slot)});
    vavodo_frame_leave(&f, 0);
}

}  // namespace

void sub_000FE45D() { body_000FE45D(0); }
void sub_000FE464() { body_000FE45D(1); }

// The volume check: the named volume must have 16 KB clusters.
void sub_000FE44C() {
    vavodo_call_args(sub_000FDE21, 0x000FE45A, {vavodo_arg(0), 0x4000});
    vavodo_ret(4);
}
