// The film state kept beside the sound engine: work blocks, the playing byte
// in both senses, the draw factor and the selection word.
#include <gtest/gtest.h>

#include "guest/sound/interface_globals.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

class SoundFilmState : public GuestCodeTest {};

TEST_F(SoundFilmState, WorkBlocksAndTheSelectionWord) {
    FakeFn reserve(0x000E6D30, 0);
    uint32_t next = 0x02400000;
    reserve.args(2).body([&next](const FakeCall& c) {
        g_eax = next;
        next += c.arg(0);
    });
    wr32(film::kSelection, 3);
    EXPECT_EQ(GuestCall(0x000E9510).pops(0).result(Result::Eax).run().eax, 0x02700000u);
    ASSERT_EQ(reserve.calls.size(), 2u);
    EXPECT_EQ(reserve.calls[0].args, (std::vector<uint32_t>{0x300000, 128}));
    EXPECT_EQ(reserve.calls[1].args, (std::vector<uint32_t>{0x80000, 128}));
    EXPECT_EQ(rd32(film::kLargeBlock), 0x02400000u);
    EXPECT_EQ(rd32(film::kLargeBlockSize), 0x300000u);
    EXPECT_EQ(rd32(film::kSecondBlock), 0x02700000u);
    EXPECT_EQ(rd32(film::kSelection), 0xFFFFFFFFu);
    // A worked sequence of selections.
    struct Step {
        uint32_t value, word;
    };
    for (const Step s : {Step{5, 5}, Step{7, 5}, Step{1, 5}, Step{0xFFFFFFFE, 5}, Step{0, 0}, Step{7, 0},
                         Step{0xFFFFFFFF, 0xFFFFFFFF}, Step{7, 7}}) {
        EXPECT_EQ(GuestCall(0x000E94F0).args({s.value}).pops(0).result(Result::Eax).run().eax, s.value);
        EXPECT_EQ(rd32(film::kSelection), s.word) << s.value;
    }
}

TEST_F(SoundFilmState, FailedReservationsLeaveZero) {
    FakeFn reserve(0x000E6D30, 0);
    reserve.args(2).returns_eax(0);
    wr32(film::kLargeBlock, 0x1234);
    wr32(film::kSecondBlock, 0x5678);
    EXPECT_EQ(GuestCall(0x000E9510).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(film::kLargeBlock), 0u);
    EXPECT_EQ(rd32(film::kSecondBlock), 0u);
    EXPECT_EQ(rd32(film::kSelection), 0xFFFFFFFFu);
}

TEST_F(SoundFilmState, PlayingInBothSensesAndTheDrawFactor) {
    for (uint8_t playing : {0, 1, 0x80}) {
        wr8(film::kPlaying, playing);
        const GuestCallResult r = GuestCall(0x000E94C0).ecx(0xABCDEF00).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, playing == 0 ? 1u : 0u);
        EXPECT_EQ(r.ecx, 0xABCDEF00u | playing);
        EXPECT_EQ(GuestCall(0x000E94D0).pops(0).result(Result::Al).run().eax & 0xFF, playing);
    }
    EXPECT_EQ(GuestCall(0x000E94E0).args({0x3F400000}).pops(0).result(Result::Eax).run().eax, 0x3F400000u);
    EXPECT_EQ(rdf(film::kDrawFactor), 0.75f);
}

}  // namespace
