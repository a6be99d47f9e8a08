// The attachment table's "already present" refusal with the object in the
// table's last entry, behind others: the whole table is searched, not just
// its first entry.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/anim/model_layout.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

namespace nd = anim::node;

class AttachmentDuplicates : public GuestCodeTest {};

TEST_F(AttachmentDuplicates, ThePresentObjectIsFoundInTheLastEntry) {
    // Both adds refuse a present object before they look at the model.
    const uint32_t adds[] = {0x00026140, 0x00027800};
    for (const uint32_t add : adds) {
        SCOPED_TRACE(testing::Message() << std::hex << add);
        const uint32_t node = heap(nd::kBytes);
        const uint32_t objects[3] = {0xA0, 0xB0, 0xC0};
        for (uint32_t i = 0; i < 3; i++) {
            wr32(nd::attachment(node, i), objects[i]);
            wr16(nd::attachment(node, i) + 4, static_cast<uint16_t>(i + 1));
        }
        wr32(node + nd::kAttachmentCount, 3);
        const uint32_t al =
            GuestCall(add).ecx(node).args({0xC0, 9}).pops(8).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(al, 0u) << "the last entry holds the object";
        EXPECT_EQ(rd32(node + nd::kAttachmentCount), 3u);
        EXPECT_EQ(rd32(nd::attachment(node, 3)), 0u) << "nothing written past the entries";
        EXPECT_EQ(rd16(nd::attachment(node, 2) + 4), 3u) << "the present entry keeps its id";
    }
}

}  // namespace
