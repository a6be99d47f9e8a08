// The library fixes over the landed bodies: the gamma ramp handed to the
// window, the stuck-voice stages of the voice status query on the test
// clock, and the texture-set log's caller slots.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/library_fixes.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "window/frame_copy.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

using LibraryFixes = HeroHookTest;

TEST_F(LibraryFixes, TheGammaRampReachesTheWindowBeforeTheBodyLoadsThePalette) {
    const uint32_t gpu = guest_ram(0x100), ramp = guest_ram(0x1000);
    const uint32_t nv = 0x00700000;  // the palette ports at nv + 0x6813C8 lie in guest RAM
    wr32(gpu, nv);
    for (uint32_t i = 0; i < 768; i++) wr8(ramp + i, static_cast<uint8_t>(i * 7 + 3));
    g_xbox_gamma_set = 0;
    set_switch("MK_DEBUG", "1");
    LogLines log;
    GuestCall(0x0011C522).ecx(gpu).args({ramp}).pops(4).run();
    EXPECT_EQ(g_xbox_gamma_set, 1);
    for (uint32_t i = 0; i < 768; i++) ASSERT_EQ(g_xbox_gamma[i], static_cast<uint8_t>(i * 7 + 3)) << i;
    // The game's body still loads its palette: the data port holds the last blue.
    EXPECT_EQ(rd8(nv + 0x6813C9), static_cast<uint8_t>(767 * 7 + 3));
    EXPECT_TRUE(log.has("[GAMMA] ramp R 3 195 131 252  G 131 ..  B 131\n")) << log.text();
    g_xbox_gamma_set = 0;
}

TEST_F(LibraryFixes, TheGammaLineOnlyUnderTheDebugSwitch) {
    const uint32_t gpu = guest_ram(0x100), ramp = guest_ram(0x1000);
    wr32(gpu, 0x00700000);
    LogLines log;
    GuestCall(0x0011C522).ecx(gpu).args({ramp}).pops(4).run();
    EXPECT_EQ(log.text().find("[GAMMA]"), std::string::npos);
    EXPECT_EQ(g_xbox_gamma_set, 1);
    g_xbox_gamma_set = 0;
}

class StuckVoices : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        voice_ = guest_ram(0x100);
        other_ = guest_ram(0x100);
        status_ = guest_ram(4);
        update_ = std::make_unique<FakeFn>(0x0012DB00, 0);
        stop_ = std::make_unique<FakeFn>(0x0012DA17, 0);
    }
    // A query of `voice` at test time `t` ms after the start; the status
    // word starts at 0xDEADBEEF.
    uint32_t query(uint32_t voice, uint64_t t, uint32_t status) {
        now() = 50000 + t;
        if (status) wr32(status, 0xDEADBEEF);
        return GuestCall(0x0012F10A).ecx(voice).args({status}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t voice_ = 0, other_ = 0, status_ = 0;
    std::unique_ptr<FakeFn> update_, stop_;
};

TEST_F(StuckVoices, AVoiceNotStoppingIsTheBodysBusiness) {
    wr16(voice_ + 0x12, 0x0003);  // started one-shot: playing
    EXPECT_EQ(query(voice_, 0, status_), 0u);
    EXPECT_EQ(rd32(status_), 1u);
    // Each bit of the stopping pair alone is no stop.
    for (const uint16_t flags : {0x8000, 0x0001}) {
        wr16(voice_ + 0x12, flags);
        query(voice_, 5000, status_);
    }
    EXPECT_TRUE(update_->calls.empty());
    EXPECT_TRUE(stop_->calls.empty());
}

TEST_F(StuckVoices, AStopWithinASecondIsNeverForced) {
    wr16(voice_ + 0x12, 0x8001);
    for (const uint64_t t : {0u, 500u, 1000u}) {
        EXPECT_EQ(query(voice_, t, status_), 0u);
        EXPECT_EQ(rd32(status_), 1u) << t;  // the body's answer: still playing
    }
    ASSERT_EQ(update_->calls.size(), 3u);
    EXPECT_EQ(update_->calls[0].ecx, voice_);
    EXPECT_EQ(update_->calls[0].ra, 0u);
    // The update finishes the stop: the body answers and the watch ends.
    update_->body([this](const FakeCall&) { wr16(voice_ + 0x12, 0x0001); });
    query(voice_, 1500, status_);
    EXPECT_EQ(rd32(status_), 0u);
    EXPECT_TRUE(stop_->calls.empty());
}

TEST_F(StuckVoices, ForcedAfterASecondReportedStoppedAfterTwo) {
    wr16(voice_ + 0x12, 0x8001);
    wr16(voice_ + 0x0C, 0x0042);
    wr8(voice_ + 0x64, 9);
    LogLines log;
    query(voice_, 0, status_);
    query(voice_, 1000, status_);
    EXPECT_TRUE(stop_->calls.empty());
    EXPECT_EQ(query(voice_, 1001, status_), 0u);
    ASSERT_EQ(stop_->calls.size(), 1u);
    EXPECT_EQ(stop_->calls[0].ecx, voice_);
    EXPECT_EQ(stop_->calls[0].ra, 0u);
    EXPECT_EQ(rd32(status_), 1u);
    // Stage 1: the body answers until 2001 ms.
    query(voice_, 2000, status_);
    EXPECT_EQ(rd32(status_), 1u);
    EXPECT_EQ(query(voice_, 2001, status_), 0u);
    EXPECT_EQ(rd32(status_), 0u);
    EXPECT_EQ(query(voice_, 2500, status_), 0u);
    EXPECT_EQ(rd32(status_), 0u);
    // A null status address in stage 2 still answers 0.
    EXPECT_EQ(query(voice_, 2600, 0), 0u);
    EXPECT_EQ(stop_->calls.size(), 1u);
    EXPECT_EQ(update_->calls.size(), 7u);
    const std::string& text = log.text();
    EXPECT_NE(text.find("[DSOUND] voice 0x" + hex(voice_) + " (hw 0042, n 9) stuck stopping for 1001 ms; forcing the stop\n"),
              std::string::npos) << text;
    EXPECT_EQ(count_of(text, "still stopping after the forced stop; reporting it stopped\n"), 1u);
    // The stopping-voice line for the first four queries only.
    EXPECT_EQ(count_of(text, "GetStatus on stopping voice"), 4u);
}

TEST_F(StuckVoices, TheUpdateMayChangeRegistersTheQueryKeeps) {
    wr16(voice_ + 0x12, 0x8001);
    update_->body([](const FakeCall&) { g_ebx = g_esi = g_edi = g_ecx = 0x5A5A5A5A; });
    query(voice_, 0, status_);
    EXPECT_EQ(rd32(status_), 1u);  // the body ran on the voice, at the status word
}

TEST_F(StuckVoices, TwoVoicesStuckInTurnRestartEachOthersWatch) {
    wr16(voice_ + 0x12, 0x8001);
    wr16(other_ + 0x12, 0x8001);
    for (uint64_t t = 0; t <= 6000; t += 600) query((t / 600) % 2 ? other_ : voice_, t, status_);
    EXPECT_TRUE(stop_->calls.empty());
    // Asked alone for over a second, the last one is forced.
    query(voice_, 6600, status_);
    query(voice_, 7601, status_);
    ASSERT_EQ(stop_->calls.size(), 1u);
    EXPECT_EQ(stop_->calls[0].ecx, voice_);
}

TEST_F(StuckVoices, QueryLinesUnderTheDebugSwitchForTheFirst40) {
    wr16(voice_ + 0x12, 0x0003);
    set_switch("MK_DEBUG", "1");
    LogLines log;
    for (int i = 0; i < 41; i++) query(voice_, 0, status_);
    EXPECT_EQ(count_of(log.text(), "[DSOUND] GetStatus voice 0x" + hex(voice_) + " flags 0x0003 caller 0x"), 40u);
}

// A bare device for the texture set's body: its push words land in a block
// of guest RAM, and stage slots start empty.
class TextureLog : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        device_ = guest_ram(0x1000);
        push_ = guest_ram(0x10000);
        wr32(kDevicePointer, device_);
        wr32(device_, push_);              // Put
        wr32(device_ + 4, push_ + 0x10000);  // Limit
        texture_ = guest_ram(0x20);
    }
    void TearDown() override {
        wr32(kDevicePointer, 0);
        HeroHookTest::TearDown();
    }
    // The texture set from the call site `ra`; the stage slot emptied first,
    // so the body never gives an old texture back.
    void set(uint32_t stage, uint32_t texture, uint32_t ra) {
        wr32(device_ + 0x0B38 + 4 * stage, 0);
        GuestCall(0x00117AD0).args({stage, texture}).ra(ra).pops(8).result(Result::Eax).run();
    }
    static constexpr uint32_t kDevicePointer = 0x00124180;
    uint32_t device_ = 0, push_ = 0, texture_ = 0;
};

TEST_F(TextureLog, ATextureWithoutAFormatIsLoggedPerCaller) {
    set_switch("MK_DEBUG", "1");
    wr32(texture_ + 4, 0x00345000);
    LogLines log;
    for (int i = 0; i < 5; i++) set(1, texture_, 0x00012340);
    set(2, texture_, 0x00012344);
    const std::string& text = log.text();
    // Calls 1 to 3 of a caller are logged, then every 1024th.
    EXPECT_EQ(count_of(text, "caller 0x00012340 ("), 3u) << text;
    EXPECT_NE(text.find("  [SETTEX] stage 1 tex 0x" + hex(texture_) + " hdr "), std::string::npos);
    EXPECT_NE(text.find("caller 0x00012340 (3)\n"), std::string::npos);
    EXPECT_NE(text.find("  [SETTEX] stage 2 tex 0x" + hex(texture_) + " hdr "), std::string::npos) << text;
    EXPECT_NE(text.find(" 00345000 00000000 00000000 00000000 caller 0x00012344 (1)\n"), std::string::npos) << text;
    // The body bound the texture each time.
    EXPECT_EQ(rd32(device_ + 0x0B38 + 8), texture_);
}

TEST_F(TextureLog, The1024thCallIsLoggedAndSixtyFourCallersAreKept) {
    set_switch("MK_DEBUG", "1");
    LogLines log;
    for (int i = 0; i < 1024; i++) set(0, texture_, 0x00020000);
    for (uint32_t k = 1; k < 65; k++) set(0, texture_, 0x00020000 + 4 * k);  // the 65th caller finds no slot
    const std::string& text = log.text();
    EXPECT_NE(text.find("caller 0x00020000 (1024)\n"), std::string::npos);
    EXPECT_EQ(count_of(text, "caller 0x00020000 ("), 4u);
    EXPECT_NE(text.find("caller 0x000200FC (1)\n"), std::string::npos);
    EXPECT_EQ(text.find("caller 0x00020100 ("), std::string::npos);
}

TEST_F(TextureLog, NothingForAFormatANullTextureOrWithoutTheSwitch) {
    LogLines log;
    set(0, texture_, 0x00012340);  // switch off
    set_switch("MK_DEBUG", "1");
    wr32(texture_ + 12, 0x00000001);  // a format
    set(0, texture_, 0x00012340);
    set(0, 0, 0x00012340);
    EXPECT_EQ(log.text().find("[SETTEX]"), std::string::npos) << log.text();
}

}  // namespace
