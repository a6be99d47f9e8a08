// The sound class switches over every code with their jump tables planted
// permuted, the unsigned edges (96, 97, -1; 14, 15), and a table word that
// is no branch reaching the indirect path with the code in eax.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const std::map<uint32_t, uint32_t> kFirst = {{0x000C2EE3, 0}, {0x000C2EE6, 1}, {0x000C2EEC, 2}, {0x000C2EF2, 4},
                                             {0x000C2EF8, 3}, {0x000C2EFE, 8}, {0x000C2F04, 5}, {0x000C2F0A, 0xFFFFFFFF}};
const std::map<uint32_t, uint32_t> kSecond = {{0x000C2FAC, 3}, {0x000C2FB2, 2}, {0x000C2FB8, 1}, {0x000C2FBE, 6},
                                              {0x000C2FC4, 9}, {0x000C2FCA, 8}, {0x000C2FD0, 0}, {0x000C2FD3, 5},
                                              {0x000C2FD9, 4}, {0x000C2FDF, 7}};

class SoundClassSwitches : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The first table's branches in reverse order, each code's index
        // byte (code * 5) % 8; the second's branches at (code * 3) % 10.
        for (const auto& b : kFirst) first_.insert(first_.begin(), b.first);
        ImagePlanter p;
        for (uint32_t i = 0; i < first_.size(); i++) p.u32(0x000C2F10 + 4 * i, first_[i]);
        for (const auto& b : kSecond) second_.push_back(b.first);
        for (uint32_t code = 0; code <= 96; code++) p.u8(0x000C2F30 + code, static_cast<uint8_t>((code * 5) % 8));
        for (uint32_t code = 0; code <= 14; code++) p.u32(0x000C2FE8 + 4 * code, second_[(code * 3) % 10]);
    }
    static uint32_t run(uint32_t routine, uint32_t code) {
        return GuestCall(routine).eax(code).pops(0).result(Result::Eax).run().eax;
    }
    std::vector<uint32_t> first_, second_;
};

TEST_F(SoundClassSwitches, EveryCodeThroughThePermutedTables) {
    for (uint32_t code = 0; code <= 96; code++)
        EXPECT_EQ(run(0x000C2ED0, code), kFirst.at(first_[(code * 5) % 8])) << code;
    for (uint32_t code = 0; code <= 14; code++)
        EXPECT_EQ(run(0x000C2FA0, code), kSecond.at(second_[(code * 3) % 10])) << code;
}

TEST_F(SoundClassSwitches, UnsignedEdges) {
    ImagePlanter().u8(0x000C2F30 + 96, 0);  // the last index byte: the first branch
    EXPECT_EQ(run(0x000C2ED0, 96), kFirst.at(first_[0]));
    for (uint32_t code : {97u, 0xFFFFFFFFu, 0x80000000u}) EXPECT_EQ(run(0x000C2ED0, code), 0xFFFFFFFFu) << code;
    ImagePlanter().u32(0x000C2FE8 + 4 * 14, 0x000C2FD0);  // the last entry: class 0
    EXPECT_EQ(run(0x000C2FA0, 14), 0u);
    for (uint32_t code : {15u, 0xFFFFFFFFu}) EXPECT_EQ(run(0x000C2FA0, code), 7u) << code;
}

TEST_F(SoundClassSwitches, AnUnknownTableWordGoesThroughTheIndirectPath) {
    FakeFn elsewhere(0, 0);
    elsewhere.returns_eax(0x4711);
    const uint32_t word = heap(4);
    FakeVtable(word).slot(0, elsewhere);  // a code address that reaches the fake
    const uint32_t target = rd32(word);
    ImagePlanter().u32(0x000C2F10 + 4 * 7, target).u8(0x000C2F30 + 9, 7);
    EXPECT_EQ(run(0x000C2ED0, 9), 0x4711u);
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].eax, 9u);
    ImagePlanter().u32(0x000C2FE8 + 4 * 3, target);
    EXPECT_EQ(run(0x000C2FA0, 3), 0x4711u);
    ASSERT_EQ(elsewhere.calls.size(), 2u);
    EXPECT_EQ(elsewhere.calls[1].eax, 3u);
}

}  // namespace
