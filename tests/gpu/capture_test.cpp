// Capture files: which flips are captured, what a file holds, and that a
// failed write never leaves a file behind nor reports success.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "gpu/capture.h"
#include "gpu/nv2a_exec.h"
#include "gpu/nv2a_state.h"
#include "gpu/sw3d.h"
#include "platform/settings_files.h"
#include "runtime/address_space.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/pushbuffer_builder.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

const uint32_t kRam = 0x2000;  // the guest this test captures: a small RAM, nothing else

// Bytes of a capture file before its method records.
size_t head_bytes() {
    return 4 + 8 + sizeof(nv2a_gpu_state) + sizeof(nv2a_3d_state) + 256 + 64 + 8 + 5 * 4 + 4 + 3 * 8 + kRam;
}

class Capture : public ::testing::Test {
protected:
    std::unique_ptr<vavodo_test::Nv2aMemory> memory_{new vavodo_test::Nv2aMemory(false)};
    vavodo_test::TempDir dir_{"vavodo_capture"};
    std::string base_;
    uint8_t *contig_ = nullptr, *nv2a_ = nullptr;
    uint64_t ram_ = 0;

    void SetUp() override {
        base_ = (dir_.path() / "cap").string();
        contig_ = g_contig_memory;
        nv2a_ = g_nv2a_memory;
        ram_ = g_memory_size;
        g_contig_memory = nullptr;
        g_nv2a_memory = nullptr;
        g_memory_size = kRam;
        sw3d_reset_for_tests();
        nv2a_state_reset_for_tests();
        cap_reset_for_tests();
        g_cap_write_limit_for_tests = 0;
    }
    void TearDown() override {
        cap_reset_for_tests();
        g_cap_write_limit_for_tests = 0;
        plat_set_rename_hook(nullptr);
        g_contig_memory = contig_;
        g_nv2a_memory = nv2a_;
        g_memory_size = ram_;
        setting(nullptr);
    }
    void setting(const char* capture) {
        mk_setenv("VAVODO_CAPTURE", capture);
        mk_setenv("VAVODO_CAPTURE_FILE", capture ? base_.c_str() : nullptr);
        mk_env_reset_for_tests();
        cap_reset_for_tests();
    }
    std::string file(int n) const { return base_ + "_" + std::to_string(n) + ".bin"; }
    int files() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir_.path())) n += e.is_regular_file();
        return n;
    }
    // Runs `count` flips; returns the numbers (from 1, closing flips not
    // counted) that started a capture.
    std::vector<int> flips(int count) {
        std::vector<int> started;
        int counted = 0;
        for (int i = 0; i < count; i++) {
            bool was_open = g_cap_open;
            cap_on_flip();
            if (!was_open) counted++;
            if (!was_open && g_cap_open) started.push_back(counted);
        }
        return started;
    }
};

TEST_F(Capture, OneFlipIsCapturedIntoFileZero) {
    setting("100");
    EXPECT_EQ(flips(300), std::vector<int>({100}));
    EXPECT_TRUE(fs::exists(file(0)));
    EXPECT_EQ(files(), 1);
}

TEST_F(Capture, AnIntervalCapturesAtMostSixFlips) {
    setting("100,50");
    EXPECT_EQ(flips(700), std::vector<int>({100, 150, 200, 250, 300, 350}));
    for (int i = 0; i < 6; i++) EXPECT_TRUE(fs::exists(file(i))) << i;
    EXPECT_EQ(files(), 6);
}

TEST_F(Capture, UnsetOrZeroNeverCaptures) {
    for (const char* v : {static_cast<const char*>(nullptr), "0", "0,5"}) {
        setting(v);
        EXPECT_TRUE(flips(20).empty());
    }
    EXPECT_EQ(files(), 0);
}

TEST_F(Capture, AFrameWithoutMethodsHoldsTheRegionsThenTheEndMarker) {
    setting("1");
    wr32(0x1FFC, 0xCAFEF00Du);
    testing::internal::CaptureStderr();
    flips(2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[CAPTURE] started at flip 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[CAPTURE] frame written\n"), std::string::npos) << log;
    std::string s = vavodo_test::read_all(file(0));
    ASSERT_EQ(s.size(), head_bytes() + 12);
    EXPECT_EQ(s.substr(0, 4), "TCP1");
    uint32_t v;
    memcpy(&v, &s[head_bytes() - 16 - 4], 4);  // two empty regions follow RAM
    EXPECT_EQ(v, 0xCAFEF00Du) << "the last RAM word";
    EXPECT_EQ(s.substr(head_bytes()), std::string(12, '\xFF'));
}

TEST_F(Capture, EveryExecutedMethodIsRecordedWhileTheFileIsOpen) {
    setting("1");
    cap_on_flip();
    ASSERT_TRUE(g_cap_open);
    nv2a_pb_exec_method(0, 0x0300, 1);
    const uint32_t constants[2] = {7, 8};
    nv2a_pb_exec_consts(constants, 2);  // its bulk path is bypassed
    const uint32_t pair[1] = {0x00020001};
    nv2a_pb_exec_block(pb_block_code(0, 0x1800, true), pair, 1, 0);
    nv2a_pb_exec_method(3, 0x0304, 0x01000100);
    cap_on_flip();
    std::string s = vavodo_test::read_all(file(0));
    ASSERT_EQ(s.size(), head_bytes() + 6 * 12);
    const uint32_t expected[5][3] = {{0, 0x0300, 1}, {0, 0x0B80, 7}, {0, 0x0B80, 8}, {0, 0x1800, 0x00020001},
                                     {3, 0x0304, 0x01000100}};
    for (int r = 0; r < 5; r++) {
        uint32_t got[3];
        memcpy(got, &s[head_bytes() + 12 * r], 12);
        EXPECT_EQ(got[0], expected[r][0]) << r;
        EXPECT_EQ(got[1], expected[r][1]) << r;
        EXPECT_EQ(got[2], expected[r][2]) << r;
    }
    EXPECT_EQ(s_3d.constants[0][1], 8u) << "still executed";
}

TEST_F(Capture, AFailedWriteDeletesTheFileAndIsReportedAsAFailure) {
    const struct {
        uint64_t limit;
        int methods;
        const char* what;
    } rows[] = {
        {100, 0, "inside the state"},
        {0, 0, "in the end marker"},  // limit set to the head below
        {0, 3, "in a method record"},  // limit: the head and two records
    };
    for (const auto& r : rows) {
        setting("1");
        g_cap_write_limit_for_tests = r.limit ? r.limit : head_bytes() + (r.methods ? 24 : 0);
        testing::internal::CaptureStderr();
        cap_on_flip();
        for (int i = 0; i < r.methods; i++) nv2a_pb_exec_method(0, 0x0300, i);
        EXPECT_FALSE(g_cap_open && r.methods) << r.what << ": closed at the failure";
        cap_on_flip();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(files(), 0) << r.what << ": nothing left behind, no temporary file either";
        EXPECT_EQ(log.find("[CAPTURE] frame written"), std::string::npos) << r.what;
        EXPECT_NE(log.find("[CAPTURE] writing " + file(0) + " failed; the file was deleted"), std::string::npos)
            << r.what << "\n" << log;
        g_cap_write_limit_for_tests = 0;
    }
}

bool refuse_rename(const char*, const char*) {
    return false;
}

TEST_F(Capture, AFileThatCannotBeMovedIntoPlaceIsDeleted) {
    setting("1");
    plat_set_rename_hook(refuse_rename);
    testing::internal::CaptureStderr();
    flips(2);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(files(), 0);
    EXPECT_NE(log.find("failed; the file was deleted"), std::string::npos) << log;
}

TEST_F(Capture, AFolderThatDoesNotExistSkipsTheCaptureSilently) {
    mk_setenv("VAVODO_CAPTURE", "1");
    mk_setenv("VAVODO_CAPTURE_FILE", (dir_.path() / "missing" / "cap").string().c_str());
    mk_env_reset_for_tests();
    cap_reset_for_tests();
    testing::internal::CaptureStderr();
    flips(3);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("[CAPTURE]"), std::string::npos);
    EXPECT_FALSE(g_cap_open);
}

}  // namespace
