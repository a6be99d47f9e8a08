// The SDL layer on the real SDL2 library: a virtual game controller made
// with SDL's virtual joystick API (SDL 2.24 and later) is found, its buttons
// reach xbox_InputGetState, rumble reaches it, and its removal is seen.
// Skipped where the library or that API is absent (the Windows tier ships
// no SDL2.dll beside the tests).
#include <gtest/gtest.h>

#include <atomic>

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/pad_state.h"
#include "input/pads.h"
#include "input_test_support.h"
#include "support/install_skip.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

// SDL's virtual joystick description (version 1, SDL 2.24 to 2.30).
struct sdl_virtual_desc {
    uint16_t version, type, naxes, nbuttons, nhats, vendor_id, product_id, padding;
    uint32_t button_mask, axis_mask;
    const char* name;
    void* userdata;
    void (*Update)(void*);
    void (*SetPlayerIndex)(void*, int);
    int (*Rumble)(void*, uint16_t, uint16_t);
    int (*RumbleTriggers)(void*, uint16_t, uint16_t);
    int (*SetLED)(void*, uint8_t, uint8_t, uint8_t);
    int (*SendEffect)(void*, const void*, int);
};

std::atomic<uint32_t> g_rumble{0xFFFFFFFF};

int on_rumble(void*, uint16_t low, uint16_t high) {
    g_rumble = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
    return 0;
}

bool no_thread(void (*)(), uint32_t, int32_t) {
    return true;  // the test runs the passes itself
}

class RealSdl : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        pads_reset_for_tests();
        g_pads_os.start_thread = no_thread;
        g_pads_os.open_system = [](const char*) -> plat_library* { return nullptr; };
        input_pads_install();
        xbox_BindDefaults(0);
    }
    void TearDown() override {
        pads_reset_for_tests();
        InputTest::TearDown();
    }
    template <class F>
    F fn(const char* name) {
        return reinterpret_cast<F>(plat_library_symbol(lib_, name));
    }
    plat_library* lib_ = nullptr;
};

TEST_F(RealSdl, VirtualControllerReachesTheGame) {
    lib_ = plat_pads_open_sdl();
    if (!lib_) VAVODO_SKIP_WANTING(vavodo_test::kLinuxTier) << "no SDL2 library on this system (libsdl2-2.0-0 / SDL2.dll)";
    auto attach = fn<int (*)(const sdl_virtual_desc*)>("SDL_JoystickAttachVirtualEx");
    if (!attach) VAVODO_SKIP_WANTING(vavodo_test::kLinuxTier) << "this SDL2 is older than 2.24: no SDL_JoystickAttachVirtualEx";
    auto detach = fn<int (*)(int)>("SDL_JoystickDetachVirtual");
    auto open = fn<void* (*)(int)>("SDL_JoystickOpen");
    auto close = fn<void (*)(void*)>("SDL_JoystickClose");
    auto set_button = fn<int (*)(void*, int, uint8_t)>("SDL_JoystickSetVirtualButton");
    auto set_axis = fn<int (*)(void*, int, int16_t)>("SDL_JoystickSetVirtualAxis");
    ASSERT_TRUE(detach && open && close && set_button && set_axis);

    pad_for(0);  // loads SDL
    ASSERT_TRUE(sp_begin()) << log_.text();
    ASSERT_EQ(sp_state(), 1);

    sdl_virtual_desc desc{};
    desc.version = 1;
    desc.type = 1;  // game controller
    desc.naxes = 6;
    desc.nbuttons = 21;
    desc.name = "Vavodo virtual pad";
    desc.Rumble = on_rumble;
    int index = attach(&desc);
    ASSERT_GE(index, 0);
    void* joystick = open(index);
    ASSERT_NE(joystick, nullptr);

    sp_pass();
    EXPECT_EQ(log_.count("  [INPUT] controller connected: Vavodo virtual pad (SDL, rumble yes)\n"), 1u) << log_.text();
    EXPECT_EQ(sp_slot_model(0), 0u);
    pads_scan_pass();
    ASSERT_EQ(pad_for(0), 8u);

    set_button(joystick, 0, 1);  // A
    set_button(joystick, 6, 1);  // Start
    set_axis(joystick, 1, -32768);  // left stick fully up
    sp_pass();
    xbox_pad_state s{};
    ASSERT_EQ(xbox_InputGetState(0, &s), 0u);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_TRUE(s.buttons & XPAD_START);
    EXPECT_EQ(s.ly, 32767);

    xbox_InputSetVibrationDeferred(0, 0x8000, 0x4000);
    vib_apply(0);
    sp_pass();
    EXPECT_EQ(g_rumble.load(), 0x40008000u);

    // Unplugged: the slot is cleared at the next check.
    close(joystick);
    detach(index);
    tick() += 501;
    sp_pass();
    EXPECT_EQ(log_.count("  [INPUT] controller unplugged: Vavodo virtual pad\n"), 1u);
    pads_scan_pass();
    EXPECT_EQ(pad_for(0), PAD_NONE);
}

}  // namespace
