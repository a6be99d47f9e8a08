// The library's debug print: the message formatted into its 260-byte stack
// buffer and handed to the system library's debug-text output (a recording
// fake that reads the text back), the caller's arguments left in place.
#include <string>

#include "runtime/guest_strings.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

class DebugPrint : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        output_ = std::make_unique<FakeFn>(0x000FB78F, 4);
        output_->body([this](const FakeCall& c) {
            char text[600] = {};
            vavodo_guest_cstr(text, sizeof text, c.arg(0));
            texts_.push_back(text);
            buffers_.push_back(c.arg(0));
        });
    }
    void TearDown() override {
        output_.reset();
        GuestCodeTest::TearDown();
    }
    std::unique_ptr<FakeFn> output_;
    std::vector<std::string> texts_;
    std::vector<uint32_t> buffers_;
};

TEST_F(DebugPrint, FormatsTheValuesAndHandsTheTextOn) {
    const uint32_t format = heap(64), name = heap(16);
    ImagePlanter().cstr(format, "GPU error %s: method %x at %08X (%d)").cstr(name, "graphics");
    const uint32_t entry = g_esp - 4 * 6;  // below five arguments and the return address
    GuestCall(0x00120FE0).args({format, name, 0x1D70, 0x80001234, 0xFFFFFFFF}).pops(0).run();
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0], "GPU error graphics: method 1d70 at 80001234 (-1)");
    EXPECT_EQ(output_->calls[0].ra, 0x00120FE1u);
    // The buffer lies below the entry stack, clear of the caller's arguments.
    EXPECT_LE(buffers_[0] + 260, entry);
    EXPECT_EQ(rd32(entry + 4), format) << "the caller's arguments are its own to remove";
}

TEST_F(DebugPrint, ALongMessageIsCutToTheBuffer) {
    const uint32_t format = heap(16), long_text = heap(400);
    ImagePlanter().cstr(format, "<%s>").cstr(long_text, std::string(300, 'x'));
    GuestCall(0x00120FE0).args({format, long_text}).pops(0).run();
    ASSERT_EQ(texts_.size(), 1u);
    EXPECT_EQ(texts_[0], "<" + std::string(258, 'x'));
    EXPECT_EQ(rd8(buffers_[0] + 259), 0u) << "terminated inside its 260 bytes";
}

}  // namespace
}  // namespace vavodo_test
