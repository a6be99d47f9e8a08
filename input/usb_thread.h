// The USB thread: the device controller's hardware half. Every 4 ms it
// advances the frame, connects the emulated gamepad when the driver is ready,
// walks the descriptor lists the game's USB stack set up in guest memory,
// hands finished transfers back on the done queue and calls the guest's USB
// interrupt routine.
#pragma once
#include <cstdint>

#include "input/ohci_controller.h"
#include "input/usb_gamepad.h"

// The thread's step, for diagnostics: 1 sleeping, 2 working, 3 raising.
extern volatile int g_ohci_phase;
// Interrupt-IN reports answered.
extern uint32_t g_usb_reports;

// The control transfer in progress.
extern usb_setup_packet g_setup;
extern int g_setup_pending, g_setup_seen;
extern uint8_t g_ctrl_buf[64];
extern int g_ctrl_len, g_ctrl_sent;

// Completes the TDs of the ED chain from `ed` (guest physical), linking each
// onto `*done_head`; the number completed.
uint32_t ohci_walk_eds(ohci_controller* hc, uint32_t ed, uint32_t* done_head);

// The thread's own loop state.
struct ohci_thread_state {
    uint32_t idle_passes;
    bool presented;
    uint32_t arrival_passes;  // RootHubStatusChange-enabled passes before the first presentation
    uint32_t unenumerated;    // passes since the last presentation without a SETUP
    uint32_t represented;
    uint32_t held;             // passes the interrupt waited for a raised IRQL
    uint32_t last_status, repeats, acks_at_raise;
    bool raised_once;
    bool said_held, said_long_hold, said_first_walk, said_silence;
};

// One pass after the sleep, on the device controller: false when the thread
// should end (idle too long, or an interrupt storm).
bool ohci_pass(ohci_thread_state& state);

// Raises the guest USB interrupt for `status`: true when the routine ran.
bool ohci_raise(ohci_controller* hc, uint32_t status);

// The thread body, started by xbox_OhciInit, and the request that ends its
// loop after the current pass (the runtime's thread stop sends it).
void ohci_thread();
void ohci_thread_request_stop();

// The device controller (0, or 1 with VAVODO_USB_HC=1) and its port count.
extern int g_ohci_device_hc, g_ohci_ndp;

// Tests only: the thread's sleep (null: the host's), the stop of the thread
// xbox_OhciInit started (joined; a thread a test runs itself just gets the
// request), and a fresh start of the module's state.
void ohci_sleep_for_tests(void (*sleep_ms)(uint32_t));
void ohci_stop_for_tests();
void usb_thread_reset_for_tests();
