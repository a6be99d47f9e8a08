// The per-draw developer switches on the software road: which draws the
// dumps pick, the blend histogram's limit, and the batch line's figures.
#include <string>
#include <vector>

#include "gpu/draw_diag.h"
#include "gpu/pixel_pipeline.h"
#include "sw3d_test_util.h"
#include "vp_encoder.h"


namespace VAVODO_TEST_FILE {
using namespace sw3d_test;

class DrawDiag : public Sw3d {
protected:
    void SetUp() override {
        Sw3d::SetUp();
        draw_diag_reset_for_tests();
    }
    void TearDown() override {
        for (const char* v : {"VAVODO_DIAG_BATCH", "VAVODO_VP_DUMP", "VAVODO_BLEND_STATS", "VAVODO_BATCHLOG"})
            mk_setenv(v, nullptr);
        mk_env_reset_for_tests();
        draw_diag_reset_for_tests();
        s_diag_px.store(0);
        Sw3d::TearDown();
    }
    static void set(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        draw_diag_reset_for_tests();
    }
    // A program of `n` instructions at slot 0 (the last one final).
    static void program(uint32_t n) {
        memset(s_3d.program, 0, sizeof s_3d.program);
        for (uint32_t i = 0; i < n; i++) {
            vp_test::Fields f;
            f.final_flag = i + 1 == n;
            const auto w = vp_test::encode(f);
            memcpy(s_3d.program[i], w.data(), 16);
        }
        s_3d.program_start = 0;
    }
    // Runs the dump step for draws 1..last as sw3d_batch does (the dump
    // before the number advances); the draws that dumped, and how many of
    // those listed their program.
    static std::vector<uint32_t> dumped(uint32_t last, uint32_t* listings = nullptr) {
        std::vector<uint32_t> out;
        s_3d.batch_number = 0;
        testing::internal::CaptureStderr();
        for (uint32_t n = 1; n <= last; n++) {
            s_diag_px.store(0);
            sw3d_diag();
            s_3d.batch_number++;
            if (s_diag_px.load() == 3) out.push_back(n);
        }
        const std::string log = testing::internal::GetCapturedStderr();
        if (listings) {
            *listings = 0;
            for (size_t p = log.find("[3DDIAG] program ("); p != std::string::npos; p = log.find("[3DDIAG] program (", p + 1))
                ++*listings;
        }
        return out;
    }
};

TEST_F(DrawDiag, TheListedDrawsAreDumped) {
    set("VAVODO_DIAG_BATCH", "5,0x10");
    // (a dump asks the software combiner for its next 3 pixel lines)
    EXPECT_EQ(dumped(20), (std::vector<uint32_t>{5, 16}));
    // The texture register writes, newest first.
    nv2a_pb_exec_method(0, 0x1B00, 0x11110000u);
    nv2a_pb_exec_method(0, 0x1B04, 0x22220000u);
    s_3d.batch_number = 4;
    testing::internal::CaptureStderr();
    sw3d_diag();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("last tex writes: 1B04=22220000 1B00=11110000"), std::string::npos) << log;
    // In program mode the listing comes with every listed dump.
    s_3d.exec_mode = 2;
    program(2);
    uint32_t listings = 0;
    EXPECT_EQ(dumped(20, &listings), (std::vector<uint32_t>{5, 16}));
    EXPECT_EQ(listings, 2u);
}

TEST_F(DrawDiag, ProgramDumpsPickTheFirstSixThenOneIn3001) {
    set("VAVODO_VP_DUMP", "1");
    std::vector<uint32_t> expected{1, 2, 3, 4, 5, 6};
    for (uint32_t k = 1; expected.size() < 60; k++) expected.push_back(3001 * k + 1);
    EXPECT_EQ(dumped(3001 * 60), expected) << "at most 60";

    // Programs of three instructions or fewer do not qualify; longer ones do,
    // with their listing for the first three dumps.
    set("VAVODO_VP_DUMP", "1");
    s_3d.exec_mode = 2;
    program(3);
    EXPECT_TRUE(dumped(10).empty());
    program(4);
    uint32_t listings = 0;
    EXPECT_EQ(dumped(5, &listings).size(), 5u);
    EXPECT_EQ(listings, 3u);
}

TEST_F(DrawDiag, TheSixtyFifthBlendKeyIsNotCounted) {
    set("VAVODO_BLEND_STATS", "1");
    std::string log;
    testing::internal::CaptureStderr();
    for (uint32_t n = 0; n < 20000; n++) {
        s_gpu.blend_enable = 1;
        s_gpu.blend_src = n < 64 ? 0x300 + n : 0x7FF;  // 64 keys, then a 65th one
        s_gpu.blend_dst = 0x303;
        sw3d_blend_stats();
    }
    log = testing::internal::GetCapturedStderr();
    const size_t at = log.find("  [BLEND] blend sf/df amask st at rmask:");
    ASSERT_NE(at, std::string::npos) << "every 20000th draw";
    const std::string line = log.substr(at, log.find('\n', at) - at);
    size_t keys = 0;
    for (size_t p = line.find(" x"); p != std::string::npos; p = line.find(" x", p + 1)) keys++;
    EXPECT_EQ(keys, 64u);
    EXPECT_NE(line.find(" 1:300/303:0000 x1"), std::string::npos) << line.substr(0, 200);
    EXPECT_EQ(line.find("7FF"), std::string::npos);
}

TEST_F(DrawDiag, TheBatchLineTellsTheDrawJustMade) {
    set("VAVODO_BATCHLOG", "1");
    surface(32, 32, 4, 0);
    // An inline triangle of position and colour through the software road.
    s_gpu.attr[0] = {0, 2, 3, 0};
    s_gpu.attr[3] = {12, 0, 4, 0};
    // Program mode, so the draw takes the software road's full pipeline:
    // o0 = v0, o3 = v3.
    mk_setenv("VAVODO_ALL_3D", "1");
    mk_env_reset_for_tests();
    memset(s_3d.program, 0, sizeof s_3d.program);
    for (uint32_t reg : {0u, 3u}) {
        vp_test::Fields f;
        f.mac = 1;
        f.kind[0] = 2;
        f.input = reg;
        f.out_mask = 0xF;
        f.out_addr = reg;
        f.final_flag = reg == 3;
        const auto w = vp_test::encode(f);
        memcpy(s_3d.program[reg == 0 ? 0 : 1], w.data(), 16);
    }
    s_3d.program_start = 0;
    s_3d.exec_mode = 2;
    auto m = [](uint32_t method, uint32_t p) { nv2a_pb_exec_method(0, method, p); };
    auto f2u = [](float f) {
        uint32_t u;
        memcpy(&u, &f, 4);
        return u;
    };
    auto draw = [&] {
        testing::internal::CaptureStderr();
        m(0x17FC, 5);
        const float pos[3][2] = {{0, 0}, {16, 0}, {0, 16}};
        for (const auto& p : pos) {
            m(0x1818, f2u(p[0]));
            m(0x1818, f2u(p[1]));
            m(0x1818, f2u(0));
            m(0x1818, 0xFF3366CCu);
        }
        m(0x17FC, 0);
        return testing::internal::GetCapturedStderr();
    };
    unsigned long long first_px = 0;
    for (uint32_t n = 1; n <= 2; n++) {
        const std::string log = draw();
        const std::string head = "B " + std::to_string(n) + " prim 5 n 3 px ";
        const size_t at = log.find(head);
        ASSERT_NE(at, std::string::npos) << log;
        unsigned long long px = 0;
        float avg[4] = {};
        ASSERT_EQ(sscanf(log.c_str() + at + head.size(), "%llu avg %f %f %f %f", &px, &avg[0], &avg[1], &avg[2], &avg[3]),
                  5);
        EXPECT_GT(px, 100u);
        if (n == 1) first_px = px;
        EXPECT_EQ(px, first_px) << "each line counts its own draw";
        EXPECT_NEAR(avg[0], 0x33 / 255.0, 0.002);
        EXPECT_NEAR(avg[1], 0x66 / 255.0, 0.002);
        EXPECT_NEAR(avg[2], 0xCC / 255.0, 0.002);
        EXPECT_NEAR(avg[3], 1.0, 0.002);
        EXPECT_EQ(s_bl_px, 0u) << "reset for the next draw";
    }
    mk_setenv("VAVODO_ALL_3D", nullptr);
}

}  // namespace
