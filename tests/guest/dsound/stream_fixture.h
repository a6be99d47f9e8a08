// A packet stream of one to three hardware voices (handles 0x40 + i) on the
// voice fixture: the stream record with its lists, event slots and packet
// records; its virtual slots schedule and cancel record; taking, starting
// and freeing hardware voices and the list move are faked; the kernel's
// physical addresses follow a map the test may break into pieces.
#pragma once
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "guest/dsound/stream_fields.h"
#include "voice_fixture.h"

namespace vavodo_test {

class StreamTest : public VoiceMethods {
protected:
    static constexpr uint32_t kPackets = 4, kControl = 0x00D51234, kCallback = 0x0016FF14;  // off the fake tables' 16-byte grid
    void SetUp() override {
        VoiceMethods::SetUp();
        dsound::stream_logs_reset_for_tests();
        vavodo_fill(manager_, 0, 0x800);
        settings_ = heap(0x100);
        vavodo_fill(settings_, 0, 0x100);
        wr32(settings_ + 0xB4, params3d_);
        const uint32_t stream = heap(0x1A0);
        vavodo_fill(stream, 0, 0x1A0);
        for (uint32_t at : {0x08u, 0x70u, 0x74u}) wr32(stream + at, rd32(voice_ + at));
        voice_ = stream;
        wr32(voice_ + 0x78, settings_);
        wr32(voice_ + 0x88, settings_);
        for (uint32_t head : {0x90u, 0xA0u, 0xB0u, 0xB8u, 0xC0u}) self_link(voice_ + head);
        const uint32_t slot_flags[] = {5, 1, 5, 5, 0, 0};
        for (uint32_t j = 0; j < 6; j++) {
            const uint32_t slot = voice_ + 0xD8 + 32 * j;
            self_link(slot);
            wr32(slot + 0x08, slot_flags[j]);
            wr32(slot + 0x0C, voice_);
            wr32(slot + 0x10, j);
        }
        entries_ = heap(40 * kPackets);
        vavodo_fill(entries_, 0, 40 * kPackets);
        wr32(voice_ + 0xC8, entries_);
        for (uint32_t i = 0; i < kPackets; i++) dsound::append_entry(voice_ + 0xB8, entries_ + 40 * i);
        notifiers_ = heap(64);
        vavodo_fill(notifiers_, 0, 64);
        wr32(voice_ + 0x68, notifiers_);
        wr32(voice_ + 0x8C, kControl);
        vtable_ = dsound::kStreamVtable;
        // Fixed code addresses off the fake tables' grid, where no routine lies.
        schedule_ = std::make_unique<FakeFn>(0x0016FF34, 16);
        schedule_->returns_eax(1);
        cancel_ = std::make_unique<FakeFn>(0x0016FF44, 4);
        wr32(vtable_ + 0x18, schedule_->address());
        wr32(vtable_ + 0x1C, cancel_->address());
        wr32(voice_, vtable_);
        take_ = std::make_unique<FakeFn>(0x0012E389, 0);
        take_->body([this](const FakeCall& c) {
            g_eax = take_answer_;
            if (take_answer_ == 0) wr16(c.ecx + 0x12, rd16(c.ecx + 0x12) | 1);
        });
        start_ = std::make_unique<FakeFn>(0x0012EAF0, 0);
        start_->body([](const FakeCall& c) { wr16(c.ecx + 0x12, rd16(c.ecx + 0x12) | 3); });
        free_ = std::make_unique<FakeFn>(0x0012D3CC, 0);
        free_->body([](const FakeCall& c) { wr16(c.ecx + 0x12, rd16(c.ecx + 0x12) & 0x0010); });
        move_ = std::make_unique<FakeFn>(0x0012C383, 8);
        move_->body([](const FakeCall& c) {
            const uint32_t head = c.arg(0), entry = c.arg(1);
            wr32(rd32(entry + 4), rd32(entry));
            wr32(rd32(entry) + 4, rd32(entry + 4));
            dsound::append_entry(head, entry);
            g_eax = entry;
        });
        physical_ = std::make_unique<SlotFake>(dsound::kSlotPhysicalAddress, 4);
        physical_->body([this](const FakeCall& c) { g_eax = physical(c.arg(0)); });
        lock_pages_ = std::make_unique<SlotFake>(dsound::kSlotLockPages, 12);
        lock_pages_->returns_eax(0);
        callback_ = std::make_unique<FakeFn>(kCallback, 12);
        callback_->returns_eax(0);
    }
    void TearDown() override {
        for (auto* f : {&schedule_, &cancel_, &take_, &start_, &free_, &move_, &callback_}) f->reset();
        physical_.reset();
        lock_pages_.reset();
        VoiceMethods::TearDown();
    }

    // A stream of `count` hardware voices in 16-bit stereo pairs (4 bytes a
    // frame per voice pair), with the given flags.
    void make_stream(uint32_t count, uint16_t flags) {
        make_voice(count, flags);
        wr32(settings_ + 0x14, 4 * count);
        wr8(voice_ + 0x65, 0xFF);  // in no processing list: a stop ends at once
    }
    // The physical address of a guest address: the same, except that pages
    // listed in `moved_pages_` lie 1 MB higher (a break before and after).
    uint32_t physical(uint32_t va) const {
        const uint32_t page = va & ~0xFFFu;
        const bool moved = std::find(moved_pages_.begin(), moved_pages_.end(), page) != moved_pages_.end();
        return va + (moved ? 0x100000u : 0u);
    }
    // A packet (buffer, size, size out, status out, event or context, sixth).
    uint32_t packet(uint32_t buffer, uint32_t size, uint32_t event = 0, bool outputs = true) {
        const uint32_t p = heap(24), outs = heap(8);
        wr32(outs, 0xDDDDDDDD);
        wr32(outs + 4, 0xEEEEEEEE);
        const uint32_t words[] = {buffer, size, outputs ? outs : 0u, outputs ? outs + 4 : 0u, event, 0x66666666u};
        for (uint32_t i = 0; i < 6; i++) wr32(p + 4 * i, words[i]);
        return p;
    }
    static uint32_t size_out(uint32_t p) { return rd32(rd32(p + 8)); }
    static uint32_t status_out(uint32_t p) { return rd32(rd32(p + 12)); }

    // Calls one stream routine on the stream.
    uint32_t call(uint32_t routine, uint32_t pops, std::initializer_list<uint32_t> args = {}) {
        const uint32_t none[] = {0x0012FC31, 0x0012FDBF, 0x0012FE98, 0x001300BD, 0x00130133,
                                 0x0013018A, 0x00130322, 0x0013044A};
        const bool nothing = std::find(std::begin(none), std::end(none), routine) != std::end(none);
        return GuestCall(routine).ecx(voice_).args(args).pops(pops).result(nothing ? Result::None : Result::Eax).run().eax;
    }
    uint32_t submit(uint32_t p) { return call(0x0013059A, 4, {p}); }
    uint32_t service() { return call(0x00130330, 0); }
    uint32_t status() {
        const uint32_t out = heap(4);
        EXPECT_EQ(call(0x0012FBE0, 4, {out}), 0u);
        return rd32(out);
    }

    // The entries on a list head, in order.
    static std::vector<uint32_t> on_list(uint32_t head) {
        std::vector<uint32_t> out;
        for (uint32_t e = rd32(head); e != head && out.size() < 64; e = rd32(e)) out.push_back(e);
        return out;
    }
    uint32_t list(uint32_t k) const { return voice_ + 0x90 + 16 * k; }
    uint32_t entries(uint32_t k) const { return rd32(list(k) + 8); }
    void set_notifier(uint32_t k, uint8_t v) { wr8(notifiers_ + 16 * k + 15, v); }
    uint8_t notifier(uint32_t k) const { return rd8(notifiers_ + 16 * k + 15); }

    // Segment entries as written through the window: {index, address, word}.
    struct Segment {
        uint32_t index, address, word;
        bool operator==(const Segment& o) const { return index == o.index && address == o.address && word == o.word; }
    };
    std::vector<Segment> segments() const {
        std::vector<Segment> out;
        uint32_t base = 0;
        for (const auto& w : apu_.writes()) {
            if (w.first == 0xFE820190) base = w.second;
            if (w.first >= 0xFE820600 && w.first < 0xFE820800) {
                const uint32_t i = base + (w.first - 0xFE820600) / 8;
                if ((w.first & 4) == 0)
                    out.push_back({i, w.second, 0});
                else
                    out.back().word = w.second;
            }
        }
        return out;
    }
    // The values written to one method, in order.
    std::vector<uint32_t> sent(uint32_t method) const {
        std::vector<uint32_t> out;
        for (const auto& w : apu_.writes())
            if (w.first == 0xFE820000 + method) out.push_back(w.second);
        return out;
    }
    // The kinds the stream's own slots cancelled and scheduled.
    std::vector<uint32_t> cancelled() const {
        std::vector<uint32_t> out;
        for (const auto& c : cancel_->calls) out.push_back(c.arg(0));
        return out;
    }
    std::vector<uint32_t> scheduled() const {
        std::vector<uint32_t> out;
        for (const auto& c : schedule_->calls) out.push_back(c.arg(0));
        return out;
    }

    uint32_t entries_ = 0, notifiers_ = 0, vtable_ = 0, take_answer_ = 0;
    std::vector<uint32_t> moved_pages_;
    std::unique_ptr<FakeFn> schedule_, cancel_, take_, start_, free_, move_, callback_;
    std::unique_ptr<SlotFake> physical_, lock_pages_;
};

}  // namespace vavodo_test
