// The console's two OHCI USB host controllers: their register state and the
// register accesses the game's own USB stack makes from translated code
// (trapped on the register pages and carried out here). The USB thread works
// on the same records.
#pragma once
#include <cstdint>

#include "platform/faults.h"

// Register offsets in the page.
enum : uint32_t {
    OHCI_REVISION = 0x00,
    OHCI_CONTROL = 0x04,
    OHCI_COMMAND_STATUS = 0x08,
    OHCI_INT_STATUS = 0x0C,
    OHCI_INT_ENABLE = 0x10,
    OHCI_INT_DISABLE = 0x14,
    OHCI_HCCA = 0x18,
    OHCI_PERIOD_CURRENT_ED = 0x1C,
    OHCI_CONTROL_HEAD_ED = 0x20,
    OHCI_CONTROL_CURRENT_ED = 0x24,
    OHCI_BULK_HEAD_ED = 0x28,
    OHCI_BULK_CURRENT_ED = 0x2C,
    OHCI_DONE_HEAD = 0x30,
    OHCI_FM_INTERVAL = 0x34,
    OHCI_FM_REMAINING = 0x38,
    OHCI_FM_NUMBER = 0x3C,
    OHCI_PERIODIC_START = 0x40,
    OHCI_LS_THRESHOLD = 0x44,
    OHCI_RH_DESCRIPTOR_A = 0x48,
    OHCI_RH_DESCRIPTOR_B = 0x4C,
    OHCI_RH_STATUS = 0x50,
    OHCI_RH_PORT_STATUS = 0x54,  // port 1; ports 2 to 4 follow every 4 bytes
    OHCI_REGISTER_END = 0x64,
};

// HcInterruptStatus / HcInterruptEnable bits.
enum : uint32_t {
    OHCI_INT_SO = 0x01,
    OHCI_INT_WDH = 0x02,  // WritebackDoneHead
    OHCI_INT_SF = 0x04,   // StartOfFrame
    OHCI_INT_RHSC = 0x40, // RootHubStatusChange
    OHCI_INT_MIE = 0x80000000u,
};

// HcRhPortStatus bits.
enum : uint32_t {
    OHCI_PORT_CCS = 0x01,
    OHCI_PORT_PES = 0x02,
    OHCI_PORT_PRS = 0x10,
    OHCI_PORT_PPS = 0x100,
    OHCI_PORT_CSC = 0x10000,
    OHCI_PORT_PRSC = 0x100000,
    OHCI_PORT_CHANGE_BITS = 0x1F0000,
};

inline constexpr uint32_t OHCI_BASE0 = 0xFED00000;
inline constexpr uint32_t OHCI_BASE1 = 0xFED08000;
inline constexpr uint32_t OHCI_PAGE = 4096;

struct ohci_controller {
    uint32_t base;
    uint32_t regs[OHCI_REGISTER_END / 4];
    uint32_t reads, writes, undecoded;
    uint32_t number;
    uint32_t hcca_logged, periodic_logged;
    uint32_t hcca_written;   // HcHCCA written at least once (an HCCA at 0 still counts)
    uint32_t acks;           // writes of HcInterruptStatus
    uint32_t done_pending;   // a done queue is out and the guest ISR has not run for it yet
    uint32_t kept_logs;      // "kept for the ISR" lines so far
};

// Guest physical addresses the driver wrote into registers and descriptors:
// below 64 MB and not handed out as identity they lie in the contiguous
// window at 0x80000000. Bytes outside that window and beyond the mapped size
// are never touched: a read gives 0, a write is dropped.
uint32_t ohci_phys_va(uint32_t physical);
bool ohci_phys_ok(uint32_t va, uint32_t n);
uint32_t ohci_phys_rd32(uint32_t physical);
void ohci_phys_wr32(uint32_t physical, uint32_t value);

// The two controllers.
ohci_controller* ohci_hc(int number);

// Clears both records and gives them their bases and initial registers, with
// `ports` root-hub ports (1 to 4) each.
void ohci_reset_controllers(int ports);

// Register access at a byte offset of the page; widths 1, 2, 4 or 8. An
// 8-byte access covers the register at the offset and the next one (low and
// high dword), as the memory it stands for would.
uint64_t ohci_read(ohci_controller* hc, uint32_t offset, int width);
void ohci_write(ohci_controller* hc, uint32_t offset, uint64_t value, int width);

// Carries out the faulting instruction in `context` against the controller
// whose page holds `guest_address`: 1 when done (registers, flags and rip
// updated), 0 when the address is in neither page or the instruction is not
// one the decoder knows (counted and reported).
int ohci_handle_access(plat_fault* context, uint32_t guest_address);

// Set on the USB thread while it runs the guest interrupt routine: the
// done-head guard lets only that thread acknowledge a pending done queue.
extern thread_local int g_ohci_in_isr;

// Register-access trace lines (VAVODO_USB_TRACE), read once at start.
extern int g_ohci_trace;

// Tests only: both records cleared, counters and switches back to start.
void ohci_reset_for_tests();

// Where the emulated pad sits when VAVODO_USB_NDP and VAVODO_USB_PORT do not
// say: root-hub ports per controller and the pad's port index. With the
// console's USB stack (MK_USB_HLE "0"; `usb_hle` null when unset) the pad
// sits on root port 3 of 4 (index 2), which the stack's port rule makes the
// game's port 0, where the direct road reports the pad; otherwise on the
// first of two ports.
struct ohci_pad_place {
    int ports;
    uint32_t port;
};
ohci_pad_place ohci_default_pad_place(const char* usb_hle);

// Root-hub ports per controller from VAVODO_USB_NDP (null: unset): 1 to 4
// as given, anything else `fallback`.
int ohci_port_count(const char* text, int fallback = 2);
// The port count the settings give (VAVODO_USB_NDP, else the road's default).
int ohci_configured_port_count();

// Start-up (once, after the guest address space is laid out): unless
// VAVODO_USB is set the register pages stay ordinary memory; otherwise they
// are made inaccessible so every access traps here, and the USB thread starts.
void xbox_OhciInit();
// 1 when the emulation is on and `address` lies in one of the register pages.
int xbox_OhciOwnsAddress(uint32_t address);
// The fault handler's entry: 1 when the faulting access was carried out.
int xbox_OhciHandleMmio(plat_fault* context, uint32_t address);
// Tests: while set, the two entries above answer through them instead of the emulation.
extern int (*g_ohci_owns_fake)(uint32_t address);
extern int (*g_ohci_mmio_fake)(plat_fault* context, uint32_t address);
// One line per controller: accesses, undecoded ones and the main registers.
void xbox_OhciReport();
// Whether the emulation is on.
extern int g_ohci_enabled;
