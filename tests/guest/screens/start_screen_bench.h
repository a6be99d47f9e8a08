// The start screen's tests: a screen record on the test heap, the image
// values its routines read planted odd, and logged fakes for the callees a
// test names.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "answered_fakes.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace screens_test {

class StartScreenBench : public vavodo_test::GuestCodeTest {
protected:
    static constexpr uint32_t kThreshold = 0x18AC58, kDuration = 0x174060, kFrameSeconds = 0x4B8BA0;
    static constexpr float kZero = 0.3125f, kNoticeSeconds = 2.75f, kFrame = 0.0625f;

    void SetUp() override {
        GuestCodeTest::SetUp();
        // The screen's own update, in place of the fix that always sets the
        // first-run byte (its tests are the fixes').
        vavodo_test_override_set(0x0007F000, sub_0007F000_gen);
        self_ = heap(0x400);
        vavodo_test::ImagePlanter().f32(kThreshold, kZero).f32(kDuration, kNoticeSeconds);
        wrf(kFrameSeconds, kFrame);
    }
    // Each fake: address, pops, stack words logged.
    void fakes(std::initializer_list<std::vector<uint32_t>> list) {
        for (const auto& f : list) fakes_.add(f[0], f[1], f[2]);
    }
    void answer(uint32_t address, AnsweredFakes::Answer a) { fakes_.answers[address] = std::move(a); }
    void answer(uint32_t address, uint32_t v) {
        fakes_.answers[address] = [v](const vavodo_test::FakeCall&) { return v; };
    }
    // The addresses called, in order.
    std::vector<uint32_t> called() const {
        std::vector<uint32_t> out;
        for (const auto& c : fakes_.log) out.push_back(c[0]);
        return out;
    }
    size_t count(uint32_t address) const { return fakes_.calls_to(address).size(); }
    void fade(uint32_t offset, uint32_t state, float amount) {
        wr32(self_ + offset, state);
        wrf(self_ + offset + 4, amount);
    }

    uint32_t self_ = 0;
    AnsweredFakes fakes_;
};

}  // namespace screens_test
