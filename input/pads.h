// Host controllers read through XInput and SDL2's game controllers: their
// mirror threads, the controller scan that assigns them to players, and the
// rumble the players want, routed to whichever device each one holds.
// Device numbers: 0 to 3 XInput slots, 8 to 15 SDL slots 0 to 7, PAD_NONE.
#pragma once
#include <cstdint>

#include "input/input_types.h"
#include "platform/input_pads.h"

// The player's device number, PAD_NONE for none or for port 4 or more. The
// first call starts the SDL layer and the scan thread.
uint32_t pad_for(uint32_t port);
// 0 with the device's mirrored state, or XPAD_NOT_CONNECTED.
uint32_t pad_read(uint32_t device, host_pad_state* out);
// Sends the player's wanted rumble to his device (when it changed).
void vib_apply(uint32_t port);

// XPAD_NOT_CONNECTED for port 4 or more, no value or a player without a pad;
// else records the rumble (left motor low 16 bits, right high), applies it
// and gives 0.
uint32_t xbox_InputSetState(uint32_t port, const uint32_t* value);
// Stops every controller's rumble (the game window closes).
void xbox_InputStopRumble();
// Controllers found by the last scan (starts the scan).
uint32_t xbox_InputPadCount();
// 1 with the found controller's raw state in each output given, else 0.
int xbox_InputPadPeek(uint32_t index, uint16_t* buttons, uint8_t* lt, uint8_t* rt, int16_t* lx, int16_t* ly,
                      int16_t* rx, int16_t* ry);
// Nonzero enters, 0 leaves the lock around SDL's sub-system start.
void xbox_SDLInitLock(int enter);

// Puts the real controller functions into g_input_host.
void input_pads_install();

// --- the parts the threads are made of ---------------------------------------

// What the layer asks of the system: the libraries (platform/input_pads.h)
// and its threads. Tests substitute fakes.
struct pads_os {
    plat_library* (*open_system)(const char* name);
    plat_library* (*open_sdl)();
    void* (*symbol)(plat_library* library, const char* name);
    // Starts a thread that runs `body` forever; false when it cannot.
    bool (*start_thread)(void (*body)(), uint32_t stack_bytes, int32_t priority);
};
extern pads_os g_pads_os;
pads_os pads_os_defaults();

// XInput: loads the library once (true when found), starts its threads once.
bool xi_load();
void xi_start();
// One pass of the poll thread, one of the rumble thread (after its wait).
void xi_poll_pass();
void xi_rumble_pass();

// SDL: the start run by the first pad_for (load, then the thread).
void sp_start();
// -1 off, 0 undecided, 1 running.
int sp_state();
// The SDL thread's set-up (hints, sub-system, events off): false when SDL's
// controllers are unavailable. Then one 4 ms pass.
bool sp_begin();
void sp_pass();

// One scan pass: builds the found list from both families and assigns.
void pads_scan_pass();

// Tests only: every module state back to start (threads already running
// stop at their next pass).
void pads_reset_for_tests();
