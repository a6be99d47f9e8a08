// "xb" texture files loaded by name through the game core's resource slots,
// the real system library and the kernel's file services on a temporary
// game folder: a file found and registered, a missing one, an exhausted
// pool, short files and texel data outside the file; then a texture record
// made over the same path.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/xapi/xapi_disk_fixture.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPrint = 0x000E3CA0, kPool = 0x000E6BD0, kProtect = 0x000F8A33;
constexpr uint32_t kMsgReadFailed = 0x0017C058, kMsgNoMemory = 0x0017C06C, kMsgNotOpened = 0x0017C088;
constexpr uint32_t kPrefix = 0x00300400, kName = 0x00300000;

uint32_t slot_free(uint32_t s) { return 0x6B1D1C + 12 * s + 8; }

std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; i++) s += static_cast<char>(v >> (8 * i));
    return s;
}

// An "xb" file of `size` bytes whose texel data sits at `offset`, `count` bytes.
std::string xb_file(uint32_t size, uint32_t offset, uint32_t count) {
    std::string f(size, '\x33');
    std::string head = std::string("xb") + '\x05' + '\x00' + le32(8) + le32(4) + le32(13);
    head.resize(44, '\0');
    head += le32(0x00040002) + le32(offset) + le32(0) + le32(0) + le32(0) + le32(count);
    for (size_t i = 0; i < head.size() && i < f.size(); i++) f[i] = head[i];
    return f;
}

class XbFilesOnDisk : public XapiDiskTest {
protected:
    void SetUp() override {
        XapiDiskTest::SetUp();
        ImagePlanter().cstr(0x17C6B0, "%s\\%s").cstr(kPrefix, "D:").u32(0x1CB8B0, kPrefix);
        ImagePlanter().cstr(0x17C6B8, "start\n").cstr(0x171088, "ready\n").cstr(0x0017C0A8, ".qxt");
        print_ = std::make_unique<FakeFn>(kPrint, 0);
        print_->args(2);
        pool_ = std::make_unique<FakeFn>(kPool, 0);
        pool_->args(2).body([this](const FakeCall& c) { g_eax = block_ = no_memory_ ? 0 : heap(c.arg(0) + 16, 128); });
        protect_ = std::make_unique<FakeFn>(kProtect, 12);
        GuestCall(0x000E7230).pops(0).result(Result::None).run();  // both slots free
        print_->calls.clear();
    }
    uint32_t load(const std::string& name) {
        ImagePlanter().cstr(kName, name);
        return GuestCall(0x000E2480).args({kName, 0}).pops(0).result(Result::Eax).run().eax;
    }
    void expect_message(uint32_t message) {
        ASSERT_EQ(print_->calls.size(), 1u);
        EXPECT_EQ(print_->calls[0].args, (std::vector<uint32_t>{message, kName}));
    }
    void expect_slots_free() {
        EXPECT_EQ(rd8(slot_free(1)), 1) << "the slot is closed again";
        EXPECT_EQ(rd8(slot_free(2)), 1);
    }

    std::unique_ptr<FakeFn> print_, pool_, protect_;
    uint32_t block_ = 0;
    bool no_memory_ = false;
};

TEST_F(XbFilesOnDisk, FoundLoadedAndRegistered) {
    write_all(game / "stone.qxt", xb_file(0x90, 0x50, 0x40));
    const uint32_t file = load("stone");
    ASSERT_NE(file, 0u);
    EXPECT_EQ(file, block_);
    EXPECT_EQ(pool_->calls[0].args, (std::vector<uint32_t>{0x90, 128}));
    EXPECT_EQ(rd8(file), 'x');
    EXPECT_EQ(rd8(file + 0x8F), 0x33) << "the whole file read";
    EXPECT_EQ(rd32(file + 44), 0x00040003u) << "registered";
    EXPECT_EQ(rd32(file + 48), (file + 0x50) & 0x0FFFFFFF) << "the texel data's address";
    ASSERT_EQ(protect_->calls.size(), 1u);
    EXPECT_EQ(protect_->calls[0].args, (std::vector<uint32_t>{file + 0x50, 0x40, 0x402}));
    EXPECT_TRUE(print_->calls.empty());
    expect_slots_free();
}

TEST_F(XbFilesOnDisk, MissingFile) {
    EXPECT_EQ(load("absent"), 0u);
    expect_message(kMsgNotOpened);
    EXPECT_TRUE(pool_->calls.empty());
    expect_slots_free();
}

TEST_F(XbFilesOnDisk, PoolExhausted) {
    write_all(game / "stone.qxt", xb_file(0x90, 0x50, 0x40));
    no_memory_ = true;
    EXPECT_EQ(load("stone"), 0u);
    expect_message(kMsgNoMemory);
    EXPECT_TRUE(protect_->calls.empty());
    expect_slots_free();
}

// An empty file reads nothing; a file shorter than its header, or whose
// texel data runs past its end, is refused after the read.
TEST_F(XbFilesOnDisk, ShortReadsAndDataOutsideTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
        bool logged;
    } cases[] = {
        {"empty", "", false},
        {"40 bytes", xb_file(40, 0, 0), true},
        {"67 bytes", xb_file(67, 0, 0), true},
        {"data past the end", xb_file(0x90, 0x50, 0x41), true},
        {"offset wraps", xb_file(0x90, 0xFFFFFFF0, 0x20), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vavodo_log_once_reset_for_tests();
        print_->calls.clear();
        write_all(game / "short.qxt", c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load("short"), 0u);
        const std::string log = testing::internal::GetCapturedStderr();
        expect_message(kMsgReadFailed);
        EXPECT_TRUE(protect_->calls.empty());
        EXPECT_EQ(log.find("[XB] texture file short: texel data outside the file") != std::string::npos, c.logged)
            << log;
        expect_slots_free();
    }
    // The 68-byte file with its data at the very end loads.
    write_all(game / "short.qxt", xb_file(68, 68, 0));
    print_->calls.clear();
    EXPECT_NE(load("short"), 0u);
    EXPECT_TRUE(print_->calls.empty());
}

// A texture record over a file loaded by name: the word and the file kept.
TEST_F(XbFilesOnDisk, TextureRecordFromAFile) {
    write_all(game / "stone.qxt", xb_file(0x90, 0x50, 0x40));
    FakeFn top(0x000E6CE0, 0), ctor(0x00097A70, 0);
    uint32_t record = 0;
    top.args(1).body([&](const FakeCall& c) { g_eax = record = heap(c.arg(0)); });
    ctor.body([](const FakeCall& c) {
        for (uint32_t k = 0; k < 12; k += 4) wr32(c.ecx + k, 0);
        g_eax = c.ecx;
    });
    ImagePlanter().cstr(kName, "stone");
    const uint32_t r = GuestCall(0x000E2DD0).args({kName, 0x0000BEEF, 1}).pops(12).result(Result::Eax).run().eax;
    ASSERT_NE(r, 0u);
    EXPECT_EQ(r, record);
    EXPECT_EQ(rd32(r), 0x001709C4u);
    EXPECT_EQ(rd32(r + 8), 0x0000BEEFu);
    EXPECT_EQ(rd32(r + 16), block_);
    EXPECT_EQ(rd8(rd32(r + 16)), 'x');
}

}  // namespace
