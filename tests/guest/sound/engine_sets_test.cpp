// The engine's reset, the sound-set switch and the interface's entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_bench.h"
#include "guest/sound/engine_layout.h"
#include "runtime/log_once.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

const uint32_t kName = 0x00300000, kWaveData = 0x00310000, kDefinition = 0x00320000;

class EngineSets : public EngineBench {
protected:
    void SetUp() override {
        EngineBench::SetUp();
        ImagePlanter()
            .cstr(0x0017D694, "d:\\s\\%s.wav")
            .cstr(0x0017D684, "d:\\s\\%s.def")
            .cstr(0x0017D630, "cannot load %s");
        plant_name("forest");
        wr32(kDefinition + 4, 3);
    }
    static void plant_name(const std::string& name) {
        for (size_t i = 0; i <= name.size(); i++) wr8(kName + static_cast<uint32_t>(i), i < name.size() ? name[i] : 0);
    }
    static std::string current() {
        std::string s;
        for (uint32_t a = kEngine + engine::kSampleSetName; rd8(a) != 0 && s.size() < 300; a++) s += static_cast<char>(rd8(a));
        return s;
    }
    static uint32_t switch_set() {
        return GuestCall(0x000EF280).ecx(kEngine).args({kName}).pops(4).result(Result::Al).run().eax & 0xFF;
    }
    // The set's loaders, answering as told.
    struct Loaders {
        FakeFn unload{0x000EE2D0, 0}, wave{0x000EAB40, 12}, definition{0x000EAA90, 0}, attach{0x0012B4EA, 12},
            debug{0x000E3CA0, 0}, leave{0x000E78D0, 0};
        bool wave_ok = true, definition_ok = true;
        uint32_t definition_bytes = 0;  // 0: the size word left as the wave load set it
        Loaders() {
            wave.body([this](const FakeCall& c) {
                EXPECT_EQ(c.ecx, kEngine);
                if (wave_ok) {
                    wr32(c.arg(1), kWaveData);
                    wr32(c.arg(2), 0x8000);
                }
                g_eax = wave_ok ? 1 : 0;
            });
            definition.body([this](const FakeCall& c) {
                if (definition_ok) wr32(c.arg(1), kDefinition);
                if (definition_ok && definition_bytes != 0) wr32(c.arg(2), definition_bytes);
                g_eax = definition_ok ? 1 : 0;
            });
            unload.returns_eax(1);
            attach.returns_eax(0);
            definition.args(3);
            debug.args(2);
            leave.args(1);
        }
        static std::string text(uint32_t a) {
            std::string s;
            for (; rd8(a) != 0 && s.size() < 300; a++) s += static_cast<char>(rd8(a));
            return s;
        }
    };
};

// The first switch at start-up: no unload and no detach; the set loaded and
// every channel attached; the same name again changes nothing.
TEST_F(EngineSets, TheFirstSwitchAndTheSameNameAgain) {
    Loaders l;
    wr32(kEngine + engine::kIdListCount, 0x77);
    EXPECT_EQ(switch_set(), 1u);
    EXPECT_EQ(l.unload.calls.size(), 0u);
    ASSERT_EQ(l.wave.calls.size(), 1u);
    EXPECT_EQ(Loaders::text(l.wave.calls[0].arg(0)), "d:\\s\\forest.wav");
    EXPECT_EQ(l.wave.calls[0].arg(1), kEngine + engine::kWorkBlock);
    ASSERT_EQ(l.definition.calls.size(), 1u);
    EXPECT_EQ(Loaders::text(l.definition.calls[0].arg(0)), "d:\\s\\forest.def");
    EXPECT_EQ(l.definition.calls[0].ecx, kEngine);
    ASSERT_EQ(l.attach.calls.size(), 48u);
    for (uint32_t n = 0; n < 48; n++) EXPECT_EQ(l.attach.calls[n].args, (std::vector<uint32_t>{buffer(n), kWaveData, 0x8000}));
    EXPECT_EQ(rd32(kEngine + engine::kIdListCount), 3u);
    EXPECT_EQ(rd32(kEngine + engine::kIdListFirst), kDefinition + 8);
    EXPECT_EQ(current(), "d:\\s\\forest.wav");
    EXPECT_EQ(switch_set(), 0u);
    EXPECT_EQ(l.wave.calls.size(), 1u);
    // Another set: the current one unloaded and the channels detached first.
    plant_name("cave");
    EXPECT_EQ(switch_set(), 1u);
    EXPECT_EQ(l.unload.calls.size(), 1u);
    ASSERT_EQ(l.attach.calls.size(), 48u * 3);
    EXPECT_EQ(l.attach.calls[48].args, (std::vector<uint32_t>{buffer(0), 0, 0}));
    EXPECT_LT(l.attach.calls[95].seq, l.wave.calls[1].seq);
    EXPECT_EQ(current(), "d:\\s\\cave.wav");
}

// A failed load: the debug text and the leave-game routine with the failing
// path; the previous path kept, so a retry runs the whole switch again.
TEST_F(EngineSets, FailedLoadsLeaveTheGame) {
    for (bool wave_fails : {true, false}) {
        SCOPED_TRACE(wave_fails ? "wave" : "definition");
        Loaders l;
        l.wave_ok = !wave_fails;
        l.definition_ok = false;
        EXPECT_EQ(switch_set(), 0u);
        const std::string failing = wave_fails ? "d:\\s\\forest.wav" : "d:\\s\\forest.def";
        ASSERT_EQ(l.debug.calls.size(), 1u);
        EXPECT_EQ(Loaders::text(l.debug.calls[0].arg(0)), "cannot load %s");
        EXPECT_EQ(Loaders::text(l.debug.calls[0].arg(1)), failing);
        ASSERT_EQ(l.leave.calls.size(), 1u);
        EXPECT_EQ(Loaders::text(l.leave.calls[0].arg(0)), failing);
        EXPECT_EQ(l.definition.calls.size(), wave_fails ? 0u : 1u);
        EXPECT_EQ(l.attach.calls.size(), wave_fails ? 0u : 48u) << "a loaded wave stays attached";
        EXPECT_EQ(current(), "");
        EXPECT_EQ(rd32(kEngine + engine::kIdListCount), 0u);
    }
}

// Faults: channels without a buffer are skipped; an id count beyond the
// block is held to it.
TEST_F(EngineSets, NullBuffersAndOversizedIdCounts) {
    wr32(channel_record(5) + channel::kBuffer, 0);
    wr32(kDefinition + 4, 0x10000);
    Loaders l;
    testing::internal::CaptureStderr();
    EXPECT_EQ(switch_set(), 1u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[SOUND] sound set forest: 65536 ids, its file of 32768 bytes holds 511\n"),
              std::string::npos);
    EXPECT_EQ(l.attach.calls.size(), 47u);
    EXPECT_EQ(rd32(kEngine + engine::kIdListCount), 511u);
    wr32(kDefinition + 4, 511);
    plant_name("x");
    switch_set();
    EXPECT_EQ(rd32(kEngine + engine::kIdListCount), 511u);
    EXPECT_EQ(l.attach.calls.size(), 47u * 3);
    // A name whose path would not fit is cut to the 256-byte buffer.
    plant_name(std::string(400, 'n'));
    switch_set();
    EXPECT_EQ(current().size(), 255u);
}

// The ids are taken only from the definition file's own bytes: a count the
// file's size does not hold is cut to the entries it has (the block past it
// still holds the previous set's list), a file shorter than its header has
// none.
TEST_F(EngineSets, IdCountsHeldToTheFile) {
    struct Case {
        uint32_t bytes, count, kept;
        bool logged;
    };
    const Case cases[] = {
        {8 + 8 * 5, 5, 5, false},   // the last count the file holds
        {8 + 8 * 5, 6, 5, true},    // one more: cut
        {8 + 8 * 5 + 7, 6, 5, true},  // a part entry is no entry
        {8, 0, 0, false},
        {8, 1, 0, true},
        {7, 3, 0, true},            // no header: no ids
        {4096, 511, 511, false},
        {4096, 512, 511, true},
    };
    uint32_t serial = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.bytes) + " " + std::to_string(k.count));
        Loaders l;
        l.definition_bytes = k.bytes;
        wr32(kDefinition + 4, k.count);
        plant_name("set" + std::to_string(serial++));
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        EXPECT_EQ(switch_set(), 1u);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rd32(kEngine + engine::kIdListCount), k.kept);
        EXPECT_EQ(rd32(kEngine + engine::kIdListFirst), kDefinition + 8);
        EXPECT_EQ(err.find("[SOUND] sound set set") != std::string::npos, k.logged) << err;
    }
}

TEST_F(EngineSets, TheResetAndTheEntries) {
    for (uint32_t n = 0; n < 48; n++) {
        wr32(kChannelSounds + kChannelSoundBytes * n + channel_sound::kHandle, 0x100 + n);
        wr32(channel_record(n) + channel::kSound, n);
    }
    FakeFn silence(0x000EB080, 0), sub_reset(0x000ED8F0, 0);
    silence.args(1);
    GuestCall(0x000EEC00).pops(0).result(Result::None).run();
    for (uint32_t n = 0; n < 48; n++) {
        EXPECT_EQ(rd32(kChannelSounds + kChannelSoundBytes * n + channel_sound::kHandle), 0u);
        EXPECT_EQ(rd32(channel_record(n) + channel::kSound), 0xFFFFFFFFu);
    }
    ASSERT_EQ(silence.calls.size(), 48u);
    EXPECT_EQ(silence.calls[0].ecx, kEngine);
    EXPECT_EQ(silence.calls[0].arg(0), buffer(0));
    ASSERT_EQ(sub_reset.calls.size(), 1u);
    EXPECT_EQ(sub_reset.calls[0].ecx, 0x006B6DF0u);
    // The frame entry on the engine.
    FakeFn frame(0x000EEC60, 0);
    frame.returns_eax(0x101);
    EXPECT_EQ(GuestCall(0x000EF440).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(frame.calls[0].ecx, kEngine);
    // The switch entries: the switch's eax, or its al AND the bank loading's.
    struct Row {
        uint32_t switched, loaded, combined;
    };
    for (const Row& r : {Row{1, 1, 1}, Row{1, 0, 0}, Row{0, 1, 0}, Row{0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(r.switched) + std::to_string(r.loaded));
        FakeFn sw(0x000EF280, 4), bank(0x000EAC20, 4);
        sw.returns_eax(0xABCD00 | r.switched);
        bank.returns_eax(0x123400 | r.loaded);
        EXPECT_EQ(GuestCall(0x000EF460).args({kName}).pops(4).result(Result::Eax).run().eax, 0x123400 | r.combined);
        EXPECT_EQ(sw.calls[0].ecx, kEngine);
        EXPECT_EQ(bank.calls[0].ecx, kEngine);
        EXPECT_EQ(bank.calls[0].arg(0), kName);
        EXPECT_EQ(GuestCall(0x000EF450).args({kName}).pops(4).result(Result::Eax).run().eax, 0xABCD00 | r.switched);
    }
}

}  // namespace
