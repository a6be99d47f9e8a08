// The cloth patch array: empty module for no cloth, six words cleared per
// record, and an empty module when the pool cannot serve the array.
#include "cloth_fixture.h"
#include "support/guest_call.h"

namespace cloth_test {
namespace VAVODO_TEST_FILE {

class ClothAllocation : public ClothTest {};

TEST_F(ClothAllocation, NoPatchesRecordsAnEmptyModule) {
    for (int32_t count : {0, -1}) {
        SCOPED_TRACE(count);
        wr32(cloth::kPatchArray, 0x12345678);
        wr32(cloth::kPatchCount, 7);
        GuestCall(0x1E890).args({static_cast<uint32_t>(count)}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(cloth::kPatchCount), 0u);
        EXPECT_EQ(rd32(cloth::kPatchArray), 0u);
        EXPECT_EQ(pool_->calls.size(), 0u);
    }
}

TEST_F(ClothAllocation, ClearsSixWordsOfEveryRecord) {
    // The pool hands back a block full of old bytes.
    pool_->body([this](const FakeCall& c) {
        const uint32_t block = heap(c.arg(0));
        for (uint32_t w = 0; w < c.arg(0); w += 4) wr32(block + w, 0xA5000000 + w);
        g_eax = block;
    });
    GuestCall(0x1E890).args({3}).pops(0).result(Result::None).run();
    ASSERT_EQ(pool_->calls.size(), 1u);
    EXPECT_EQ(pool_->calls[0].arg(0), 192u);
    EXPECT_EQ(rd32(cloth::kPatchCount), 3u);
    const uint32_t array = rd32(cloth::kPatchArray);
    ASSERT_NE(array, 0u);
    const std::set<uint32_t> cleared = {0x20, 0x24, 0x28, 0x30, 0x34, 0x38};
    for (uint32_t w = 0; w < 192; w += 4) {
        const uint32_t field = w % 64;
        EXPECT_EQ(rd32(array + w), cleared.count(field) ? 0u : 0xA5000000 + w) << "byte " << w;
    }
}

TEST_F(ClothAllocation, PoolFailureRecordsAnEmptyModule) {
    fail_allocation(1);
    testing::internal::CaptureStderr();
    GuestCall(0x1E890).args({5}).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(cloth::kPatchCount), 0u);
    EXPECT_EQ(rd32(cloth::kPatchArray), 0u);  // and nothing cleared at guest 0: page 0 traps
    EXPECT_NE(log.find("[CLOTH] no memory for 5 patches"), std::string::npos) << log;
}

}  // namespace
}  // namespace cloth_test
