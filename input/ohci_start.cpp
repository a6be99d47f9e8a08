// Start of the USB controllers: register pages trapped, the USB thread.
#include <cstdlib>

#include "input/ohci_controller.h"
#include "input/usb_thread.h"
#include "platform/affinity.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/env.h"
#include "runtime/protection_shadow.h"
#include "runtime/runtime_threads.h"
#include "runtime/service_threads.h"

// Brings up the emulated USB controllers when VAVODO_USB is set: it settles the port count, resets
// both controllers, takes all access away from their register pages and starts the USB thread
// last. A guest access to such a page then faults, and the two Mmio and address queries below tell
// whether the fault belongs here and pass it to the controller code. The enabled flag gates those
// queries and the report, and falls back to 0 when setup fails.
int g_ohci_enabled;

namespace {

runtime_thread s_usb_thread;

void usb_thread_body(void*) {
    if (vavodo_cgetenv("VAVODO_GUEST_AFFINITY")) plat_set_thread_affinity(xbox_MainProcessor());
    ohci_thread();
}

void usb_thread_request_stop(void*) {
    ohci_thread_request_stop();
}

}  // namespace

ohci_pad_place ohci_default_pad_place(const char* usb_hle) {
    if (usb_hle && usb_hle[0] == '0') return {4, 2};
    return {2, 0};
}

// Base 0 lets strtol take decimal, hexadecimal or octal: "0x3" gives 3. Text without a number
// parses as 0 and "9" is above 4, so both give the fallback, which is itself returned unchecked.
int ohci_port_count(const char* text, int fallback) {
    long ports = text ? strtol(text, nullptr, 0) : fallback;
    return ports >= 1 && ports <= 4 ? static_cast<int>(ports) : fallback;
}

int ohci_configured_port_count() {
    const int fallback = ohci_default_pad_place(vavodo_cgetenv("MK_USB_HLE")).ports;
    return ohci_port_count(vavodo_cgetenv("VAVODO_USB_NDP"), fallback);
}

// The first call settles the outcome: done is set before any test, so a later call neither retries
// a failed setup nor notices a changed environment.
void xbox_OhciInit() {
    static bool done;
    if (done) return;
    done = true;
    if (!vavodo_cgetenv("VAVODO_USB")) return;
    g_ohci_enabled = 1;
    g_ohci_trace = vavodo_cgetenv("VAVODO_USB_TRACE") ? 1 : 0;
    const char* hc = vavodo_cgetenv("VAVODO_USB_HC");
    g_ohci_device_hc = hc && strtol(hc, nullptr, 0) == 1 ? 1 : 0;
    g_ohci_ndp = ohci_configured_port_count();
    ohci_reset_controllers(g_ohci_ndp);
    if (!g_memory_offset) {
        mk_dbg("  OHCI: guest memory not mapped yet; disabled\n");
        g_ohci_enabled = 0;
        return;
    }
    for (uint32_t base : {OHCI_BASE0, OHCI_BASE1}) {
        if (!xbox_protect_range(base, OHCI_PAGE, PLAT_PROT_NONE)) {
            mk_dbg("  OHCI: cannot trap 0x%08X (error %lu); disabled\n", base, plat_last_error());
            g_ohci_enabled = 0;
            return;
        }
    }
    mk_dbg("  OHCI: two controllers at 0x%08X and 0x%08X, %d ports each, one device on HC0 port 1\n", OHCI_BASE0,
           OHCI_BASE1, g_ohci_ndp);
    runtime_thread_start(s_usb_thread, "USB thread", usb_thread_body, nullptr, usb_thread_request_stop);
}

void ohci_stop_for_tests() {
    runtime_thread_stop(s_usb_thread);
    ohci_thread_request_stop();
}

int (*g_ohci_owns_fake)(uint32_t);
int (*g_ohci_mmio_fake)(plat_fault*, uint32_t);

int xbox_OhciOwnsAddress(uint32_t address) {
    // An installed fake answers even while the controllers are disabled.
    if (g_ohci_owns_fake) return g_ohci_owns_fake(address);
    if (!g_ohci_enabled) return 0;
    // The subtraction is unsigned, so one comparison checks both ends: an address one below the
    // base wraps to 0xFFFFFFFF and fails.
    return address - OHCI_BASE0 < OHCI_PAGE || address - OHCI_BASE1 < OHCI_PAGE;
}

int xbox_OhciHandleMmio(plat_fault* context, uint32_t address) {
    if (g_ohci_mmio_fake) return g_ohci_mmio_fake(context, address);
    if (!g_ohci_enabled) return 0;
    return ohci_handle_access(context, address);
}

void xbox_OhciReport() {
    if (!g_ohci_enabled) return;
    for (int i = 0; i < 2; i++) {
        ohci_controller* hc = ohci_hc(i);
        mk_dbg("  [OHCI%d] %u reads, %u writes, %u undecoded; HcControl=%08X HcIntStatus=%08X port1=%08X\n", i,
               hc->reads, hc->writes, hc->undecoded, hc->regs[OHCI_CONTROL / 4], hc->regs[OHCI_INT_STATUS / 4],
               hc->regs[OHCI_RH_PORT_STATUS / 4]);
    }
}
