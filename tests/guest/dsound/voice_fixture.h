// A SoundVoice of one to three hardware voices (handles 0x40 + i) on planted
// settings, a manager, a 3D block and filter object, with the processor's
// register window recorded and its free space rising on every read.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "dsound_fixture.h"

namespace vavodo_test {

class VoiceMethods : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        apu_.rising_free_space = true;
        manager_ = heap(0x800);
        settings_ = heap(0xC0);
        params3d_ = heap(0x80);
        source_ = heap(0xD0);
        filter3d_ = heap(0x20);
        wr32(settings_ + 0xB4, params3d_);
        voice_ = heap(0x90);
        wr32(voice_ + 0x08, manager_);
        wr32(voice_ + 0x70, source_);
        wr32(voice_ + 0x74, filter3d_);
        wr32(voice_ + 0x78, settings_);
    }
    void make_voice(uint32_t c, uint16_t flags) {
        for (uint32_t i = 0; i < 3; i++) wr16(voice_ + 0x0C + 2 * i, static_cast<uint16_t>(i < c ? 0x40 + i : 0xFFFF));
        wr8(voice_ + 0x64, static_cast<uint8_t>(c));
        wr16(voice_ + 0x12, flags);
        const uint32_t words[] = {0x12A5F3C1, 0x0001F0F0, 0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00,
                                  0x01020304, 0x05060708, 0x0A0B0C0D, 0x0E0F1011, 0x12131415};
        for (uint32_t k = 0; k < 11; k++) wr32(voice_ + 0x14 + 4 * k, words[k]);
        wr8(settings_ + 0x0E, static_cast<uint8_t>(2 * c));
        wr16(settings_ + 0x0C, 1);
        wr8(settings_ + 0x0F, 16);
        for (uint32_t node : {0x44u, 0x4Cu, 0x54u, 0x5Cu}) self_link(voice_ + node);
        apu_.log.clear();
        apu_.free_space_reads = 0;
    }
    // Routines of this fixture's kind that return nothing in eax.
    static bool returns_nothing(uint32_t routine) {
        const uint32_t none[] = {0x0012DA7C, 0x0012DC40, 0x0012E505, 0x0012E5C6, 0x0012E65E,
                                 0x0012E70C, 0x0012E9E3, 0x0012E164, 0x0012E6F0};
        return std::find(std::begin(none), std::end(none), routine) != std::end(none);
    }
    uint32_t run(uint32_t routine, uint32_t pops, std::initializer_list<uint32_t> args = {}) {
        const Result result = returns_nothing(routine) ? Result::None : Result::Eax;
        return GuestCall(routine).ecx(voice_).args(args).pops(pops).result(result).run().eax;
    }
    // The same with up to three arguments from a table row.
    uint32_t run_row(uint32_t routine, uint32_t pops, const std::vector<uint32_t>& a) {
        switch (a.size()) {
        case 0: return run(routine, pops);
        case 1: return run(routine, pops, {a[0]});
        case 2: return run(routine, pops, {a[0], a[1]});
        default: return run(routine, pops, {a[0], a[1], a[2]});
        }
    }
    uint32_t word(uint32_t offset) const { return rd32(voice_ + offset); }
    static void self_link(uint32_t entry) {
        wr32(entry, entry);
        wr32(entry + 4, entry);
    }
    // Routes the voice into a fresh submix voice (settings +0xB0, link +0x20).
    uint32_t route_to_submix() {
        const uint32_t link = heap(0x40), target = heap(0x90);
        wr32(link + 0x20, target);
        wr32(settings_ + 0xB0, link);
        self_link(target + 0x44);
        return target;
    }
    // The computation routines answer fixed words: the routing word, volume
    // word j = kVolumeWord + j, the pitch word.
    static const uint32_t kRoutingWord = 0x0C0FFEE0, kVolumeWord = 0x36000000, kPitchWord = 0x1F400000;
    void fake_words() {
        bins_ = std::make_unique<FakeFn>(0x0012D454, 8);
        bins_->returns_eax(8).body([](const FakeCall& c) { wr32(c.arg(0), kRoutingWord); });
        volumes_ = std::make_unique<FakeFn>(0x0012D52F, 4);
        volumes_->body([](const FakeCall& c) {
            for (uint32_t j = 0; j < 9; j++) wr32(c.arg(0) + 4 * j, kVolumeWord + j);
        });
        pitch_ = std::make_unique<FakeFn>(0x0012D74B, 4);
        pitch_->returns_eax(kPitchWord).body([](const FakeCall& c) { wr32(c.arg(0), kPitchWord); });
    }
    std::unique_ptr<FakeFn> bins_, volumes_, pitch_;
    uint16_t flags() const { return rd16(voice_ + 0x12); }
    // Every write happened at dispatch level and the caller's level is back.
    void expect_guarded() {
        for (const auto& a : apu_.log) EXPECT_EQ(a.irql, 2) << std::hex << a.address;
        EXPECT_EQ(irql(), 0);
    }

    uint32_t manager_ = 0, settings_ = 0, params3d_ = 0, source_ = 0, filter3d_ = 0, voice_ = 0;
    ApuRecorder apu_;
};

}  // namespace vavodo_test
