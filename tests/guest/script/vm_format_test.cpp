// Opcode lengths from the image's size table and the instruction index of
// a code position.
#include "script_bench.h"

using namespace vavodo_test;

namespace {

class ScriptVmFormat : public ScriptBench {
protected:
    static const uint32_t kSizes = 0x001B11F8;
    void SetUp() override {
        ScriptBench::SetUp();
        // Permuted lengths: opcode 5 is 4 bytes, 9 is 2, 63 is 1, the rest 1;
        // the high bits of an entry count in the whole word.
        for (uint32_t op = 0; op < 64; op++) wr32(kSizes + 4 * op, 1);
        wr32(kSizes + 4 * 5, 4);
        wr32(kSizes + 4 * 9, 2);
    }
};

TEST_F(ScriptVmFormat, SizeEntryOfAnOpcode) {
    wr32(kSizes + 4 * 7, 0x00000102);
    for (uint32_t op : {5u, 9u, 63u, 7u}) {
        EXPECT_EQ(GuestCall(0x000B4FB0).args({op}).pops(0).result(Result::Eax).run().eax, rd32(kSizes + 4 * op)) << op;
    }
}

TEST_F(ScriptVmFormat, InstructionIndexOfAPosition) {
    // 5 (4 bytes, its operand bits in the first byte's top two bits), 9 (2), 0 (1), 0x45 = 5 | 0x40 (4).
    const uint32_t code = heap(16, 4);
    const uint8_t bytes[] = {0xC5, 1, 2, 3, 0x49, 0, 0x00, 0x45, 0, 0, 0};
    for (uint32_t i = 0; i < sizeof bytes; i++) wr8(code + i, bytes[i]);
    struct Case {
        uint32_t position;
        int32_t index;
    } cases[] = {{0, -1}, {1, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 2}, {8, 3}, {11, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(GuestCall(0x000B5060).args({code, code + c.position}).pops(0).result(Result::Eax).run().eax,
                  static_cast<uint32_t>(c.index))
            << c.position;
    }
    // A length of 0 in the table ends the walk instead of looping.
    wr32(kSizes + 4 * 0, 0);
    EXPECT_EQ(GuestCall(0x000B5060).args({code, code + 11}).pops(0).result(Result::Eax).run().eax, 1u);  // two counted before it
}

}  // namespace
