// The texture observer on a render thread for 2000 frames while another
// thread switches the overlay items "e3_hud" and "e3_pickups" (as the overlay
// menu does) and reads the words the observer shares with the pre-draw (the
// level-10 flag) and with the overlay (the portraits' words).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hint_texts_fixture.h"
#include "input/gfx_settings.h"
#include "mods/hud/prompt_files.h"
#include "mods/hud/texture_observer.h"
#include "runtime/env.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Passes pixel buffers to e3_tex on a second thread while the main thread flips the two items and
// loads the shared atomics, with no lock between them in this test. The fixture points g_exe_dir
// at a temporary folder holding level10.bmp and clears the shared words before and after. The
// final checks wait until the render thread has been joined.
class TextureObserverThread : public HintTextsTest {
protected:
    void SetUp() override {
        HintTextsTest::SetUp();
        set_switch("MK_KB_NOTEXT", "1");
        set_switch("MK_E3PICKUP_TEX", "ABCD");
        // Copied before the next line overwrites the global buffer; TearDown writes it back.
        saved_exe_ = g_exe_dir;
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", exe_.path().string().c_str());
        std::filesystem::create_directories(exe_.path() / "e3hud");
        write_all(exe_.path() / "e3hud" / "level10.bmp", prompt_bmp(8, 8, prompt_ramp(8, 8)));
        reset_words();
        set_prompts_item(1);
        prompts_tick();
    }
    void TearDown() override {
        xbox_GfxSetIndex(xbox_GfxFind("e3_hud"), 0);
        xbox_GfxSetIndex(xbox_GfxFind("e3_pickups"), 0);
        reset_words();
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_.c_str());
        HintTextsTest::TearDown();
    }
    static void reset_words() {
        tex_observer_reset_for_tests();
        for (int h = 0; h < kHudHeroes; h++) {
            // exchange() empties the word before the buffer is freed, so it is not left pointing
            // at freed memory. A hero without a face gives free(nullptr), which does nothing.
            std::free(const_cast<uint32_t*>(s_face[h].exchange(nullptr)));
            s_face_ver[h] = 0;
            s_face_tried[h] = 0;
        }
        s_l10_icon_on = 0;
    }

    TempDir exe_{"texture_observer_thread_exe"};
    std::string saved_exe_;
};

TEST_F(TextureObserverThread, TheRenderThreadEditsWhileTheItemsSwitch) {
    std::atomic<bool> done{false};
    std::thread render([&] {
        std::vector<uint32_t> level10(32 * 16), pickup(16 * 16), face(256 * 256), sword(256 * 64);
        for (int frame = 0; frame < 2000; frame++) {
            level10.assign(level10.size(), 0xFF112233);
            e3_tex(kSigLevel10, level10.data(), 32, 16);
            pickup.assign(pickup.size(), 0xFF00FF00);
            e3_tex(0xABCD, pickup.data(), 16, 16);
            // 20 calls, at frames 0, 100 and so on up to 1900, yet one build is expected at the
            // end.
            if (frame % 100 == 0) {
                face.assign(face.size(), 0xFF808080);
                e3_tex(0x7016C467, face.data(), 256, 256);
            }
            if (frame % 400 == 0) {
                sword.assign(sword.size(), 0xFF604020);
                e3_tex(kSigSword, sword.data(), 256, 64);
            }
        }
        done = true;
    });
    const int hud = xbox_GfxFind("e3_hud"), pickups = xbox_GfxFind("e3_pickups");
    uint32_t seen = 0;
    for (int i = 0; !done && i < 100000000; i++) {
        if (i % 64 == 0) {  // each switch is a line in the log
            // Bit 6 of i flips after 64 turns and bit 7 after 128, so i = 0, 64, 128, 192 gives
            // off/off, on/off, off/on, on/on.
            xbox_GfxSetIndex(hud, (i >> 6) & 1);
            xbox_GfxSetIndex(pickups, (i >> 7) & 1);
        }
        seen += uint32_t(s_l10_icon_on.load(std::memory_order_relaxed));
        seen += uint32_t(s_face_ver[1].load(std::memory_order_relaxed));
        // The pointer is tested for null and not followed, so a relaxed load is enough.
        seen += s_face[1].load(std::memory_order_relaxed) ? 1u : 0u;
        std::this_thread::yield();
    }
    // The thread uses done by reference, so it must end before this scope does.
    render.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(s_face_ver[1].load(), 1000) << "the model face built once, whatever the items";
    EXPECT_NE(s_face[1].load(), nullptr);
    (void)seen;
}

}  // namespace VAVODO_TEST_FILE
