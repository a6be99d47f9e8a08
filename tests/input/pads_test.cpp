// Host controllers over a fake system: XInput's mirror and rumble threads,
// SDL's controller thread, the scan that assigns them, and rumble routing.
// The threads' passes are stepped by hand; nothing is started.
#include "input/pads.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/gfx_settings.h"
#include "input/pad_state.h"
#include "input/usb_gamepad.h"
#include "input_test_support.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

// --- the fake system ---------------------------------------------------------

struct fake_xinput_slot {
    bool connected = false;
    plat_xinput_state state{};
};

// One record plays both SDL handles: sdl_open and sdl_joystick cast its address, and pad() casts
// it back. index_type answers before the pad is opened and type afterwards; add_sdl sets both
// alike.
struct fake_sdl_pad {
    int index_type = PLAT_SDL_TYPE_PS4;
    int type = PLAT_SDL_TYPE_PS4;
    // Reported both for a device index and for an open joystick, so the two can be matched. Tests
    // with several pads give each its own id.
    int32_t id = 0;
    const char* name = "pad";
    bool game_controller = true;
    bool attached = true;
    bool rumble = true;
    uint8_t buttons[21] = {};
    int16_t axes[6] = {};
    bool closed = false;
};

// One sdl_rumble call as it arrived. The tests see 2000 ms for a running motor and 0 ms for a
// stop.
struct rumble_call {
    fake_sdl_pad* pad;
    uint16_t low, high;
    uint32_t ms;
};

// Holds the answers a test sets beforehand and the calls recorded for it to check afterwards. It
// is a member of the fixture, so each test starts with a fresh one.
struct fake_system {
    // libraries
    std::set<std::string> system_libs;          // what open_system finds
    // These names still open, but symbol() finds no XInputGetState in them, so the loader has to
    // move on to the next name.
    std::set<std::string> libs_without_get;     // found but lacking XInputGetState
    std::vector<std::string> opened;            // open_system's calls
    bool sdl_present = true;
    int sdl_opens = 0;
    std::set<std::string> sdl_missing;          // SDL functions the library lacks
    // threads
    std::vector<std::pair<uint32_t, int32_t>> threads;  // stack, priority
    // start_thread records the attempt even when this is set, so threads lists starts that were
    // tried, not starts that succeeded.
    bool threads_fail = false;
    // XInput
    fake_xinput_slot xi[4];
    std::vector<std::tuple<uint32_t, uint16_t, uint16_t>> xi_sets;
    // xi_set returns this after recording the call, so a failed send still counts in xi_sets.
    uint32_t set_result = 0;
    // Added to the fake clock inside xi_set, so a caller that times the call sees it take this
    // long without any real waiting.
    uint64_t set_takes_ms = 0;
    // SDL
    int init_result = 0;
    std::vector<std::pair<std::string, std::string>> hints;
    std::vector<int> event_states;
    // The position is the SDL device index. Removing a pad moves the later ones down by one, while
    // their ids stay the same.
    std::vector<fake_sdl_pad*> joysticks;  // by index
    std::vector<rumble_call> rumbles;
    std::vector<std::tuple<fake_sdl_pad*, int, int, int>> leds;
    int updates = 0;
};

// The fakes are plain function pointers with no context argument, so they reach the current test's
// state through this pointer. It is valid between SetUp and TearDown.
fake_system* g_sys;

// A made-up handle that is compared and never dereferenced. symbol() must test for it first,
// because it treats any other handle as the address of a string.
plat_library* const kSdlLib = reinterpret_cast<plat_library*>(0x5D1);

// XInput
uint32_t xi_get(uint32_t slot, plat_xinput_state* state) {
    // The range test comes first so that a slot of 4 or more does not index past the four entries.
    // On this path the caller's state is left untouched.
    if (slot >= 4 || !g_sys->xi[slot].connected) return 1167;
    *state = g_sys->xi[slot].state;
    return 0;
}
uint32_t xi_set(uint32_t slot, plat_xinput_vibration* v) {
    g_sys->xi_sets.emplace_back(slot, v->left, v->right);
    tick() += g_sys->set_takes_ms;
    return g_sys->set_result;
}

// SDL
fake_sdl_pad* pad(plat_sdl_controller* c) {
    return reinterpret_cast<fake_sdl_pad*>(c);
}
int sdl_init(uint32_t flags) {
    EXPECT_EQ(flags, 0x2000u);
    return g_sys->init_result;
}
int sdl_hint(const char* name, const char* value) {
    g_sys->hints.emplace_back(name, value);
    return 1;
}
const char* sdl_error() {
    return "no HID";
}
int sdl_num() {
    return static_cast<int>(g_sys->joysticks.size());
}
int sdl_is_gc(int i) {
    return g_sys->joysticks[i]->game_controller;
}
plat_sdl_controller* sdl_open(int i) {
    return reinterpret_cast<plat_sdl_controller*>(g_sys->joysticks[i]);
}
void sdl_close(plat_sdl_controller* c) {
    // Just marks the record. The memory belongs to the fixture's owned list, so a test can still
    // look at the pad after it was closed.
    pad(c)->closed = true;
}
int sdl_attached(plat_sdl_controller* c) {
    return pad(c)->attached;
}
void sdl_update() {
    g_sys->updates++;
}
uint8_t sdl_button(plat_sdl_controller* c, int b) {
    return b >= 0 && b < 21 ? pad(c)->buttons[b] : 0;
}
int16_t sdl_axis(plat_sdl_controller* c, int a) {
    return a >= 0 && a < 6 ? pad(c)->axes[a] : 0;
}
int sdl_rumble(plat_sdl_controller* c, uint16_t low, uint16_t high, uint32_t ms) {
    g_sys->rumbles.push_back({pad(c), low, high, ms});
    return 0;
}
const char* sdl_name(plat_sdl_controller* c) {
    return pad(c)->name;
}
int sdl_type_for_index(int i) {
    return g_sys->joysticks[i]->index_type;
}
int sdl_type(plat_sdl_controller* c) {
    return pad(c)->type;
}
plat_sdl_joystick* sdl_joystick(plat_sdl_controller* c) {
    return reinterpret_cast<plat_sdl_joystick*>(c);
}
int32_t sdl_instance(plat_sdl_joystick* j) {
    return reinterpret_cast<fake_sdl_pad*>(j)->id;
}
int32_t sdl_device_instance(int i) {
    return g_sys->joysticks[i]->id;
}
int sdl_joy_events(int state) {
    g_sys->event_states.push_back(state);
    return 0;
}
int sdl_gc_events(int state) {
    g_sys->event_states.push_back(state);
    return 0;
}
int sdl_has_rumble(plat_sdl_controller* c) {
    return pad(c)->rumble;
}
int sdl_led(plat_sdl_controller* c, uint8_t r, uint8_t g, uint8_t b) {
    g_sys->leds.emplace_back(pad(c), r, g, b);
    return 0;
}
void sdl_player(plat_sdl_controller*, int) {
    // Turns any call into a test failure, while the table still has an entry for the name and
    // loading succeeds.
    ADD_FAILURE() << "SDL_GameControllerSetPlayerIndex is loaded, never called";
}

// The entries must stand in the order of plat_sdl_api_names, because symbol() finds a name at
// position i and takes the pointer at i * sizeof(void*). With 8-byte pointers, name 3 yields the
// entry at byte 24, sdl_num. A swapped pair would hand out the wrong function without an error.
const plat_sdl_api kFakeSdl = {sdl_init,      sdl_hint,       sdl_error,          sdl_num,
                               sdl_is_gc,     sdl_open,       sdl_close,          sdl_attached,
                               sdl_update,    sdl_button,     sdl_axis,           sdl_rumble,
                               sdl_name,      sdl_type_for_index, sdl_type,       sdl_joystick,
                               sdl_instance,  sdl_device_instance, sdl_joy_events, sdl_gc_events,
                               sdl_has_rumble, sdl_led,       sdl_player};

plat_library* open_system(const char* name) {
    g_sys->opened.push_back(name);
    // Elements of a std::set keep their address when others are inserted, so a name gives the same
    // handle for the whole run, and symbol() can read the name back from the handle.
    static std::set<std::string> handles;  // one stable record per name
    if (!g_sys->system_libs.count(name)) return nullptr;
    return reinterpret_cast<plat_library*>(const_cast<std::string*>(&*handles.insert(name).first));
}
plat_library* open_sdl() {
    g_sys->sdl_opens++;
    return g_sys->sdl_present ? kSdlLib : nullptr;
}
void* symbol(plat_library* lib, const char* name) {
    if (lib == kSdlLib) {
        // Checked before the table, so a test can remove single functions from a library that
        // otherwise has them all.
        if (g_sys->sdl_missing.count(name)) return nullptr;
        for (int i = 0; i < PLAT_SDL_API_COUNT; i++)
            if (std::string(plat_sdl_api_names[i]) == name) {
                void* fn;
                // Copies the pointer's bytes, since the table's members have different function
                // types and the loop needs to read them all alike as void*.
                memcpy(&fn, reinterpret_cast<const char*>(&kFakeSdl) + i * sizeof(void*), sizeof fn);
                return fn;
            }
        return nullptr;
    }
    const std::string& lib_name = *reinterpret_cast<std::string*>(lib);
    if (std::string(name) == "XInputGetState")
        return g_sys->libs_without_get.count(lib_name) ? nullptr : reinterpret_cast<void*>(xi_get);
    if (std::string(name) == "XInputSetState") return reinterpret_cast<void*>(xi_set);
    return nullptr;
}
// The entry function is ignored: the request is recorded, and the tests call the pass functions
// themselves. That keeps everything on one thread and makes the order of passes exact.
bool start_thread(void (*)(), uint32_t stack, int32_t priority) {
    g_sys->threads.emplace_back(stack, priority);
    return !g_sys->threads_fail;
}

// Puts the fake system behind g_pads_os for each test. Device numbers used throughout: 0 to 3 are
// the XInput slots, and 8 onwards are the SDL slots, so device 9 is SDL slot 1.
class Pads : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        g_sys = &sys;
        pads_reset_for_tests();
        // Set after the reset and before the install. Tests that reset midway fill in the hooks
        // again before they go on.
        g_pads_os = {open_system, open_sdl, symbol, start_thread};
        input_pads_install();
        xbox_BindDefaults(0);
        // This is the first name the loader tries, so tests that don't care about the load order
        // get a working XInput without a fallback.
        sys.system_libs = {"xinput1_4.dll"};
    }
    void TearDown() override {
        pads_reset_for_tests();
        InputTest::TearDown();
        // Cleared last, so that a hook called during the resets would still find its state.
        g_sys = nullptr;
    }
    // SDL loaded and its thread set up, as the first pad_for does it.
    void sdl_running() {
        // pad_for opens SDL and asks for the thread; sp_begin is the set-up that thread would do
        // first. Since no thread runs here, a test has to call both before its first sp_pass.
        pad_for(0);
        ASSERT_TRUE(sp_begin());
    }
    fake_sdl_pad* add_sdl(int type, int32_t id, const char* name = "pad") {
        auto* p = new fake_sdl_pad;
        p->type = p->index_type = type;
        p->id = id;
        p->name = name;
        // owned keeps the pad alive until the fixture goes, while joysticks merely borrows the
        // pointer. That is why unplug can drop it from the list and the test can still use it.
        owned.emplace_back(p);
        sys.joysticks.push_back(p);
        return p;
    }
    void unplug(fake_sdl_pad* p) {
        // Both steps are needed: attached answers for a handle that is already open, and the erase
        // changes the count and the indices that a new look at the devices sees.
        p->attached = false;
        for (size_t i = 0; i < sys.joysticks.size(); i++)
            if (sys.joysticks[i] == p) sys.joysticks.erase(sys.joysticks.begin() + static_cast<long>(i));
    }
    host_pad_state read(uint32_t device, uint32_t* result) {
        host_pad_state s{};
        *result = pad_read(device, &s);
        return s;
    }
    // The choice is an index into the setting's list, not a percentage.
    void set_vibration(int choice) {  // 0 Off, 2 50%, 4 100%
        xbox_GfxSetIndex(xbox_GfxFind("vibration"), choice);
    }

    fake_system sys;
    std::vector<std::unique_ptr<fake_sdl_pad>> owned;
};

// --- XInput ------------------------------------------------------------------

TEST_F(Pads, XInputLoadOrder) {
    struct load_case {
        std::set<std::string> present, without_get;
        std::vector<std::string> tried;
        const char* used;  // null: none
    };
    // In the third row xinput1_4.dll opens but lacks XInputGetState and xinput1_3.dll does not
    // open, so all three names are tried and xinput9_1_0.dll is used. In the last row nothing
    // opens.
    const load_case cases[] = {
        {{"xinput1_4.dll", "xinput1_3.dll"}, {}, {"xinput1_4.dll"}, "xinput1_4.dll"},
        {{"xinput1_3.dll", "xinput9_1_0.dll"}, {}, {"xinput1_4.dll", "xinput1_3.dll"}, "xinput1_3.dll"},
        {{"xinput1_4.dll", "xinput9_1_0.dll"},
         {"xinput1_4.dll"},
         {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"},
         "xinput9_1_0.dll"},
        {{}, {}, {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"}, nullptr},
    };
    for (const load_case& c : cases) {
        // Without the reset the result of the previous row would stand, since a load is attempted
        // just once.
        pads_reset_for_tests();
        g_pads_os = {open_system, open_sdl, symbol, start_thread};
        sys.opened.clear();
        sys.system_libs = c.present;
        sys.libs_without_get = c.without_get;
        LogCapture log;
        EXPECT_EQ(xi_load(), c.used != nullptr);
        EXPECT_EQ(sys.opened, c.tried);
        // The second call must open nothing more, also after a failure: in the last row the count
        // stays at 3. The log check below shows that it adds no second line either.
        xi_load();  // once
        EXPECT_EQ(sys.opened.size(), c.tried.size());
        if (c.used) {
            EXPECT_EQ(log.text(), std::string("  [INPUT] using ") + c.used + "\n");
        } else {
            EXPECT_EQ(log.text(), "");
        }
    }
}

TEST_F(Pads, NoXInputIsNeverFoundAndSaysNothing) {
    sys.system_libs.clear();
    sys.sdl_present = false;
    // Also tries SDL, which is absent here too. Having neither library is an ordinary state: reads
    // answer not connected, the scan finds 0 pads and nothing is logged.
    pad_for(0);
    uint32_t r;
    read(0, &r);
    EXPECT_EQ(r, XPAD_NOT_CONNECTED);
    xi_poll_pass();
    read(0, &r);
    EXPECT_EQ(r, XPAD_NOT_CONNECTED);
    pads_scan_pass();
    EXPECT_EQ(xbox_InputPadCount(), 0u);
    EXPECT_EQ(log_.count("[INPUT] using"), 0u);
    EXPECT_EQ(log_.count("SDL"), 0u);
}

TEST_F(Pads, FirstReadWatchesThenThePollAnswers) {
    sys.xi[1].connected = true;
    // The order is packet, buttons, left and right trigger, then left x, left y, right x, right y,
    // as the checks below show.
    sys.xi[1].state = {77, HPAD_A, 10, 200, 1, -2, 3, -4};
    uint32_t r;
    // The first read marks the slot as watched and starts the threads. It answers from the mirror,
    // which is still empty, and does not ask XInput itself.
    read(1, &r);
    EXPECT_EQ(r, XPAD_NOT_CONNECTED);  // never polled yet
    EXPECT_EQ(sys.threads.size(), 2u);   // poll and rumble threads started
    EXPECT_EQ(sys.threads[0], std::make_pair(64u * 1024, 1));
    xi_poll_pass();
    host_pad_state s = read(1, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(s.buttons, HPAD_A);
    EXPECT_EQ(s.lt, 10);
    EXPECT_EQ(s.rt, 200);
    EXPECT_EQ(s.ly, -2);
    EXPECT_EQ(s.ry, -4);
    EXPECT_EQ(s.packet, 77u);
    // Unplugged: the next poll fails.
    sys.xi[1].connected = false;
    xi_poll_pass();
    read(1, &r);
    EXPECT_EQ(r, XPAD_NOT_CONNECTED);
}

TEST_F(Pads, StalledPollReadsAsAtRest) {
    sys.xi[0].connected = true;
    sys.xi[0].state = {5, HPAD_B, 0, 0, 100, 100, 0, 0};
    uint32_t r;
    read(0, &r);
    xi_poll_pass();
    // The clock moves just when a test moves it, so the mirror's age is exact: at 250 ms the held
    // B button still counts, and at 251 ms the pad reads as at rest. That keeps a hung XInput from
    // leaving a button pressed.
    tick() += 250;
    EXPECT_EQ(read(0, &r).buttons, HPAD_B);
    tick() += 1;
    host_pad_state s = read(0, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(s.lx, 0);
    // The packet number becomes the clock value instead of the mirrored 5, so the reader sees a
    // new packet along with the released buttons.
    EXPECT_EQ(s.packet, static_cast<uint32_t>(tick()));
    EXPECT_EQ(log_.count("  [INPUT] XInput has not answered for 251 ms (slot 0); controller read as at rest\n"), 1u);
    // The message is limited to one in 10000 ms: nothing 9999 ms after the first line, and a
    // second line one millisecond later.
    tick() += 9999;
    read(0, &r);
    EXPECT_EQ(log_.count("XInput has not answered"), 1u);
    tick() += 1;
    read(0, &r);
    EXPECT_EQ(log_.count("XInput has not answered"), 2u);
}

TEST_F(Pads, PollThreadReportsSilenceOnce) {
    sys.xi[0].connected = true;
    uint32_t r;
    read(0, &r);
    g_usb_report_ms = 1001;
    // The last report was at 1001 and the clock is at 4002, which gives the 3001 ms in the
    // message. The pass 1000 ms later belongs to the same silence and adds no line.
    tick() = 1001 + 3001;
    xi_poll_pass();
    tick() += 1000;
    xi_poll_pass();
    EXPECT_EQ(log_.count("  [INPUT] no pad report has gone to the game for 3001 ms (USB thread at step"), 1u);
    EXPECT_EQ(log_.count("no pad report has gone"), 1u);
    // The clock is at 5002, so the stamp becomes 5003; the | 1 keeps it from being 0. The pass at
    // 6002 sees an age of 999 ms, which ends the silence, and the pass at 9002 sees 3999 ms and
    // reports a new one.
    g_usb_report_ms = static_cast<uint32_t>(tick()) | 1;  // reports again
    tick() += 1000;
    xi_poll_pass();
    tick() += 3000;
    xi_poll_pass();
    EXPECT_EQ(log_.count("no pad report has gone"), 2u);
    tick() += 10000;
    xi_poll_pass();
    EXPECT_EQ(log_.count("  [INPUT] pad: buttons 0000 LT 0 RT 0 left 0,0 right 0,0; last report"), 1u);
    // This is a global outside the fake system, so the test puts it back itself.
    g_usb_report_ms = 0;
}

TEST_F(Pads, XInputRumbleIsSentWhenItChanges) {
    sys.xi[2].connected = true;
    xbox_input_two_players = 0;
    pads_scan_pass();  // player 1 = slot 2
    ASSERT_EQ(pad_for(0), 2u);
    xi_rumble_pass();
    EXPECT_TRUE(sys.xi_sets.empty());  // nothing wanted, slot not watched
    // Rumble takes three steps: this records what the player's pad should do, vib_apply routes it
    // to the player's current device, and the device's own pass sends it. Applying and passing
    // twice with the same value still gives one send.
    xbox_InputSetVibrationDeferred(0, 0x1234, 0x5678);
    vib_apply(0);
    vib_apply(0);
    xi_rumble_pass();
    xi_rumble_pass();
    ASSERT_EQ(sys.xi_sets.size(), 1u);
    EXPECT_EQ(sys.xi_sets[0], std::make_tuple(2u, uint16_t{0x1234}, uint16_t{0x5678}));
    // A failed send is tried again.
    sys.set_result = 1167;
    xbox_InputSetVibrationDeferred(0, 1, 2);
    vib_apply(0);
    xi_rumble_pass();
    xi_rumble_pass();
    EXPECT_EQ(sys.xi_sets.size(), 3u);
}

TEST_F(Pads, SlowXInputRumbleIsLoggedFiveTimes) {
    sys.xi[0].connected = true;
    pads_scan_pass();
    sys.set_takes_ms = 101;
    for (int i = 1; i <= 7; i++) {
        // The value differs in each round, because an unchanged one would not be sent. Seven slow
        // sends happen and five are logged.
        xbox_InputSetVibrationDeferred(0, static_cast<uint16_t>(i), 0);
        vib_apply(0);
        xi_rumble_pass();
    }
    EXPECT_EQ(log_.count("  [INPUT] XInputSetState (rumble) took 101 ms on slot 0\n"), 5u);
}

// --- SDL -----------------------------------------------------------------------

TEST_F(Pads, SdlStartsWithTheFirstPadFor) {
    pad_for(0);
    pad_for(1);
    EXPECT_EQ(sys.sdl_opens, 1);
    // The SDL thread (256 KB) and the scan thread (1 MB, below normal).
    ASSERT_EQ(sys.threads.size(), 2u);
    EXPECT_EQ(sys.threads[0], std::make_pair(256u * 1024, 0));
    EXPECT_EQ(sys.threads[1], std::make_pair(1024u * 1024, -1));
    // The state is 0 while undecided, 1 when SDL is on and -1 when it is off. Starting the thread
    // does not settle it; sp_begin does.
    EXPECT_EQ(sp_state(), 0);  // the thread decides
}

TEST_F(Pads, SdlAbsentOrSwitchedOff) {
    sys.sdl_present = false;
    pad_for(0);
    EXPECT_EQ(sp_state(), -1);
    EXPECT_EQ(log_.text(), "");
    pads_reset_for_tests();
    g_pads_os = {open_system, open_sdl, symbol, start_thread};
    // Set before input_pads_install runs again, the same order PadLogIsBounded uses. With the
    // switch on, the library is not even opened, hence 0 opens although it is present.
    set_env("VAVODO_NO_SDL_PADS", "1");
    input_pads_install();
    sys.sdl_present = true;
    sys.sdl_opens = 0;
    pad_for(0);
    EXPECT_EQ(sp_state(), -1);
    EXPECT_EQ(sys.sdl_opens, 0);
    mk_setenv("VAVODO_NO_SDL_PADS", nullptr);
}

TEST_F(Pads, SdlMissingFunctionTurnsItOff) {
    // Two functions are missing but the log holds one line: loading stops at the first one in
    // table order. A library with gaps is not used in part, and its thread is not requested.
    sys.sdl_missing = {"SDL_GameControllerHasRumble", "SDL_GameControllerSetLED"};
    pad_for(0);
    EXPECT_EQ(sp_state(), -1);
    EXPECT_EQ(log_.text(), "  [INPUT] SDL2.dll lacks SDL_GameControllerHasRumble; PlayStation pads off\n");
    EXPECT_EQ(sys.threads.size(), 1u);  // only the scan
}

TEST_F(Pads, SdlThreadThatCannotStart) {
    // Both starts fail. Without its thread SDL goes to -1 at once, and the failed scan thread gets
    // the message, since no controller can be assigned without it.
    sys.threads_fail = true;
    pad_for(0);
    EXPECT_EQ(sp_state(), -1);
    EXPECT_EQ(log_.count("  [INPUT] the controller scan could not start: no controllers\n"), 1u);
}

TEST_F(Pads, SdlInitFailure) {
    sys.init_result = -1;
    pad_for(0);
    // SDL is initialised on its own thread, so pad_for succeeds and the failure shows up here,
    // with the text from sdl_error.
    EXPECT_FALSE(sp_begin());
    EXPECT_EQ(sp_state(), -1);
    EXPECT_EQ(log_.count("  [INPUT] SDL game controllers unavailable: no HID\n"), 1u);
}

TEST_F(Pads, SdlSetUp) {
    add_sdl(PLAT_SDL_TYPE_PS4, 1);
    add_sdl(PLAT_SDL_TYPE_XBOXONE, 2);
    sdl_running();
    EXPECT_EQ(sp_state(), 1);
    ASSERT_EQ(sys.hints.size(), 16u);
    EXPECT_EQ(sys.hints[0], std::make_pair(std::string("SDL_JOYSTICK_HIDAPI_PS4_RUMBLE"), std::string("1")));
    EXPECT_EQ(sys.hints[11], std::make_pair(std::string("SDL_JOYSTICK_HIDAPI_PS5_PLAYER_LED"), std::string("1")));
    EXPECT_EQ(sys.hints[12], std::make_pair(std::string("SDL_JOYSTICK_RAWINPUT"), std::string("0")));
    EXPECT_EQ(sys.hints[14], std::make_pair(std::string("SDL_JOYSTICK_HIDAPI_XBOX"), std::string("0")));
    EXPECT_EQ(sys.hints[15], std::make_pair(std::string("SDL_JOYSTICK_THREAD"), std::string("1")));
    // One entry comes from the joystick call and one from the controller call. In SDL, state 0
    // turns the events off; the pads are read by polling in sp_pass.
    EXPECT_EQ(sys.event_states, (std::vector<int>{0, 0}));
    // The count covers all joysticks, including the Xbox pad that SDL will not open.
    EXPECT_EQ(log_.count("  [INPUT] SDL game controllers on (2 joystick(s) now)\n"), 1u);
}

TEST_F(Pads, PlayStationPadIsOpenedLitAndMapped) {
    fake_sdl_pad* ps4 = add_sdl(PLAT_SDL_TYPE_PS4, 7, "DualShock 4");
    sdl_running();
    sp_pass();
    EXPECT_EQ(log_.count("  [INPUT] controller connected: DualShock 4 (PlayStation 4, rumble yes)\n"), 1u);
    ASSERT_EQ(sys.leds.size(), 1u);
    EXPECT_EQ(sys.leds[0], std::make_tuple(ps4, 0, 160, 40));
    EXPECT_EQ(sp_slot_model(0), 4u);
    ps4->buttons[20] = 1;  // touchpad
    ps4->buttons[0] = 1;
    ps4->buttons[14] = 1;
    sp_pass();
    uint32_t r;
    host_pad_state s = read(8, &r);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(s.buttons, HPAD_BACK | HPAD_A | HPAD_DPAD_RIGHT);
    // The player lookup goes through the scan's assignment, so it needs this pass, while
    // sp_slot_model above asks the slot directly.
    pads_scan_pass();
    EXPECT_EQ(xbox_InputPlayerPadPlayStationModel(0), 4u);
}

TEST_F(Pads, ButtonMap) {
    // SDL buttons 4 and 20 both give HPAD_BACK, and 5 and 15 give nothing. The loop presses one
    // button at a time, so a stray bit from another button would fail the comparison.
    const std::pair<int, uint16_t> map[] = {
        {0, HPAD_A},       {1, HPAD_B},          {2, HPAD_X},           {3, HPAD_Y},
        {4, HPAD_BACK},    {6, HPAD_START},      {7, HPAD_LS_CLICK},    {8, HPAD_RS_CLICK},
        {9, HPAD_LB},      {10, HPAD_RB},        {11, HPAD_DPAD_UP},    {12, HPAD_DPAD_DOWN},
        {13, HPAD_DPAD_LEFT}, {14, HPAD_DPAD_RIGHT}, {20, HPAD_BACK}, {5, 0}, {15, 0},
    };
    fake_sdl_pad* p = add_sdl(PLAT_SDL_TYPE_PS5, 3);
    sdl_running();
    for (auto [button, bit] : map) {
        memset(p->buttons, 0, sizeof p->buttons);
        p->buttons[button] = 1;
        sp_pass();
        uint32_t r;
        EXPECT_EQ(read(8, &r).buttons, bit) << "SDL button " << button;
    }
}

TEST_F(Pads, AxesAndTriggers) {
    struct axis_case {
        int16_t lx, ly, rx, ry, lt, rt;
        int16_t want_ly, want_ry;
        uint8_t want_lt, want_rt;
    };
    // The vertical axes are flipped as -1 - y: -32768 becomes 32767, 0 becomes -1 and 32767
    // becomes -32768. Plain negation would overflow at -32768. Triggers are divided by 128 with
    // negatives taken as 0: 127 gives 0, 128 gives 1, 256 gives 2 and 32767 gives 255.
    const axis_case cases[] = {
        {0, -32768, 5, 32767, 32767, 128, 32767, -32768, 255, 1},
        {-1, 0, 0, -1, -32768, 127, -1, 0, 0, 0},
        {100, 32767, -100, -32768, 0, 256, -32768, 32767, 0, 2},
    };
    fake_sdl_pad* p = add_sdl(PLAT_SDL_TYPE_PS4, 3);
    sdl_running();
    for (const axis_case& c : cases) {
        p->axes[0] = c.lx;
        p->axes[1] = c.ly;
        p->axes[2] = c.rx;
        p->axes[3] = c.ry;
        p->axes[4] = c.lt;
        p->axes[5] = c.rt;
        sp_pass();
        uint32_t r;
        host_pad_state s = read(8, &r);
        EXPECT_EQ(s.lx, c.lx);
        EXPECT_EQ(s.ly, c.want_ly) << c.ly;
        EXPECT_EQ(s.rx, c.rx);
        EXPECT_EQ(s.ry, c.want_ry) << c.ry;
        EXPECT_EQ(s.lt, c.want_lt) << c.lt;
        EXPECT_EQ(s.rt, c.want_rt) << c.rt;
    }
}

TEST_F(Pads, XboxPadsAreLeftToXInput) {
    add_sdl(PLAT_SDL_TYPE_XBOX360, 1);
    add_sdl(PLAT_SDL_TYPE_XBOXONE, 2);
    // A null name is logged and stored as "controller". This pad gets slot 0 although it is third
    // in the list, because the two Xbox pads before it take no slot.
    fake_sdl_pad* other = add_sdl(PLAT_SDL_TYPE_VIRTUAL, 3, nullptr);
    fake_sdl_pad* joystick = add_sdl(PLAT_SDL_TYPE_UNKNOWN, 4);
    joystick->game_controller = false;
    sdl_running();
    sp_pass();
    EXPECT_EQ(log_.count("controller connected"), 1u);
    EXPECT_EQ(log_.count("  [INPUT] controller connected: controller (SDL, rumble yes)\n"), 1u);
    char name[64];
    ASSERT_TRUE(sp_slot_name(0, name, sizeof name));
    EXPECT_STREQ(name, "controller");
    EXPECT_EQ(sp_slot_model(0), 0u);
    EXPECT_TRUE(sys.leds.empty());
    EXPECT_FALSE(sp_slot_name(1, name, sizeof name));
    (void)other;
}

TEST_F(Pads, TypeLabels) {
    // Types 6 and 0 share the label SDL, so that line is expected twice. Type 0 is opened here
    // because the fake reports it as a game controller, unlike the plain joystick in
    // XboxPadsAreLeftToXInput.
    const std::pair<int, const char*> labels[] = {{3, "PlayStation 3"}, {4, "PlayStation 4"}, {5, "Nintendo Switch"},
                                                  {6, "SDL"},           {7, "PlayStation 5"}, {0, "SDL"}};
    int32_t id = 10;
    for (auto [type, label] : labels) add_sdl(type, id++, "x");
    sdl_running();
    sp_pass();
    for (auto [type, label] : labels)
        EXPECT_EQ(log_.count(std::string("controller connected: x (") + label + ", rumble yes)"),
                  std::string(label) == "SDL" ? 2u : 1u);
}

TEST_F(Pads, HotPlugIsCheckedEvery501Ms) {
    sdl_running();
    sp_pass();
    EXPECT_EQ(log_.count("controller connected"), 0u);
    add_sdl(PLAT_SDL_TYPE_PS5, 9, "DualSense");
    // The first pass looks for devices at once. After that a look needs more than 500 ms since the
    // last: nothing at 500, the new pad at 501. The look another 501 ms later finds an id that is
    // already held and does not open it again.
    tick() += 500;
    sp_pass();
    EXPECT_EQ(log_.count("controller connected"), 0u);
    tick() += 1;
    sp_pass();
    EXPECT_EQ(log_.count("  [INPUT] controller connected: DualSense (PlayStation 5, rumble yes)\n"), 1u);
    EXPECT_EQ(sp_slot_model(0), 5u);
    // Found by the next scan.
    pads_scan_pass();
    EXPECT_EQ(pad_for(0), 8u);
    tick() += 501;
    sp_pass();
    EXPECT_EQ(log_.count("controller connected"), 1u);  // held already
}

TEST_F(Pads, UnpluggingClearsTheSlot) {
    fake_sdl_pad* a = add_sdl(PLAT_SDL_TYPE_PS4, 1, "first");
    add_sdl(PLAT_SDL_TYPE_PS4, 2, "second");
    sdl_running();
    sp_pass();
    pads_scan_pass();
    EXPECT_EQ(pad_for(0), 8u);
    EXPECT_EQ(pad_for(1), 9u);
    unplug(a);
    // Enough time for the next look at the devices. Slots are not moved up: the second pad stays
    // in slot 1, so after the scan player 1 has device 9, and slot 0 is free for the next pad.
    tick() += 501;
    sp_pass();
    EXPECT_EQ(log_.count("  [INPUT] controller unplugged: first\n"), 1u);
    EXPECT_TRUE(a->closed);
    uint32_t r;
    read(8, &r);
    EXPECT_EQ(r, XPAD_NOT_CONNECTED);
    pads_scan_pass();
    EXPECT_EQ(pad_for(0), 9u);
    EXPECT_EQ(pad_for(1), PAD_NONE);
    // A new pad takes the free slot.
    add_sdl(PLAT_SDL_TYPE_PS3, 3, "third");
    tick() += 501;
    sp_pass();
    char name[64];
    ASSERT_TRUE(sp_slot_name(0, name, sizeof name));
    EXPECT_STREQ(name, "third");
}

TEST_F(Pads, EightSlotsAtMost) {
    for (int32_t i = 0; i < 10; i++) add_sdl(PLAT_SDL_TYPE_PS4, i);
    sdl_running();
    sp_pass();
    EXPECT_EQ(log_.count("controller connected"), 8u);
    pads_scan_pass();
    EXPECT_EQ(xbox_InputPadCount(), 8u);
}

TEST_F(Pads, PacketChangesOnlyWithTheState) {
    fake_sdl_pad* p = add_sdl(PLAT_SDL_TYPE_PS4, 1);
    sdl_running();
    sp_pass();
    uint32_t r;
    uint32_t first = read(8, &r).packet;
    sp_pass();
    EXPECT_EQ(read(8, &r).packet, first);
    p->buttons[0] = 1;
    sp_pass();
    EXPECT_EQ(read(8, &r).packet, first + 1);
    sp_pass();
    EXPECT_EQ(read(8, &r).packet, first + 1);
    // A small change on the right stick counts too. The packet goes first, first, first + 1, first
    // + 1, first + 2: it rises by one per changed state, not per pass.
    p->axes[3] = 1;
    sp_pass();
    EXPECT_EQ(read(8, &r).packet, first + 2);
}

TEST_F(Pads, PadLogIsBounded) {
    set_env("VAVODO_PADLOG", "1");
    input_pads_install();
    fake_sdl_pad* p = add_sdl(PLAT_SDL_TYPE_PS4, 1, "pad");
    sdl_running();
    for (int i = 0; i < 250; i++) {
        // Starts at 1 and changes in each round, so all 250 passes have something to log and the
        // limit of 200 lines shows. The resting vertical axes appear as -1 because of the flip.
        p->axes[0] = static_cast<int16_t>(i + 1);
        sp_pass();
    }
    EXPECT_EQ(log_.count("  [PADLOG] pad: buttons 0000 lt 0 rt 0 left 1,-1 right 0,-1\n"), 1u);
    EXPECT_EQ(log_.count("[PADLOG]"), 200u);
    mk_setenv("VAVODO_PADLOG", nullptr);
}

// --- rumble ----------------------------------------------------------------------

TEST_F(Pads, StrengthAndBackground) {
    struct strength_case {
        int choice;  // 0 Off, 1 25%, 2 50%, 3 75%, 4 100%
        bool behind;
        uint16_t want_left, want_right;
    };
    // The wanted 65535 is scaled and rounded down: 50% gives 32767 and 25% gives 16383. In the
    // third row the strength is 100%, but another window is in front, so the motors get 0.
    const strength_case cases[] = {
        {2, false, 32767, 0}, {4, false, 65535, 0}, {4, true, 0, 0}, {1, false, 16383, 0}, {0, false, 0, 0},
    };
    fake_sdl_pad* p = add_sdl(PLAT_SDL_TYPE_PS4, 1);
    sdl_running();
    sp_pass();
    pads_scan_pass();
    host_.window = 0x100;
    for (const strength_case& c : cases) {
        set_vibration(c.choice);
        host_.front = c.behind ? 0x200 : 0x100;
        xbox_InputSetVibrationDeferred(0, 65535, 0);
        vib_apply(0);
        sys.rumbles.clear();
        tick() += 1;
        sp_pass();
        // A wanted zero may cause no call when the pad is already still, so that outcome passes.
        // If a call was made, its values are checked.
        if (c.want_left || c.want_right || !sys.rumbles.empty()) {
            ASSERT_EQ(sys.rumbles.size(), 1u) << c.choice;
            EXPECT_EQ(sys.rumbles[0].pad, p);
            EXPECT_EQ(sys.rumbles[0].low, c.want_left) << c.choice;
            EXPECT_EQ(sys.rumbles[0].high, c.want_right);
        }
    }
}

TEST_F(Pads, SdlRumbleIsRefreshedEverySecond) {
    fake_sdl_pad* p = add_sdl(PLAT_SDL_TYPE_PS4, 1);
    sdl_running();
    sp_pass();
    pads_scan_pass();
    xbox_InputSetVibrationDeferred(0, 0x8000, 0x4000);
    vib_apply(0);
    sp_pass();
    ASSERT_EQ(sys.rumbles.size(), 1u);
    EXPECT_EQ(sys.rumbles[0].low, 0x8000);
    EXPECT_EQ(sys.rumbles[0].high, 0x4000);
    EXPECT_EQ(sys.rumbles[0].ms, 2000u);
    vib_apply(0);  // the same value again: nothing new
    // A send lasts 2000 ms and is renewed after 1000 ms, so the motor runs without a gap, yet
    // stops by itself if the passes stop. At 999 ms nothing is sent, at 1000 ms the same value
    // goes out again.
    tick() += 999;
    sp_pass();
    EXPECT_EQ(sys.rumbles.size(), 1u);
    tick() += 1;
    sp_pass();
    ASSERT_EQ(sys.rumbles.size(), 2u);
    EXPECT_EQ(sys.rumbles[1].ms, 2000u);
    // A stop does not wait for the refresh: the next pass sends it, with a duration of 0.
    xbox_InputSetVibrationDeferred(0, 0, 0);
    vib_apply(0);
    sp_pass();
    ASSERT_EQ(sys.rumbles.size(), 3u);
    EXPECT_EQ(sys.rumbles[2].low, 0);
    EXPECT_EQ(sys.rumbles[2].ms, 0u);
    tick() += 5000;
    sp_pass();
    EXPECT_EQ(sys.rumbles.size(), 3u);  // zero is not refreshed
    (void)p;
}

TEST_F(Pads, RumbleGoesToTheDeviceOfEachPlayer) {
    sys.xi[1].connected = true;
    fake_sdl_pad* p = add_sdl(PLAT_SDL_TYPE_PS4, 1);
    sdl_running();
    sp_pass();
    pads_scan_pass();  // player 1 XInput 1, player 2 SDL 0
    ASSERT_EQ(pad_for(0), 1u);
    ASSERT_EQ(pad_for(1), 8u);
    xbox_InputSetVibrationDeferred(0, 100, 0);
    xbox_InputSetVibrationDeferred(1, 0, 200);
    vib_apply(0);
    vib_apply(1);
    xi_rumble_pass();
    sp_pass();
    ASSERT_EQ(sys.xi_sets.size(), 1u);
    EXPECT_EQ(sys.xi_sets[0], std::make_tuple(1u, uint16_t{100}, uint16_t{0}));
    ASSERT_EQ(sys.rumbles.size(), 1u);
    EXPECT_EQ(sys.rumbles[0].pad, p);
    EXPECT_EQ(sys.rumbles[0].high, 200);
    // Players swap devices: the value goes to the new device.
    xbox_input_two_players = 1;
    // Choices count from 1 in scan order, so 2 is the second device found, the SDL pad. The
    // recorded 100 is unchanged, but applying it again sends it to the new device.
    xbox_input_dev_choice[0] = 2;
    pads_scan_pass();
    ASSERT_EQ(pad_for(0), 8u);
    vib_apply(0);
    sp_pass();
    ASSERT_EQ(sys.rumbles.size(), 2u);
    EXPECT_EQ(sys.rumbles[1].low, 100);
}

TEST_F(Pads, SdlDeviceWhileSdlIsOffRecordsNothing) {
    sys.sdl_present = false;
    pad_for(0);
    // Gives SDL slot 0 a state by hand, and pads_scan_publish then assigns device 8 without a
    // scan. This reaches the case of a player holding an SDL device while SDL is off.
    sp_slot_set_for_tests(0, "ghost", 0, true);
    xbox_input_two_players = 1;
    xbox_input_dev_choice[0] = 1;
    uint32_t found = 8;
    pads_scan_publish(&found, 1);
    ASSERT_EQ(pad_for(0), 8u);
    xbox_InputSetVibrationDeferred(0, 1, 1);
    vib_apply(0);
    EXPECT_TRUE(sys.rumbles.empty());
}

TEST_F(Pads, SetState) {
    sys.xi[0].connected = true;
    // The low half is the left motor and the high half the right one, so this is left 1 and right
    // 2.
    uint32_t v = 0x00020001;
    EXPECT_EQ(xbox_InputSetState(0, &v), XPAD_NOT_CONNECTED);  // no pad before a scan
    pads_scan_pass();
    // The refused cases in turn: a port past the last one, a null pointer, and a port without a
    // pad. None of them is an error that stops the caller; they all read as not connected.
    EXPECT_EQ(xbox_InputSetState(4, &v), XPAD_NOT_CONNECTED);
    EXPECT_EQ(xbox_InputSetState(0, nullptr), XPAD_NOT_CONNECTED);
    EXPECT_EQ(xbox_InputSetState(1, &v), XPAD_NOT_CONNECTED);
    EXPECT_EQ(xbox_InputSetState(0, &v), 0u);
    EXPECT_EQ(xbox_InputWantedVibration(0), v);
    // No vib_apply is needed in between: xbox_InputSetState routes the value itself, unlike the
    // deferred call.
    xi_rumble_pass();
    ASSERT_EQ(sys.xi_sets.size(), 1u);
    EXPECT_EQ(sys.xi_sets[0], std::make_tuple(0u, uint16_t{1}, uint16_t{2}));
}

TEST_F(Pads, StopRumbleZeroesEverything) {
    sys.xi[0].connected = true;
    fake_sdl_pad* p = add_sdl(PLAT_SDL_TYPE_PS4, 1);
    sdl_running();
    sp_pass();
    pads_scan_pass();
    xbox_InputSetVibrationDeferred(0, 500, 500);
    xbox_InputSetVibrationDeferred(1, 600, 600);
    vib_apply(0);
    vib_apply(1);
    xi_rumble_pass();
    sp_pass();
    sys.xi_sets.clear();
    sys.rumbles.clear();
    // Sends the zeros directly, without waiting for a pass, to all four XInput slots whether
    // connected or not, and to the open SDL pad. It also clears the wanted values, so a later
    // vib_apply does not bring the old rumble back.
    xbox_InputStopRumble();
    ASSERT_EQ(sys.xi_sets.size(), 4u);
    for (uint32_t slot = 0; slot < 4; slot++)
        EXPECT_EQ(sys.xi_sets[slot], std::make_tuple(slot, uint16_t{0}, uint16_t{0}));
    ASSERT_EQ(sys.rumbles.size(), 1u);
    EXPECT_EQ(sys.rumbles[0].pad, p);
    EXPECT_EQ(sys.rumbles[0].low, 0);
    EXPECT_EQ(sys.rumbles[0].ms, 0u);
    for (uint32_t port = 0; port < 4; port++) EXPECT_EQ(xbox_InputWantedVibration(port), 0u);
    // Nothing starts again by itself; the sent records are invalid, so the
    // same value is sent again when wanted.
    tick() += 2000;
    sp_pass();
    xi_rumble_pass();
    EXPECT_EQ(sys.rumbles.size(), 1u);
    xbox_InputSetVibrationDeferred(1, 600, 600);
    vib_apply(1);
    sp_pass();
    ASSERT_EQ(sys.rumbles.size(), 2u);
    EXPECT_EQ(sys.rumbles[1].low, 600);
}

// --- scan --------------------------------------------------------------------------

TEST_F(Pads, ScanOrderAndHotPlug) {
    sys.xi[2].connected = true;
    add_sdl(PLAT_SDL_TYPE_PS4, 1, "DualShock 4");
    sdl_running();
    sp_pass();
    pads_scan_pass();
    EXPECT_EQ(pad_for(0), 2u);
    EXPECT_EQ(pad_for(1), 8u);
    EXPECT_EQ(xbox_InputPadCount(), 2u);
    // An XInput pad connected after start is found at the next scan.
    sys.xi[0].connected = true;
    // XInput slots come first in ascending order, then the SDL slots. A pad in slot 0 therefore
    // pushes the others back: slot 2 goes to player 2 and the SDL pad to player 3.
    pads_scan_pass();
    EXPECT_EQ(pad_for(0), 0u);
    EXPECT_EQ(pad_for(1), 2u);
    EXPECT_EQ(pad_for(2), 8u);
    sys.xi[0].connected = sys.xi[2].connected = false;
    pads_scan_pass();
    EXPECT_EQ(pad_for(0), 8u);
    // Ports run from 0 to 3, and one past the end answers PAD_NONE.
    EXPECT_EQ(pad_for(4), PAD_NONE);
    EXPECT_EQ(log_.count("  [INPUT] 1 controller(s); player 1 = DualShock 4\n"), 1u);
}

TEST_F(Pads, SdlSlotWithoutStateIsNotFound) {
    sdl_running();
    // The slot has a name, but the last argument says no state has been read yet, so the scan
    // leaves it out.
    sp_slot_set_for_tests(3, "waiting", 0, false);
    pads_scan_pass();
    EXPECT_EQ(xbox_InputPadCount(), 0u);
}

TEST_F(Pads, PeekShowsTheRawState) {
    sys.xi[3].connected = true;
    sys.xi[3].state = {1, HPAD_Y | HPAD_LB, 40, 50, -10, 20, -30, 40};
    pads_scan_pass();
    uint16_t buttons = 0;
    uint8_t lt = 0, rt = 0;
    int16_t lx = 0, ly = 0, rx = 0, ry = 0;
    uint32_t r;
    read(3, &r);  // watched from now on
    xi_poll_pass();
    // The argument is the player's port, not the device: port 0 holds device 3 here. Each output
    // pointer may be null, as the call below shows, and a port without a pad gives 0.
    EXPECT_EQ(xbox_InputPadPeek(0, &buttons, &lt, &rt, &lx, &ly, &rx, &ry), 1);
    EXPECT_EQ(buttons, HPAD_Y | HPAD_LB);
    EXPECT_EQ(lt, 40);
    EXPECT_EQ(rt, 50);
    EXPECT_EQ(lx, -10);
    EXPECT_EQ(ly, 20);
    EXPECT_EQ(rx, -30);
    EXPECT_EQ(ry, 40);
    EXPECT_EQ(xbox_InputPadPeek(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(xbox_InputPadPeek(1, &buttons, &lt, &rt, &lx, &ly, &rx, &ry), 0);
}

TEST_F(Pads, SdlButtonsReachTheGame) {
    fake_sdl_pad* p = add_sdl(PLAT_SDL_TYPE_PS4, 1);
    sdl_running();
    sp_pass();
    pads_scan_pass();
    p->buttons[0] = 1;  // A
    p->buttons[6] = 1;  // Start
    // Fully up in SDL's terms; the flip turns it into 32767 for the game. Button A arrives as the
    // analog value 255, while Start is a bit.
    p->axes[1] = -32768;
    sp_pass();
    xbox_pad_state s{};
    ASSERT_EQ(xbox_InputGetState(0, &s), 0u);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_TRUE(s.buttons & XPAD_START);
    EXPECT_EQ(s.ly, 32767);
}

TEST_F(Pads, SdlInitLockIsReentrant) {
    xbox_SDLInitLock(1);
    // The same thread takes the lock a second time while holding it, which would hang with a lock
    // that is not recursive. The takes and releases are balanced before SDL is set up.
    xbox_SDLInitLock(1);
    xbox_SDLInitLock(0);
    xbox_SDLInitLock(0);
    add_sdl(PLAT_SDL_TYPE_PS4, 1);
    sdl_running();  // takes the lock itself
}

}  // namespace
