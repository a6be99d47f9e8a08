// A sound buffer of one to three hardware voices (handles 0x40 + i) on the
// voice fixture: its settings serve as voice and buffer settings, its virtual
// slots schedule and cancel record, and the scatter-gather allocator, the
// stop and the pause routine are faked.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "voice_fixture.h"

namespace vavodo_test {

const uint32_t kBase = 0x00123466, kRangeFirst = 0x123;
const uint32_t kFormat = 0x0001F3C1;  // neither persist (23) nor loop (25)

class BufferStart : public VoiceMethods {
protected:
    void SetUp() override {
        VoiceMethods::SetUp();
        ImagePlanter().u32(0x00134870, heap(16 * (2 + 4 * 256)));
        records_ = heap(128 * 256);
        vavodo_fill(records_, 0, 128 * 256);
        ImagePlanter().u32(0x00134860, records_);
        fake_words();
        vavodo_fill(manager_, 0, 0x800);
        for (uint32_t l = 0; l < 3; l++) self_link(manager_ + 0x728 + 8 * l);
        settings_ = heap(0x100);
        vavodo_fill(settings_, 0, 0x100);
        wr32(settings_ + 0xB4, params3d_);
        const uint32_t buffer = heap(0x160);
        vavodo_fill(buffer, 0, 0x160);
        for (uint32_t at : {0x08u, 0x70u, 0x74u}) wr32(buffer + at, rd32(voice_ + at));
        voice_ = buffer;
        wr32(voice_ + 0x78, settings_);
        wr32(voice_ + 0x88, settings_);
        const uint32_t vt = heap(0x40);
        schedule_ = std::make_unique<FakeFn>(0, 16);
        cancel_ = std::make_unique<FakeFn>(0, 4);
        FakeVtable(vt).slot(0x18, *schedule_).slot(0x1C, *cancel_);
        wr32(voice_, vt);
        range_ = heap(16);
        wr16(range_ + 8, kRangeFirst);
        map_ = std::make_unique<FakeFn>(0x00130C16, 8);
        map_->body([this](const FakeCall&) { g_eax = range_answer_; });
        unmap_ = std::make_unique<FakeFn>(0x00130DB5, 4);
        if (fake_stop_) stop_ = std::make_unique<FakeFn>(0x0012F66C, 4);
        pause_ = std::make_unique<FakeFn>(0x0012DB5A, 4);
        range_answer_ = range_;
    }
    void TearDown() override {
        for (auto* f : {&schedule_, &cancel_, &map_, &unmap_, &stop_, &pause_}) f->reset();
        VoiceMethods::TearDown();
    }
    // A held, mapped buffer of `count` hardware voices, `bytes` of data.
    void make_buffer(uint32_t count, uint32_t bytes, uint16_t flags = 0x0101) {
        make_voice(count, flags);
        wr32(settings_ + 0x14, 4 * count);
        wr32(settings_ + 0xB8, 0x00ABC456);
        wr32(settings_ + 0xBC, bytes);
        wr32(settings_ + 0xC4, bytes);
        wr32(voice_ + 0x15C, kBase);
        wr32(voice_ + 0x68, rd32(0x00134870) + 16 * 2);
        wr32(voice_ + 0x6C, 4);
        wr32(voice_ + 0x40, 0xABCD1234);
        wr32(voice_ + 0x14, kFormat);
        wr8(rd32(voice_ + 0x68) + 15, 1);
    }
    // Calls one routine of this file on the buffer.
    uint32_t call(uint32_t routine, uint32_t pops, std::initializer_list<uint32_t> args = {}) {
        const uint32_t none[] = {0x0012EAF0, 0x0012ED9E, 0x0012EEDF, 0x0012F414, 0x0012ED58, 0x0012F336,
                                 0x0012F9D0, 0x0012F947, 0x0012F830, 0x0012F225, 0x0012F26C, 0x0012F2CD,
                                 0x0012F466};
        const bool nothing = std::find(std::begin(none), std::end(none), routine) != std::end(none);
        return GuestCall(routine).ecx(voice_).args(args).pops(pops).result(nothing ? Result::None : Result::Eax).run().eax;
    }
    uint32_t play(uint32_t flags) { return call(0x0012F553, 4, {flags}); }
    // The values written to one method, in order.
    std::vector<uint32_t> sent(uint32_t method) const {
        std::vector<uint32_t> out;
        for (const auto& w : apu_.writes())
            if (w.first == 0xFE820000 + method) out.push_back(w.second);
        return out;
    }
    // The writes to the method window alone, as {method, value}.
    Writes methods() const {
        Writes out;
        for (const auto& w : apu_.writes())
            if (w.first >= 0xFE820000 && w.first < 0xFE830000) out.emplace_back(w.first - 0xFE820000, w.second);
        return out;
    }

    // Whether the stop is faked (a fake stays installed for the whole test).
    bool fake_stop_ = true;
    uint32_t records_ = 0, range_ = 0, range_answer_ = 0;
    std::unique_ptr<FakeFn> schedule_, cancel_, map_, unmap_, stop_, pause_;
};

}  // namespace vavodo_test
