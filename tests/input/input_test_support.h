// Shared by the input tests: a fake desktop, window and controllers behind
// the input layer's neighbour services, an injected tick clock, a captured
// log, and an environment cleared of every variable the input layer reads.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "input/input_host.h"
#include "input/input_testing.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/test_files.h"

namespace input_test {

// Lets a test drive the input layer by setting plain fields and reading back what was recorded.
// For each test the fixture clears the variables listed here, resets the layer, points the
// services in g_input_host at the test's own fake_host and makes the clock read tick(). The
// service lambdas capture nothing, so they find that host through the one pointer current() holds.
// Time stands still until a test assigns tick(), and log lines go to a file that LogCapture reads
// back.
inline const char* const kVariables[] = {"MK_FPS",
                                         "VAVODO_FULLSCREEN",
                                         "VAVODO_FS_RES",
                                         "VAVODO_ASPECT",
                                         "VAVODO_RENDER_SCALE",
                                         "VAVODO_WINDOW_SIZE",
                                         "VAVODO_ANISO",
                                         "VAVODO_MIPMAPS",
                                         "VAVODO_AA",
                                         "VAVODO_VSYNC",
                                         "VAVODO_PRESENT_STRETCH",
                                         "VAVODO_HW_VP",
                                         "VAVODO_BRIGHTNESS",
                                         "VAVODO_SHARPEN",
                                         "VAVODO_SATURATION",
                                         "MK_PROMPTS",
                                         "VAVODO_HUD_ANCHOR",
                                         "VAVODO_MENU_FILL",
                                         "VAVODO_MOVIE_FILL",
                                         "MK_MENU_MOUSE",
                                         "MK_MOUSE_SENS",
                                         "MK_CURSOR_SIZE",
                                         "MK_MOUSE_AIM",
                                         "MK_MOUSE_INVERT",
                                         "MK_SPRINT",
                                         "MK_MOUSE_STEER",
                                         "MK_ULTRA_TEX",
                                         "VAVODO_WIDE_SCENES",
                                         "MK_E3HUD",
                                         "MK_E3PICKUPS",
                                         "VAVODO_OPT_COLOUR_LOOK",
                                         "VAVODO_OPT_LOOK_STRENGTH",
                                         "VAVODO_OPT_HDR",
                                         "VAVODO_OPT_HDR_PAPER",
                                         "VAVODO_OPT_LOD_BIAS",
                                         "VAVODO_OPT_MOVIE_SHARPENING",
                                         "VAVODO_OPT_DAMAGE_TAKEN",
                                         "VAVODO_OPT_ENEMY_DAMAGE",
                                         "VAVODO_OPT_VIBRATION",
                                         "VAVODO_OPT_STICK_DEADZONE",
                                         "VAVODO_OPT_TRIGGER_THRESHOLD",
                                         "VAVODO_OPT_PAUSE_UNFOCUSED",
                                         "VAVODO_OPT_MUTE_UNFOCUSED",
                                         "VAVODO_OPT_ACHIEVEMENTS",
                                         "VAVODO_OPT_FPS_COUNTER",
                                         "VAVODO_STICK_DEADZONE",
                                         "VAVODO_KB_LAYOUT",
                                         "VAVODO_KEYBOARD",
                                         "VAVODO_BACKGROUND_INPUT",
                                         "VAVODO_PAD_SCRIPT",
                                         "VAVODO_PAD_SCRIPT_RAW",
                                         "VAVODO_PAD_GAMETIME",
                                         "MK_FAKE_FRAME_MS",
                                         "VAVODO_WALK_PART"};

// A key's virtual-key code written as its character.
constexpr unsigned vk(char c) {
    // A plain char may be signed; going through unsigned char keeps the result within 0 to 255, so
    // it can index the 256-entry key tables. vk('W') is 87, or 0x57.
    return static_cast<unsigned char>(c);
}

// Everything the fakes report and record. Tests set the public fields.
struct fake_host {
    // window and desktop
    uintptr_t window = 0;
    // 0 means that no window is in front. The foreground service returns this value and hands out
    // front_ours beside it.
    uintptr_t front = 0;
    int front_ours = 0;
    int front_asks = 0;  // calls of the foreground query
    // The system's view of each key. It is apart from record, the game window's own view, so that
    // a test can make the two disagree.
    uint8_t async[256] = {};
    uint8_t record[256] = {};
    int wine = 0;
    int fullscreen = 0;
    std::vector<int> fullscreen_posts;
    std::vector<std::pair<int, int>> size_posts;
    int fs_mode_changes = 0;
    // controllers: the device number of each player and each device's state
    uint32_t pad_of[4] = {PAD_NONE, PAD_NONE, PAD_NONE, PAD_NONE};
    host_pad_state pads[16] = {};
    // A value other than 0 makes pad_read fail with that value for the device.
    uint32_t read_result[16] = {};
    int rumbles[4] = {};
    int menu_calls = 0;
    std::vector<int> mute_calls;
    int sleeps = 0;
    // Runs inside each faked sleep, after the count has gone up, so a test can move the clock or
    // change a device in the middle of a wait.
    void (*on_sleep)(fake_host&) = nullptr;
    std::vector<plat_display_mode> modes;
    // Being atomic, it can be counted on one thread and read on another. It also makes fake_host
    // impossible to copy, so the host is passed by reference.
    std::atomic<int> mode_enumerations{0};  // calls for mode 0
};

// Null until the first install(); the services follow this pointer without a test, so none may be
// called earlier.
inline fake_host*& current() {
    static fake_host* host;
    return host;
}

// Keeps the address of h, which must outlive every later call of a service. The fields of h are
// left as they are, so installing the same host again loses nothing a test has set.
inline void install(fake_host& h) {
    current() = &h;
    input_host_services& s = g_input_host;
    s.window = [] { return current()->window; };
    s.window_key_down = [](uint32_t c) { return c < 256 ? static_cast<int>(current()->record[c]) : 0; };
    s.window_key_clear = [](uint32_t c) {
        if (c < 256) current()->record[c] = 0;
    };
    s.window_is_fullscreen = [] { return current()->fullscreen; };
    s.window_set_fullscreen = [](int mode) { current()->fullscreen_posts.push_back(mode); };
    s.window_set_size = [](int w, int h) { current()->size_posts.emplace_back(w, h); };
    s.window_fs_mode_changed = [] { current()->fs_mode_changes++; };
    s.pad_for = [](uint32_t port) { return port < 4 ? current()->pad_of[port] : PAD_NONE; };
    s.pad_read = [](uint32_t device, host_pad_state* out) -> uint32_t {
        // The range test comes first both times, so read_result is not indexed past its end. A
        // failed read returns before the copy and leaves *out untouched.
        if (device >= 16 || current()->read_result[device]) return device >= 16 ? 1167 : current()->read_result[device];
        *out = current()->pads[device];
        return 0;
    };
    // Indexes without a range test, unlike pad_for: port must be 0 to 3.
    s.vib_apply = [](uint32_t port) { current()->rumbles[port]++; };
    s.menu_pad = [](xbox_pad_state*) { current()->menu_calls++; };
    s.set_audio_muted = [](int m) { current()->mute_calls.push_back(m); };
    s.async_key_down = [](uint32_t c) { return c < 256 ? static_cast<int>(current()->async[c]) : 0; };
    s.foreground = [](int* ours) {
        current()->front_asks++;
        // The caller may pass null when it has no use for the answer; the call is counted either
        // way.
        if (ours) *ours = current()->front_ours;
        return current()->front;
    };
    s.is_wine = [] { return current()->wine; };
    // Returns at once whatever time is asked for, and tick() does not advance unless on_sleep
    // moves it.
    s.sleep_ms = [](uint32_t) {
        fake_host& h = *current();
        h.sleeps++;
        if (h.on_sleep) h.on_sleep(h);
    };
    s.display_mode = [](uint32_t index, plat_display_mode* out) {
        fake_host& h = *current();
        // Counts walks through the list rather than calls: asking for modes 0, 1, 2 and 3 adds
        // one. An empty list still counts.
        if (index == 0) h.mode_enumerations++;
        if (index >= h.modes.size()) return false;
        *out = h.modes[index];
        return true;
    };
}

// The injected tick clock.
inline std::atomic<uint64_t>& tick() {
    // Outlives the single test, which is why SetUp() sets it again.
    static std::atomic<uint64_t> t;
    return t;
}

// The log lines written while a test runs.
class LogCapture {
public:
    LogCapture() : path_(dir_.path() / "log.txt") {
        // Binary mode keeps "\n" as one byte on Windows too, so tests can match whole lines with
        // their ends.
        mk_dbg_tee = fopen(path_.string().c_str(), "wb");
    }
    ~LogCapture() {
        stop();
    }
    void stop() {
        if (mk_dbg_tee) fclose(mk_dbg_tee);
        // The null makes a second stop() harmless: TearDown() calls it, and later the destructor
        // does.
        mk_dbg_tee = nullptr;
    }
    std::string text() {
        // Lines may still sit in the stream's buffer; without the flush the file read below could
        // lack the newest ones.
        if (mk_dbg_tee) fflush(mk_dbg_tee);
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    size_t count(const std::string& what) {
        std::string t = text();
        size_t n = 0;
        // Steps on by one character, so overlapping matches count too.
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) n++;
        return n;
    }

private:
    // Must stay above path_, which is built from it: members are initialised in the order they are
    // declared.
    vavodo_test::TempDir dir_{"input_log"};
    std::filesystem::path path_;
};

// The environment cleared, the input layer as at start, the fakes installed
// and the clock at 1000 ms.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables) mk_setenv(name, nullptr);
        // After the variables are cleared, so that nothing read from now on comes from the
        // caller's environment. The fakes go in after the reset, as in set_env().
        xbox_input_reset_for_tests();
        install(host_);
        tick() = 1000;
        // Reads tick() anew at each call, so assigning to tick() is all it takes to move time.
        mk_clock_override_for_tests([] { return tick().load(); });
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        log_.stop();
        for (const char* name : kVariables) mk_setenv(name, nullptr);
        xbox_input_reset_for_tests();
    }
    // Sets a variable and forgets every cached switch (keeping the fakes).
    void set_env(const char* name, const char* value) {
        // The variable changes before the reset, so the next read of a switch finds the new value.
        // Key bindings must be made again afterwards.
        mk_setenv(name, value);
        xbox_input_reset_for_tests();
        install(host_);
    }

    fake_host host_;
    // Opened when the fixture is constructed, before SetUp(), so lines logged during set-up are
    // caught as well.
    LogCapture log_;
};

}  // namespace input_test
