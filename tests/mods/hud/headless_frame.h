// The software path's picture through the headless window: the game's frame
// at kFrameSurface (640 x 480, 0xAARRGGBB) in mapped contiguous memory,
// flipped through the graphics front end without a device, and the window's
// picture read back through the PNG it keeps. Made in SetUp once the
// renderer switch says "software", dropped in TearDown.
#pragma once
#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/present_software.h"
#include "mods/hud/reviewed_pictures.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "support/mapped_ram.h"
#include "window/frame_copy.h"
#include "window/game_window.h"
#include "window/window_messages.h"

namespace vavodo_test {

constexpr uint32_t kFrameSurfaceOffset = 0x00100000u, kFrameSurface = 0x80000000u + kFrameSurfaceOffset;
constexpr uint32_t kFramePitch = 640 * 4;

class HeadlessFrame {
public:
    HeadlessFrame() {
        // The contiguous window known as mapped, as the real layout has it
        // (the window's copy reads only mapped guest memory).
        saved_contig_ = g_contig_memory;
        g_contig_memory = vavodo_host(0x80000000u);
        xbox_protect_note(kFrameSurface, kFramePitch * 480, PLAT_PROT_RW);
        nv2a_state_reset_for_tests();
        xbox_ContiguousSetAllocatedBytes(0x800000);  // the frame lies in allocated contiguous memory
        gpu_present_software_reset_for_tests();
        fb_reset_for_tests();
        fb_headless_install();
        s_fb_running = 1;
    }
    ~HeadlessFrame() {
        s_fb_running = 0;
        fb_window_reset_for_tests();
        fb_reset_for_tests();
        xbox_ContiguousReset();
        g_contig_memory = saved_contig_;
    }
    HeadlessFrame(const HeadlessFrame&) = delete;
    HeadlessFrame& operator=(const HeadlessFrame&) = delete;

    // The game flips its frame: the surface's pitch and offset, then the flip.
    static void flip() {
        nv2a_pb_exec_method(0, 0x020C, kFramePitch | kFramePitch << 16);
        nv2a_pb_exec_method(0, 0x0210, kFrameSurfaceOffset);
        nv2a_pb_exec_method(0, 0x0130, 0);
    }
    // The window's picture after one turn of its loop, through the PNG it
    // writes to `file`.
    static ::testing::AssertionResult picture(const std::string& file, HudPicture& out) {
        fb_loop_iteration();
        if (!fb_headless_write_png(file.c_str())) return ::testing::AssertionFailure() << "no picture written";
        std::vector<unsigned char> rgba;
        unsigned w = 0, h = 0;
        if (lodepng::decode(rgba, w, h, file) != 0) return ::testing::AssertionFailure() << "cannot read " << file;
        if (w != 640 || h != 480) return ::testing::AssertionFailure() << file << " is " << w << " x " << h;
        out = HudPicture(640, 480);
        for (size_t i = 0; i < out.px.size(); i++)
            out.px[i] = 0xFF000000u | uint32_t(rgba[4 * i]) << 16 | uint32_t(rgba[4 * i + 1]) << 8 | rgba[4 * i + 2];
        return ::testing::AssertionSuccess();
    }

private:
    MappedRam ram_;  // mapped before the body above runs, forgotten after the one below
    uint8_t* saved_contig_ = nullptr;
};

}  // namespace vavodo_test
