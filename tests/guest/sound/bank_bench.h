// BankBench: the engine bench with both stream banks built by the real
// constructor (tests drive the first), the texts the banks use planted, a stream-name table, and
// fakes for the audio-stream entries a bank's start makes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_bench.h"
#include "guest/sound/sound_bank.h"

namespace vavodo_test {

class BankBench : public EngineBench {
protected:
    static constexpr uint32_t kBank = 0x6B2D60, kSecondBank = 0x6B3234, kStream = 0x02E10000, kOldStream = 0x02E00000;
    static constexpr float kThreshold = 0.0625f, kLowerBound = -0.25f;

    void SetUp() override {
        EngineBench::SetUp();
        for (uint32_t b : {kBank, kSecondBank}) GuestCall(0x000E9C20).ecx(b).pops(0).result(Result::Eax).run();
        ImagePlanter()
            .cstr(0x17D300, "_GRP2nd_")
            .cstr(0x17D400, "-SUFFIX-")
            .cstr(0x17D5E0, "%s~%d")
            .cstr(0x17D5EC, "_LP")
            .cstr(0x17D5E8, "_IN")
            .f32(sound::kRampThreshold, kThreshold)
            .f32(sound::kLowerBound, kLowerBound);
        stream_names({{"CAVE", 11}, {"CAVE_GRP2nd_", 12}, {"RIVER", 21}, {"RIVER-SUFFIX-", 22}, {"CAVE~5", 51},
                      {"CAVE~5-SUFFIX-", 52}});
        fakes_ = std::make_unique<StreamFakes>();
        fakes_->create.args(3).returns_eax(0).body([](const FakeCall& c) { wr32(c.arg(2), kStream); });
        fakes_->release.args(1).returns_eax(0);
        fakes_->levels.args(2).returns_eax(0);
        fakes_->stop.args(4).returns_eax(0);
        wr32(sound::kEngine + sound::engine::kSoundBank, 0x02AB0000);
    }

    // The loaded set's stream-name table: 68-byte records {name, index}.
    void stream_names(const std::vector<std::pair<std::string, uint32_t>>& names) {
        const uint32_t table = heap(68 * static_cast<uint32_t>(names.size()) + 4);
        for (uint32_t i = 0; i < names.size(); i++) {
            put(table + 68 * i, names[i].first);
            wr32(table + 68 * i + 64, names[i].second);
        }
        wr32(0x6B2D10, table);
        wr32(0x1D7E38, static_cast<uint32_t>(names.size()));
    }

    static void put(uint32_t at, const std::string& text) {
        for (uint32_t i = 0; i < text.size(); i++) wr8(at + i, static_cast<uint8_t>(text[i]));
        wr8(at + static_cast<uint32_t>(text.size()), 0);
    }
    static std::string text(uint32_t at) {
        std::string s;
        for (uint8_t c; (c = rd8(at)) != 0 && s.size() < 1024; at++) s.push_back(static_cast<char>(c));
        return s;
    }
    // A guest copy of a host text.
    uint32_t guest_text(const std::string& s) {
        const uint32_t at = heap(static_cast<uint32_t>(s.size()) + 1);
        put(at, s);
        return at;
    }
    // Track A or B playing: its two parts not stopped.
    static void playing(const sound::TrackFields& t) {
        wr8(kBank + t.main_stopped, 0);
        wr8(kBank + t.second_stopped, 0);
    }

    struct StreamFakes {
        FakeFn create{0x0013495E, 12}, release{0x00134C7C, 4}, levels{0x00134C81, 8}, stop{0x00134C45, 16};
    };
    StreamFakes& streams() { return *fakes_; }

private:
    std::unique_ptr<StreamFakes> fakes_;
};

}  // namespace vavodo_test
