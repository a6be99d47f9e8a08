// The back end's diagnostic switches: each writes its line for a new case
// and stays quiet for one it has seen; without the switch nothing is written.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "d3d_test_util.h"
#include "gpu/gpu_stages.h"
#include "gpu/pixel_pipeline.h"
#include "gpu/texture_cache.h"
#include "gpu/ultra_link.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {

using d3d_test::kColour;
// Binds texture stages and targets on the fake device with a diagnostic switch on or off and
// counts the lines that reach stderr. The fixture's stage0 describes a stage directly in the
// emulated state, and gpu_bind_stages and gpu_bind_targets then act on it. The switches and the
// cases already seen outlive a single call, so environment, device and texture cache are reset
// before each counted run.
constexpr uint32_t kTexture = 0x00600000u;

class BackEndLogs : public d3d_test::PipelineBackEnd {
public:
    // Fills w * h four-byte texels in guest memory, then describes them as stage 0. The mode goes
    // both into s.mode and into the low bits of s_tex_reg[1], and the two have to agree.
    static void stage0(uint32_t addr, uint32_t w, uint32_t h, uint32_t mode) {
        for (uint32_t i = 0; i < w * h; i++) memcpy(vavodo_host(addr + 4 * i), "\x10\x20\x30\xFF", 4);
        sw_stage& s = s_stage[0];
        s.tex = {addr, w, h, 0, 0x06, 1, 1, 1};
        s.enabled = 1;
        s.normalised = 1;
        s.mode = mode;
        s_tex_used[0] = 1;
        s_tex_reg[1] = 0x00060000u | mode;
    }
    // Moves on by one character after each match, so overlapping matches count too.
    static size_t count(const std::string& log, const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    }
};

TEST_F(BackEndLogs, SwitchesTable) {
    struct Row {
        const char* name;
        std::function<void()> twice_the_same_then_new;
        const char* line;
        size_t lines;  // with the switch on
    };
    const Row rows[] = {
        {"VAVODO_STAGE_MODES",
         [] {
             stage0(kTexture, 8, 8, 1);
             // The second bind repeats mode 1 and adds no line; mode 2 is the second new case,
             // which makes 2.
             gpu_bind_stages();
             gpu_bind_stages();
             stage0(kTexture, 8, 8, 2);
             gpu_bind_stages();
         },
         "  [STAGE] stage 0 mode ", 2},
        {"VAVODO_SURF_LOG",
         [] {
             colour_surface(kColour, 640, 480);
             gpu_bind_targets(0);
             stage0(kColour, 640, 480, 1);
             gpu_bind_stages();
             gpu_bind_stages();
         },
         "[SURF] ", 2},  // the new colour surface, then the stage that samples it
    };
    for (const Row& r : rows)
        for (bool on : {false, true}) {
            mk_setenv(r.name, on ? "1" : nullptr);
            mk_env_reset_for_tests();
            // Forgets the cases met in the round before; otherwise the "on" round could stay quiet
            // about a case it should report.
            gpu_device_reset_for_tests();
            texc_reset_for_tests();
            up();
            // Capturing starts after up(), so the bring-up lines stay out of the count.
            testing::internal::CaptureStderr();
            r.twice_the_same_then_new();
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(count(log, r.line), on ? r.lines : 0u) << r.name << (on ? " on: " : " off: ") << log;
            mk_setenv(r.name, nullptr);
            mk_env_reset_for_tests();
        }
}

TEST_F(BackEndLogs, SurfaceLogLinesSayWhatTheStageSamples) {
    mk_setenv("VAVODO_SURF_LOG", "1");
    mk_env_reset_for_tests();
    colour_surface(kColour, 640, 480);
    testing::internal::CaptureStderr();
    gpu_bind_targets(0);
    stage0(kColour, 640, 480, 1);
    gpu_bind_stages();
    // 0x1000 is 4096 bytes; at a pitch of 2560 that is row 1, pixel 384, well within the 480 rows.
    stage0(kColour + 0x1000, 64, 64, 1);  // inside the surface's pixels, not a surface itself
    gpu_bind_stages();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SURF] new colour 00200000 640x480 (fmt 00000121 pitch 00000A00, clip 0,0 640x480)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("-> colour surface"), std::string::npos) << log;
    EXPECT_NE(log.find("-> memory (near a surface!)"), std::string::npos) << log;
    mk_setenv("VAVODO_SURF_LOG", nullptr);
    mk_env_reset_for_tests();
}

}  // namespace
