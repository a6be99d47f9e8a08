// The level start's small pieces: the fresh checkpoint record, the script
// film request (exact fit and a cut name), the loading draw callback, and the
// loading finish step's settle wait by port state and planted settle time.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <cmath>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The name buffer runs from 0x435F90 for 32 bytes and ends exactly at kAfterRequest, so a byte
// planted there shows an overrun. kNotify is the word after that, where the object is stored.
const uint32_t kRequest = 0x435F90, kNotify = 0x435FB4, kAfterRequest = 0x435FB0;
// kPort holds a port number, or 0xFFFFFFFF for none. The other two are floats: the length of a
// frame and the time to wait.
const uint32_t kPort = 0x1CB8B4, kFrameSeconds = 0x4B8BC0, kSettle = 0x170448;

// The fakes' bodies log through this pointer, which SetUp aims at the running test's log.
std::vector<std::string>* g_log;

class LevelLoading : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        g_log = &log_;
    }
    // A fake that logs its name, and its argument when it takes one.
    FakeFn& fake(const std::string& name, uint32_t address, bool arg = false) {
        // One argument is recorded for each fake, but it goes into the log line only when arg is
        // set. A second fake of the same name would be built while the first is still alive, so
        // the tests empty the map before making a new set.
        auto f = std::make_unique<FakeFn>(address, 0);
        f->args(1).body([name, arg](const FakeCall& c) {
            g_log->push_back(arg ? name + " " + std::to_string(c.arg(0)) : name);
        });
        // Moving the pointer into the map leaves the object where it is, so this reference holds
        // until the entry is replaced or the map is cleared.
        FakeFn& r = *f;
        fakes_[name] = std::move(f);
        return r;
    }
    std::vector<std::string> log_;
    std::map<std::string, std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(LevelLoading, FreshCheckpointRecord) {
    // 52 bytes make 13 words: the 12 of the record and one guard word behind it.
    const uint32_t record = heap(52);
    for (uint32_t i = 0; i < 13; i++) wr32(record + 4 * i, 0xA5A5A5A5);
    EXPECT_EQ(GuestCall(0x0007C280).ecx(record).pops(0).result(Result::Eax).run().eax, record);
    // Words 1 and 2 start as all ones and the other ten as 0. Since every word held 0xA5A5A5A5
    // before, the zeros must have been written too.
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(rd32(record + 4 * i), i == 1 || i == 2 ? 0xFFFFFFFFu : 0u) << i;
    EXPECT_EQ(rd32(record + 48), 0xA5A5A5A5u);  // one word past the record stays
}

TEST_F(LevelLoading, ScriptFilmRequestKeepsTheNameAndObject) {
    // The 32-byte buffer has room for 31 characters and the terminator. A name of 31 is kept
    // whole, one of 32 loses its last character, and one of 80 is cut at the same place.
    struct Case {
        std::string name, kept;
    } cases[] = {{"", ""},
                 {"intro", "intro"},
                 {std::string(31, 'a'), std::string(31, 'a')},
                 {std::string(32, 'b'), std::string(31, 'b')},
                 {std::string(80, 'c'), std::string(31, 'c')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.size());
        const uint32_t name = heap(96);
        ImagePlanter().cstr(name, c.name.c_str());
        wr8(kAfterRequest, 0x5A);
        // A row may write to stderr; the text is swallowed here and not checked.
        testing::internal::CaptureStderr();
        // The second argument must come back in eax and also be stored at kNotify.
        EXPECT_EQ(GuestCall(0x0007C1A0).args({name, 0xC0FFEE}).pops(0).result(Result::Eax).run().eax, 0xC0FFEEu);
        testing::internal::GetCapturedStderr();
        std::string kept;
        // The bound ends the read if no terminator was written. The result would then have 32
        // characters and fail against the 31 expected.
        for (uint32_t i = 0; rd8(kRequest + i) != 0 && i < 32; i++) kept += static_cast<char>(rd8(kRequest + i));
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(rd32(kNotify), 0xC0FFEEu);
        EXPECT_EQ(rd8(kAfterRequest), 0x5Au);
    }
}

// Only the call itself is checked: one run of the callback makes one call of the draw routine.
TEST_F(LevelLoading, DrawCallbackRunsTheLoadingScreenDraw) {
    FakeFn& draw = fake("draw", 0xD0100);
    GuestCall(0x0007C270).pops(0).result(Result::None).run();
    EXPECT_EQ(draw.calls.size(), 1u);
}

TEST_F(LevelLoading, FinishStepWaitsForTheSettleTime) {
    // The elapsed time grows by 0.125 a pass: 0.125, 0.25, 0.375. Only the third is past 0.3125,
    // so the waiting rows expect three passes.
    ImagePlanter().f32(kSettle, 0.3125f).f32(kFrameSeconds, 0.125f);
    // A port whose "keep" answer is non-zero is accepted again under its own number. Without a
    // port, or when "keep" answers 0, each pass claims with argument 1. The rows that do not wait
    // have an empty query, which equals no logged line and so counts 0.
    struct Case {
        const char* name;
        uint8_t drawing, loaded;
        uint32_t port, kept;
        size_t passes;
        const char* query;
    } cases[] = {
        {"still drawing", 1, 1, 2, 3, 0, ""},
        {"load not finished", 0, 0, 2, 3, 0, ""},
        {"no port", 0, 1, 0xFFFFFFFF, 3, 3, "claim 1"},
        {"port kept", 0, 1, 2, 3, 3, "accept 2"},
        {"port dropped", 0, 1, 2, 0, 3, "claim 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        fakes_.clear();
        // Junk in the upper three bytes makes sure that this answer and the next are read as
        // bytes.
        fake("flag", 0xE7400).returns_eax(0xFFFFFF00u | c.drawing);
        fake("loaded", 0xCFFB0).returns_eax(0xFFFFFF00u | c.loaded);
        fake("stop", 0xE73B0);
        fake("step", 0xE3540);
        fake("pads", 0xE8B20);
        fake("claim", 0xE8740, true);
        fake("keep", 0xE8470, true).returns_eax(c.kept);
        fake("accept", 0xE8AA0, true);
        fake("end", 0xE7940);
        fake("callback", 0xE73F0, true);
        fake("clear", 0xCFFA0);
        wr32(kPort, c.port);
        GuestCall(0x0007C1D0).pops(0).result(Result::None).run();
        size_t queries = 0, steps = 0;
        for (const std::string& l : log_) {
            queries += l == c.query;
            steps += l == "step";
        }
        EXPECT_EQ(queries, c.passes);
        // Waiting runs one step more than there are passes; without a wait there is no step at
        // all.
        EXPECT_EQ(steps, c.passes + (c.passes ? 1 : 0));
        EXPECT_EQ(fakes_.at("stop")->calls.size(), c.passes ? 1u : 0u);
        // The load is asked about only once drawing has ended, so the first row expects no such
        // question.
        EXPECT_EQ(fakes_.at("loaded")->calls.size(), c.drawing ? 0u : 1u);
        // Entries 0 and 1 are the two questions, so the stop must come before any step of the
        // wait.
        if (c.passes) { EXPECT_EQ(log_[2], "stop"); }
        // The end is always the same three calls.
        ASSERT_GE(log_.size(), 3u);
        // The size check above guards this slice, because taking three entries off the end of a
        // shorter log would be out of range.
        const std::vector<std::string> tail(log_.end() - 3, log_.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"end", "callback 0", "clear"}));
    }
}

TEST_F(LevelLoading, SettleWaitEndsOnceTheTimeIsPast) {
    // The time is tested before each pass and the wait goes on while it is not past the limit.
    // With 0.25 the sum 0.25 is not past, so a third pass runs; the next smaller float ends the
    // wait after two. Zero still gives one pass, and a negative time gives none.
    struct Case {
        float settle;
        size_t passes;
    } cases[] = {{0.25f, 3}, {std::nextafter(0.25f, 0.0f), 2}, {0.0f, 1}, {-1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settle);
        log_.clear();
        fakes_.clear();
        ImagePlanter().f32(kSettle, c.settle).f32(kFrameSeconds, 0.125f);
        fake("flag", 0xE7400).returns_eax(0);
        fake("loaded", 0xCFFB0).returns_eax(1);
        // No port is set in this test, so "claim" is the query of each pass and counting its calls
        // counts the passes. The port's "keep" and "accept" routines need no fakes here.
        const std::pair<const char*, uint32_t> others[] = {{"stop", 0xE73B0},  {"step", 0xE3540},
                                                           {"pads", 0xE8B20},  {"claim", 0xE8740},
                                                           {"end", 0xE7940},   {"callback", 0xE73F0},
                                                           {"clear", 0xCFFA0}};
        for (const auto& f : others) fake(f.first, f.second);
        wr32(kPort, 0xFFFFFFFF);
        GuestCall(0x0007C1D0).pops(0).result(Result::None).run();
        EXPECT_EQ(fakes_.at("claim")->calls.size(), c.passes);
    }
}

}  // namespace
