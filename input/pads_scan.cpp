// The controller scan: twice a second the controllers both families can
// read become the found list, and the players' pads are assigned from it.
#include "input/controllers.h"
#include "input/input_host.h"
#include "input/pads_internal.h"
#include "platform/hostsync.h"
#include "runtime/env.h"
#include "runtime/service_threads.h"

std::atomic<uint32_t> s_pads_generation;

namespace {

std::atomic<bool> s_started;  // pad_for.started

// Remembers the generation it was born in. After a reset raises the counter, the loop ends at its
// next test, up to one sleep later.
void scan_thread() {
    uint32_t generation = s_pads_generation.load();
    xbox_UnpinServiceThread();
    while (s_pads_generation.load() == generation) {
        pads_scan_pass();
        hs_sleep(500, false);
    }
}

// Carries a plain function through the single pointer argument of hs_thread_create. It lives on
// the heap because the new thread may read it after host_start_thread has returned.
struct thread_start {
    void (*body)();
};

void thread_entry(void* argument) {
    thread_start* start = static_cast<thread_start*>(argument);
    void (*body)() = start->body;
    // Freed before the body runs, since the body may last as long as the program.
    delete start;
    body();
}

bool host_start_thread(void (*body)(), uint32_t stack_bytes, int32_t priority) {
    thread_start* start = new thread_start{body};
    hs_thread* t = hs_thread_create(thread_entry, start, stack_bytes);
    if (!t) {
        // No thread exists to free it.
        delete start;
        return false;
    }
    hs_thread_set_priority(t, priority);
    // No handle is kept, so these threads cannot be joined; they end through s_pads_generation.
    hs_thread_release(t);
    return true;
}

}  // namespace

pads_os pads_os_defaults() {
    return {plat_library_open_system, plat_pads_open_sdl, plat_library_symbol, host_start_thread};
}

pads_os g_pads_os = pads_os_defaults();

uint32_t pad_for(uint32_t port) {
    // The exchange lets one caller do the start. Others arriving meanwhile go straight on and may
    // find no pad assigned yet.
    if (!s_started.exchange(true)) {
        sp_start();
        if (!g_pads_os.start_thread(scan_thread, 1024 * 1024, -1))
            mk_dbg("  [INPUT] the controller scan could not start: no controllers\n");
    }
    return xbox_InputPlayerPad(port);
}

uint32_t pad_read(uint32_t device, host_pad_state* out) {
    if (!out) return XPAD_NOT_CONNECTED;
    if (device < 4) return xi_read(device, out);
    if (device >= PAD_SDL_FIRST && device < PAD_SDL_FIRST + 8 && sp_state() == 1) {
        std::lock_guard<std::mutex> hold(s_sp_lock);
        const sdl_pad_slot& slot = s_sp[device - PAD_SDL_FIRST];
        // A controller just opened has no state until its first sp_read, and reads as not
        // connected until then.
        if (slot.open && slot.has_state) {
            *out = slot.state;
            return 0;
        }
    }
    return XPAD_NOT_CONNECTED;
}

void pads_scan_pass() {
    uint32_t found[PAD_FOUND_MAX];
    uint32_t n = 0;
    // Asks XInput directly instead of the mirrors, because a mirror is filled only for a slot that
    // someone has already read.
    if (xi_load() && p_XInputGetState) {
        for (uint32_t slot = 0; slot < 4; slot++) {
            plat_xinput_state xs{};
            if (p_XInputGetState(slot, &xs) == 0) found[n++] = slot;
        }
    }
    if (sp_state() == 1) {
        std::lock_guard<std::mutex> hold(s_sp_lock);
        // XInput slots come first in the list: XInput slot 1 and SDL slot 0 give {1, 8}.
        for (uint32_t slot = 0; slot < 8 && n < PAD_FOUND_MAX; slot++)
            if (s_sp[slot].open && s_sp[slot].has_state) found[n++] = PAD_SDL_FIRST + slot;
    }
    pads_scan_publish(found, n);
}

uint32_t xbox_InputPadCount() {
    // Called for its side effect of starting the layer; right after that first call the count can
    // still be 0.
    pad_for(0);
    return pads_found_n();
}

int xbox_InputPadPeek(uint32_t index, uint16_t* buttons, uint8_t* lt, uint8_t* rt, int16_t* lx, int16_t* ly,
                      int16_t* rx, int16_t* ry) {
    if (index >= pads_found_n()) return 0;
    host_pad_state s{};
    // The first peek at an XInput slot can fail although the scan found it: that read only starts
    // the watching, and the poll thread fills the mirror afterwards.
    if (pad_read(pads_found(index), &s) != 0) return 0;
    if (buttons) *buttons = s.buttons;
    if (lt) *lt = s.lt;
    if (rt) *rt = s.rt;
    if (lx) *lx = s.lx;
    if (ly) *ly = s.ly;
    if (rx) *rx = s.rx;
    if (ry) *ry = s.ry;
    return 1;
}

void input_pads_install() {
    g_input_host.pad_for = pad_for;
    g_input_host.pad_read = pad_read;
    g_input_host.vib_apply = vib_apply;
}

void controllers_assign_reset_for_tests();

void pads_reset_for_tests() {
    // Raised before the state is cleared, so that running threads see they are outdated.
    s_pads_generation++;
    s_started.store(false);
    g_pads_os = pads_os_defaults();
    pads_xinput_reset();
    pads_sdl_reset();
    pads_rumble_reset();
    controllers_assign_reset_for_tests();
}

void controllers_reset_for_tests() {
    pads_reset_for_tests();
}
