// The frame clock: frames against audio samples, the reference retaken on a
// jump, the frame length nudged one bit time within 11985..12015.
#include <gtest/gtest.h>

#include "guest/usb/audio_clock.h"
#include "hcd_test_controller.h"
#include "runtime/env.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// The sample count the clock reads. It sits at namespace scope because the lambda handed over in
// SetUp captures nothing and so cannot reach a member of the fixture.
uint32_t g_samples = 0;

// Each row of kCases is loaded into the record, the HCCA frame number and the interval register,
// then the clock routine runs once and the same places are read back. No value is returned, so the
// stored words are the only evidence.
class HcdFrameClock : public HcdRecordTest {
protected:
    // Offsets in the controller record: X when the reference was taken (0 while there is none),
    // the last recorded Q, and the frame of the last accepted measurement.
    static constexpr uint32_t kReference = 0x4D0, kDrift = 0x4D4, kMeasured = 0x4D8;
    void SetUp() override {
        HcdRecordTest::SetUp();
        before_ = usb::sample_counter_for_tests([] { return g_samples; });
        // The guest's cli/sti pair must reach no untranslated-instruction
        // report: with the trap set, one would end the program here.
        mk_setenv("VAVODO_UNIMPL_TRAP", "1");
        mk_env_reset_for_tests();
    }
    void TearDown() override {
        mk_setenv("VAVODO_UNIMPL_TRAP", nullptr);
        mk_env_reset_for_tests();
        usb::sample_counter_for_tests(before_);
        HcdRecordTest::TearDown();
    }
    usb::SampleCounterSource before_ = nullptr;
};

struct ClockCase {
    const char* name;
    // frame_high goes to record +0x418 and frame16 to the HCCA. Their plain sum is the frame
    // number only while bit 15 is clear in both, as in these rows.
    uint32_t frame_high, frame16, measured, reference, drift, interval;
    int32_t d;  // X - R the samples are set for (ignored when R is 0)
    // An unchanged want_measured shows that the routine left early. A new one means the
    // measurement was accepted, even where the interval stays as it was.
    uint32_t want_reference, want_drift, want_measured, want_interval;
};

const uint32_t kUpper = 0x27780000;  // FSLargestDataPacket: kept as it is
const uint32_t kToggle = 0x80000000;
// It must not be 0, which stands for no reference taken yet.
const uint32_t kR = 40000;  // a reference taken earlier
// X for frame F and a drift D: the reference retaken at X.
constexpr uint32_t x_of(int32_t d) { return kR + static_cast<uint32_t>(d); }

// Q is D / 48 truncated toward zero, with 47 added first when D is negative: 96 gives 2, -95 gives
// -48 / 48 = -1, and 10 gives 0. At least 20 frames must have passed since the last measurement. A
// change of Q by 4 or more either way counts as a jump; a smaller one is recorded as drift and
// moves the interval only by the rules the rows show. In the wrap row 0x10005 - 0xFFF0 is 21
// frames, so it is measured.
const ClockCase kCases[] = {
    {"19 frames after the last measurement: nothing", 0, 1000, 981, kR, 0, kUpper | 11992, 96, kR, 0, 981,
     kUpper | 11992},
    {"first run: the reference only", 0, 1000, 0, 0, 7, kUpper | 11992, 0, 1000u * 48 - 123, 0, 1000, kUpper | 11992},
    {"frame number across the 16-bit wrap", 0x10000, 5, 0xFFF0, 0, 7, kUpper | 11992, 0, 0x10005u * 48 - 123, 0,
     0x10005, kUpper | 11992},
    {"D 96 from no drift: one bit time longer, toggle flipped", 0, 1000, 980, kR, 0, kUpper | 11992, 96, kR, 2, 1000,
     kToggle | kUpper | 11993},
    {"D -1: Q 0 after adding 47", 0, 1000, 980, kR, 1, kUpper | 11992, -1, kR, 0, 1000, kUpper | 11992},
    {"D -95: Q -1, one bit time shorter", 0, 1000, 980, kR, 0, kUpper | 11992, -95, kR, 0xFFFFFFFF, 1000,
     kToggle | kUpper | 11991},
    {"D -96: Q -1 (truncated toward zero)", 0, 1000, 980, kR, 0, kUpper | 11992, -96, kR, 0xFFFFFFFF, 1000,
     kToggle | kUpper | 11991},
    {"D 240: a jump, the reference retaken, interval untouched", 0, 1000, 980, kR, 0, kUpper | 11992, 240, x_of(240),
     0, 1000, kUpper | 11992},
    {"at 12015 with Q above 0: stays, the register written with its toggle flipped", 0, 1000, 980, kR, 0,
     kToggle | kUpper | 12015, 96, kR, 2, 1000, kUpper | 12015},
    {"at 11985 with Q below 0: stays", 0, 1000, 980, kR, 0, kUpper | 11985, -95, kR, 0xFFFFFFFF, 1000,
     kToggle | kUpper | 11985},
    {"at 12014 with Q above 0: the last bit time added", 0, 1000, 980, kR, 0, kUpper | 12014, 96, kR, 2, 1000,
     kToggle | kUpper | 12015},
    {"at 11986 with Q below 0: the last bit time taken", 0, 1000, 980, kR, 0, kUpper | 11986, -95, kR, 0xFFFFFFFF,
     1000, kToggle | kUpper | 11985},
    {"at 11987 with Q below 0: bit 0 ignored, taken", 0, 1000, 980, kR, 0, kUpper | 11987, -95, kR, 0xFFFFFFFF,
     1000, kToggle | kUpper | 11986},
    {"a change of 3: still a drift", 0, 1000, 980, kR, 0, kUpper | 11992, 144, kR, 3, 1000,
     kToggle | kUpper | 11993},
    {"a change of 4: a jump", 0, 1000, 980, kR, 0, kUpper | 11992, 192, x_of(192), 0, 1000, kUpper | 11992},
    {"a change of -3: still a drift, falling: not acted on", 0, 1000, 980, kR, 1, kUpper | 11992, -143, kR,
     0xFFFFFFFE, 1000, kUpper | 11992},
    {"a change of -4: a jump", 0, 1000, 980, kR, 1, kUpper | 11992, -191, x_of(-191), 0, 1000, kUpper | 11992},
    {"steady drift before 25001 frames: nothing", 0, 25980, 980, kR, 2, kUpper | 11992, 96, kR, 2, 980,
     kUpper | 11992},
    {"steady drift after 25001 frames: acted on again", 0, 25981, 980, kR, 2, kUpper | 11992, 96, kR, 2, 25981,
     kToggle | kUpper | 11993},
    {"steady zero drift: nothing", 0, 25981, 980, kR, 0, kUpper | 11992, 10, kR, 0, 980, kUpper | 11992},
    {"drift falling back with an old drift: recorded, not acted on", 0, 1000, 980, kR, 3, kUpper | 11992, 96, kR, 2,
     1000, kUpper | 11992},
    {"drift growing with an old drift: acted on", 0, 1000, 980, kR, 1, kUpper | 11992, 96, kR, 2, 1000,
     kToggle | kUpper | 11993},
};

TEST_F(HcdFrameClock, DriftRulesAndTheFrameIntervalNudge) {
    for (const ClockCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        wr32(record_ + 0x418, c.frame_high);
        wr16(hcca_ + 0x80, static_cast<uint16_t>(c.frame16));
        wr32(record_ + kMeasured, c.measured);
        wr32(record_ + kReference, c.reference);
        wr32(record_ + kDrift, c.drift);
        wr32(regs_ + 0x34, c.interval);
        const uint32_t frame = c.frame_high + c.frame16;
        // X = F x 48 - A: the samples that make X - R come out as D.
        g_samples = c.reference == 0 ? 123 : frame * 48 - (c.reference + static_cast<uint32_t>(c.d));
        GuestCall(0x0016EBE9).ecx(record_).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(record_ + kReference), c.want_reference);
        EXPECT_EQ(rd32(record_ + kDrift), c.want_drift);
        EXPECT_EQ(rd32(record_ + kMeasured), c.want_measured);
        // The whole word is compared, so a change to the packet size in the upper half or a toggle
        // that was not flipped fails here too.
        EXPECT_EQ(rd32(regs_ + 0x34), c.want_interval);
        TearDown();
    }
}

}  // namespace
