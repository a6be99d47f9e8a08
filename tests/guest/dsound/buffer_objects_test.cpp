// Buffer and stream objects and their settings records: constructors and
// attach, building the settings from a description (headroom, format and
// mix bins, the 3D record), routing the output, sample data and regions,
// and the destructors.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

const uint32_t kObjectVt = 0x00185300;  // slot 1 AddRef, slot 2 Release: recorded

// Records the library allocator (each call a fresh block, or 0 for the
// call numbered `fail_at`), the free routine, the mix-bin routine (with the
// pairs it was given) and the pitch routine (rate + 1).
class SettingsTest : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        alloc_ = std::make_unique<FakeFn>(0x0012BB42, 12);
        // The count is raised before the compare, so the first call is number 1 and the default
        // fail_at of 0 matches no call; a test writes allocations_ + 1 to fail the next one. A
        // request for 0 bytes still gets a 4-byte block, so its address is not null.
        alloc_->body([this](const FakeCall& c) {
            ++allocations_;
            g_eax = allocations_ == fail_at ? 0 : heap(c.arg(1) ? c.arg(1) : 4);
            // Fresh blocks are filled with 0xCD, so a field that a routine leaves unset does not
            // pass for a zero it wrote.
            if (g_eax) vavodo_fill(g_eax, 0xCD, c.arg(1));
        });
        free_ = std::make_unique<FakeFn>(0x0012BBAA, 4);
        bins_ = std::make_unique<FakeFn>(0x00128E8F, 4);
        // The list record is a count followed by the address of 8-byte pairs. The pairs are copied
        // during the call, because the tests look at them only after the routine has returned,
        // when a list it built for itself may be gone. A null list is recorded too, with no pairs.
        bins_->body([this](const FakeCall& c) {
            std::vector<std::pair<uint32_t, uint32_t>> pairs;
            if (c.arg(0) != 0)
                for (uint32_t i = 0; i < rd32(c.arg(0)); i++)
                    pairs.emplace_back(rd32(rd32(c.arg(0) + 4) + 8 * i), rd32(rd32(c.arg(0) + 4) + 8 * i + 4));
            bin_lists.push_back({c.arg(0), pairs});
        });
        pitch_ = std::make_unique<FakeFn>(0x00128CA8, 4);
        // The answer differs from the rate, so 44101 in a field shows that the pitch routine's
        // result was stored and not the rate itself.
        pitch_->body([](const FakeCall& c) { g_eax = c.arg(0) + 1; });
        add_ref_ = std::make_unique<FakeFn>(0, 4);
        release_ = std::make_unique<FakeFn>(0, 4);
        FakeVtable(kObjectVt).slot(4, *add_ref_).slot(8, *release_);
        // The settings record is 0xDC bytes, zero but for its vtable address and the 1 at +4. With
        // the flags at +0x08 zero, bit 31 is clear, which makes any sample data count as owned.
        settings_ = heap(0xDC);
        vavodo_fill(settings_, 0, 0xDC);
        wr32(settings_, 0x00185188);
        wr32(settings_ + 4, 1);
        pcm_ = wave(1, 2, 44100, 16);
    }
    void TearDown() override {
        // The fakes go before the base fixture is torn down, the reverse of the order they were
        // set up in.
        for (auto* f : {&alloc_, &free_, &bins_, &pitch_, &add_ref_, &release_}) f->reset();
        DSoundTest::TearDown();
    }
    // A wave format record in guest memory.
    uint32_t wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t mask = 0) {
        const uint32_t w = heap(40);
        vavodo_fill(w, 0, 40);
        wr16(w, tag);
        wr16(w + 2, channels);
        wr32(w + 4, rate);
        // Bytes per frame: 2 channels of 16 bits give 2 * 16 / 8 = 4. The rate below multiplies
        // first and divides last: 44100 * 2 * 16 / 8 = 176400 bytes a second.
        wr16(w + 12, static_cast<uint16_t>(channels * bits / 8));
        wr32(w + 8, rate * channels * bits / 8);
        wr16(w + 14, bits);
        // Tag 0xFFFE is the extensible wave format: 22 more bytes follow the 18-byte header,
        // holding the valid bits, the channel mask and the 16-byte sub-format, which fills the
        // 40-byte block exactly.
        if (tag == 0xFFFE) {
            wr16(w + 16, 22);
            wr16(w + 18, bits);
            wr32(w + 20, mask);
            for (uint32_t k = 0; k < 16; k += 4) wr32(w + 24 + k, rd32(0x00133360 + k));  // PCM sub-format
        }
        return w;
    }
    uint32_t object() {
        const uint32_t o = heap(0x40);
        vavodo_fill(o, 0, 0x40);
        wr32(o, kObjectVt);
        wr32(o + 4, 1);
        return o;
    }
    // The settings record goes in ecx as the object. `pops` is the number of argument bytes the
    // routine itself takes off the stack, 4 for each argument.
    uint32_t call(uint32_t routine, uint32_t pops, std::initializer_list<uint32_t> args, Result result = Result::Eax) {
        return GuestCall(routine).ecx(settings_).args(args).pops(pops).result(result).run().eax;
    }
    struct BinList {
        uint32_t list;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
    };
    std::vector<BinList> bin_lists;
    uint32_t fail_at = 0, allocations_ = 0, settings_ = 0, pcm_ = 0;
    std::unique_ptr<FakeFn> alloc_, free_, bins_, pitch_, add_ref_, release_;
};

TEST_F(SettingsTest, ConstructorsAndAttach) {
    const uint32_t device = object();
    // An empty list: both links of the device's head point at the head itself. Attach links voices
    // in through these, so they must be valid before the first one joins.
    wr32(device + 16, device + 16);
    wr32(device + 20, device + 16);
    const struct {
        uint32_t routine, voice_at, vt0, vt_voice;
    } rows[] = {
        {0x0012A4D2, 0, 0x0018513C, 0x0018513C},
        {0x0012A823, 0, 0x00185148, 0x00185148},
        {0x0012B3FB, 4, 0x00185160, 0x00185154},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.routine);
        const uint32_t at = heap(40);
        // The 0xEE filling means each field checked below has to be written by the constructor.
        // The third object has a vtable of its own at +0 and its voice part 4 bytes in, so its
        // voice fields are read from at + 4.
        vavodo_fill(at, 0xEE, 40);
        // The recorder keeps its calls across rows, so each row compares with the count before its
        // own call.
        const size_t refs = add_ref_->calls.size();
        EXPECT_EQ(GuestCall(r.routine).ecx(at).args({device}).pops(4).result(Result::Eax).run().eax, at);
        const uint32_t v = at + r.voice_at;
        EXPECT_EQ(rd32(at), r.vt0);
        EXPECT_EQ(rd32(v), r.vt_voice);
        EXPECT_EQ(rd32(v + 4), 1u);
        EXPECT_EQ(rd32(v + 8), device);
        // The links at +20 and +24 point at the node itself, which marks a voice that is in no
        // list yet.
        EXPECT_EQ(rd32(v + 20), v + 20);
        EXPECT_EQ(rd32(v + 24), v + 20);
        ASSERT_EQ(add_ref_->calls.size(), refs + 1);
        EXPECT_EQ(add_ref_->calls.back().arg(0), device);
    }

    // Attach: both referenced; only a 3D voice joins the device's list, at its tail.
    const uint32_t first = heap(28), second = heap(28), flat = heap(28);
    for (uint32_t v : {first, second, flat}) {
        wr32(v + 8, device);
        wr32(v + 20, v + 20);
        wr32(v + 24, v + 20);
    }
    const uint32_t sound_voice = object(), settings3d = object(), settings2d = object();
    // Flag 0x10 at +8 makes these settings 3D; the other settings object keeps flags of 0 from
    // object().
    wr32(settings3d + 8, 0x10);
    for (const auto& a : {std::pair<uint32_t, uint32_t>{first, settings3d}, {second, settings3d}, {flat, settings2d}})
        GuestCall(0x0012A517).args({a.first, sound_voice, a.second}).pops(12).result(Result::None).run();
    EXPECT_EQ(rd32(first + 12), sound_voice);
    EXPECT_EQ(rd32(first + 16), settings3d);
    // The links hold node addresses, 20 bytes into each voice, not voice addresses. Forward the
    // list runs head, first, second, head; backward the head's link at +20 gives second, whose
    // link at +24 gives first.
    EXPECT_EQ(rd32(device + 16), first + 20);
    EXPECT_EQ(rd32(first + 20), second + 20);
    EXPECT_EQ(rd32(second + 20), device + 16);
    EXPECT_EQ(rd32(device + 20), second + 20);
    EXPECT_EQ(rd32(second + 24), first + 20);
    EXPECT_EQ(rd32(flat + 20), flat + 20);
}

TEST_F(SettingsTest, CommonSettings) {
    ImagePlanter planter;
    // The two tables get ranges that do not overlap, 0x40 to 0x8B and 0xA0 to 0xC3, so a copy that
    // is swapped, shifted or cut short shows up in the byte checks below.
    for (uint32_t i = 0; i < 76; i++) planter.u8(0x00133888 + i, static_cast<uint8_t>(0x40 + i));
    for (uint32_t i = 0; i < 36; i++) planter.u8(0x00133860 + i, static_cast<uint8_t>(0xA0 + i));
    const uint32_t list = heap(8);
    const struct {
        const char* name;
        uint32_t flags, headroom;
        bool with_record;
    } rows[] = {
        {"2D", 0, 600, false},     {"3D", 0x10, 0, true},          {"effects input", 0x2000, 0, false},
        {"block 11", 0x80000, 0, false}, {"block 11 (other)", 0x100000, 0, false}, {"other flags", 0x20, 600, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The same settings record serves all rows, so the 3D record's address is cleared first;
        // otherwise the one made by the "3D" row would still be seen in the rows after it.
        wr32(settings_ + 0xB4, 0);
        bin_lists.clear();
        EXPECT_EQ(call(0x0012B1CD, 12, {r.flags, pcm_, list}), 0u);
        EXPECT_EQ(rd32(settings_ + 0x08), r.flags);
        EXPECT_EQ(rd32(settings_ + 0x20), r.headroom);
        // The field holds the headroom negated: 600 becomes 0xFFFFFDA8, which is -600 as a signed
        // value.
        EXPECT_EQ(rd32(settings_ + 0x1C), 0u - r.headroom);
        EXPECT_EQ(rd32(settings_ + 0x10), 44100u);
        EXPECT_EQ(rd32(settings_ + 0x18), 44101u);  // the pitch routine's answer
        ASSERT_EQ(bin_lists.size(), 1u);
        EXPECT_EQ(bin_lists[0].list, list);
        const uint32_t record = rd32(settings_ + 0xB4);
        ASSERT_EQ(record != 0, r.with_record);
        if (record) {
            // The 3D record starts with the 76-byte table, followed directly by the 36-byte one up
            // to offset 112. The word at 120 starts with its nine low bits set.
            for (uint32_t i = 0; i < 76; i++) EXPECT_EQ(rd8(record + i), 0x40 + i) << i;
            for (uint32_t i = 0; i < 36; i++) EXPECT_EQ(rd8(record + 76 + i), 0xA0 + i) << i;
            EXPECT_EQ(rd32(record + 120), 0x1FFu);
        }
    }
    // No memory for the 3D record: the status, the other fields set.
    fail_at = allocations_ + 1;
    wr32(settings_ + 0xB4, 0);
    // 0x8007000E is E_OUTOFMEMORY. Flag 0x10 is what makes this call allocate at all, so the
    // failure falls on the 3D record.
    EXPECT_EQ(call(0x0012B1CD, 12, {0x10, pcm_, 0}), 0x8007000Eu);
    EXPECT_EQ(rd32(settings_ + 0xB4), 0u);
    EXPECT_EQ(rd32(settings_ + 0x08), 0x10u);
}

TEST_F(SettingsTest, ChannelMaskBins) {
    // Each set mask bit gives the bin of the same number, lowest first, up to eight: 0x80000005
    // gives 0, 2 and 31, while 0x3FF has ten bits and loses bins 8 and 9. A given list, the 3D
    // flag or an empty mask turns this off.
    const struct {
        const char* name;
        uint32_t mask, flags;
        bool list_given;
        std::vector<uint32_t> bins;  // from the mask; empty: the list (or defaults) used
    } rows[] = {
        {"six channels", 0x3F, 0, false, {0, 1, 2, 3, 4, 5}},
        {"a list given", 0x3F, 0, true, {}},
        {"a 3D voice", 0x3F, 0x10, false, {}},
        {"sparse mask", 0x80000005, 0, false, {0, 2, 31}},
        {"more than eight", 0x3FF, 0, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"eight", 0xFF, 0, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"nine", 0x1FF, 0, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"every flag but 3D", 0x3F, 0xFFFFFFEF, false, {0, 1, 2, 3, 4, 5}},
        {"no mask", 0, 0, false, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        bin_lists.clear();
        wr32(settings_ + 0x08, r.flags);
        const uint32_t list = r.list_given ? heap(8) : 0;
        const uint32_t w = wave(0xFFFE, 6, 48000, 16, r.mask);
        // The second argument is 1 when the caller has no list of its own. The result is 1 if the
        // bins were set from the mask, and 0 if setting them is left to the caller.
        EXPECT_EQ(call(0x0012A408, 8, {w, list == 0 ? 1u : 0u}), r.bins.empty() ? 0u : 1u);
        // The pitch is set from the rate in both cases, even when the mask is not used.
        EXPECT_EQ(rd32(settings_ + 0x18), 48001u);
        if (r.bins.empty()) {
            EXPECT_TRUE(bin_lists.empty());
            continue;
        }
        ASSERT_EQ(bin_lists.size(), 1u);
        ASSERT_EQ(bin_lists[0].pairs.size(), r.bins.size());
        for (size_t i = 0; i < r.bins.size(); i++) {
            EXPECT_EQ(bin_lists[0].pairs[i].first, r.bins[i]);
            EXPECT_EQ(bin_lists[0].pairs[i].second, 0u);
        }
    }
    // Through the common settings: the mask's bins replace the defaults.
    bin_lists.clear();
    wr32(settings_ + 0x08, 0);
    EXPECT_EQ(call(0x0012B1CD, 12, {0, wave(0xFFFE, 6, 48000, 16, 0x3F), 0}), 0u);
    // One call only: once the mask has supplied the bins, the common settings must not send the
    // null list after it, as that would be a second call.
    ASSERT_EQ(bin_lists.size(), 1u);
    EXPECT_EQ(bin_lists[0].pairs.size(), 6u);
}

TEST_F(SettingsTest, OutputRouting) {
    // An output buffer needs just two things here: its settings at +28, and in those the input bin
    // at +0xD0 that sounds routed to it must feed.
    const auto output_buffer = [this](uint32_t input_bin) {
        const uint32_t b = object(), s = heap(0xDC);
        wr32(b + 28, s);
        wr32(s + 0xD0, input_bin);
        return b;
    };
    const uint32_t first = output_buffer(5), second = output_buffer(9);
    // Three bins are in use beforehand. Routing to an output replaces them with a single one, the
    // output's input bin 5, so the count at +0x24 drops to 1.
    wr32(settings_ + 0x24, 3);
    call(0x0012A48B, 4, {first}, Result::None);
    EXPECT_EQ(rd32(settings_ + 0xB0), first);
    EXPECT_EQ(rd32(settings_ + 0x24), 1u);
    EXPECT_EQ(rd8(settings_ + 0x28), 5);
    ASSERT_EQ(add_ref_->calls.size(), 1u);
    EXPECT_EQ(add_ref_->calls[0].arg(0), first);

    call(0x0012A48B, 4, {second}, Result::None);
    // The settings hold one reference to their output, so changing it must release the old one, or
    // that buffer would stay referenced for good.
    ASSERT_EQ(release_->calls.size(), 1u);
    EXPECT_EQ(release_->calls[0].arg(0), first);
    EXPECT_EQ(rd32(settings_ + 0xB0), second);
    EXPECT_EQ(rd8(settings_ + 0x28), 9);

    call(0x0012A48B, 4, {0}, Result::None);
    EXPECT_EQ(release_->calls.size(), 2u);
    EXPECT_EQ(rd32(settings_ + 0xB0), 0u);
    EXPECT_EQ(rd32(settings_ + 0x24), 0u);  // one bin fewer
}

TEST_F(SettingsTest, SampleDataAndRegions) {
    // Owned memory: allocated, the regions over it.
    EXPECT_EQ(call(0x0012B288, 8, {0, 4000}), 0u);
    const uint32_t owned = rd32(settings_ + 0xB8);
    EXPECT_NE(owned, 0u);
    // Bit 31 of the flags tells who owns the sample data: clear for a block the settings allocated
    // and must free, set for the caller's memory.
    EXPECT_EQ(rd32(settings_ + 0x08) & 0x80000000, 0u);
    // The four words from +0xC0 are the play start, play length, loop start and loop length. New
    // data makes both regions cover all of it.
    const uint32_t regions[] = {0, 4000, 0, 4000};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(settings_ + 0xC0 + 4 * k), regions[k]) << k;
    EXPECT_TRUE(free_->calls.empty());

    // The caller's memory: the owned block freed first.
    wr32(settings_ + 0xC8, 77);
    EXPECT_EQ(call(0x0012B288, 8, {0x00ABC000, 1000}), 0u);
    ASSERT_EQ(free_->calls.size(), 1u);
    EXPECT_EQ(free_->calls[0].arg(0), owned);
    EXPECT_EQ(rd32(settings_ + 0xB8), 0x00ABC000u);
    EXPECT_NE(rd32(settings_ + 0x08) & 0x80000000, 0u);
    // The 77 written before the call is gone: new data resets the loop instead of keeping an
    // offset that might lie outside it.
    EXPECT_EQ(rd32(settings_ + 0xC8), 0u);
    EXPECT_EQ(rd32(settings_ + 0xCC), 1000u);

    // Dropping the caller's data frees nothing.
    EXPECT_EQ(call(0x0012B288, 8, {0, 0}), 0u);
    // Still the one call from before. Bit 31 was set for the memory at 0x00ABC000, so it is let go
    // without being freed. Address 0 with 0 bytes means no data, where address 0 with a byte count
    // asks for an allocation.
    EXPECT_EQ(free_->calls.size(), 1u);
    EXPECT_EQ(rd32(settings_ + 0xB8), 0u);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(settings_ + 0xC0 + 4 * k), 0u) << k;

    // No memory: the status, no data, the byte count kept.
    fail_at = allocations_ + 1;
    EXPECT_EQ(call(0x0012B288, 8, {0, 500}), 0x8007000Eu);
    EXPECT_EQ(rd32(settings_ + 0xB8), 0u);
    // After a failure the byte count is 500 while the address is 0, so the count alone does not
    // prove that there is data.
    EXPECT_EQ(rd32(settings_ + 0xBC), 500u);

    // The region routine.
    EXPECT_EQ(call(0x0012A7FF, 8, {100, 300}), 300u);
    // The loop start is 0 and not 100, and the loop is as long as the play region: setting the
    // play region resets the loop to all of it.
    const uint32_t set[] = {100, 300, 0, 300};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(settings_ + 0xC0 + 4 * k), set[k]) << k;
}

TEST_F(SettingsTest, BufferAndStreamDescriptions) {
    const uint32_t fixed = 0x001339E4;
    ImagePlanter planter;
    // A 24000 Hz stereo 16-bit format, with 24000 * 4 = 96000 bytes a second. The descriptions
    // name pcm_ at 44100 Hz, so the stored rate tells which of the two formats was used.
    planter.u16(fixed, 1).u16(fixed + 2, 2).u32(fixed + 4, 24000).u32(fixed + 8, 96000);
    planter.u16(fixed + 12, 4).u16(fixed + 14, 16).u16(fixed + 16, 0);
    // The flagged kinds use the fixed format. Effects input takes bin 31 whatever the description
    // says, and the block 11 flags take the 7 from its last word and win when both are set. The
    // last row sets every flag except 0x10, 0x2000, 0x80000, 0x100000 and bit 31, and still acts
    // as plain.
    const struct {
        const char* name;
        uint32_t flags, bytes, rate, input_bin;
    } rows[] = {
        {"plain", 0, 4000, 44100, 0},
        {"effects input", 0x2000, 0, 24000, 31},
        {"block 11", 0x80000, 0, 24000, 7},
        {"both", 0x82000, 0, 24000, 7},
        {"block 11 (other)", 0x100000, 0, 24000, 7},
        {"every other flag", 0x7FE7DFEF, 4000, 44100, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Everything after the vtable and the word at +4 is wiped, so no row sees the data address
        // or flags of the row before.
        vavodo_fill(settings_ + 8, 0, 0xDC - 8);
        const uint32_t d = heap(24);
        const uint32_t desc[] = {24, r.flags, r.bytes, pcm_, 0, 7};
        for (uint32_t k = 0; k < 6; k++) wr32(d + 4 * k, desc[k]);
        EXPECT_EQ(call(0x0012B5DB, 4, {d}), 0u);
        EXPECT_EQ(rd32(settings_ + 0x10), r.rate);
        EXPECT_EQ(rd32(settings_ + 0xD0), r.input_bin);
        EXPECT_EQ(rd32(settings_ + 0xBC), r.bytes);
        EXPECT_EQ(rd32(settings_ + 0xB8) != 0, r.bytes != 0);
        EXPECT_EQ(rd32(settings_ + 0xC4), r.bytes);
    }
    // A failing build is returned before the data.
    fail_at = allocations_ + 1;
    const uint32_t d = heap(24);
    // With flag 0x10 the next allocation is the 3D record, made before the sample data. Its
    // failure ends the build there, which is why the byte count checked below is still 0 and not
    // 4000.
    const uint32_t desc3d[] = {24, 0x10, 4000, pcm_, 0, 0};
    for (uint32_t k = 0; k < 6; k++) wr32(d + 4 * k, desc3d[k]);
    vavodo_fill(settings_ + 8, 0, 0xDC - 8);
    EXPECT_EQ(call(0x0012B5DB, 4, {d}), 0x8007000Eu);
    EXPECT_EQ(rd32(settings_ + 0xBC), 0u);

    // A stream description: {flags, packets, format, callback, context, bins}.
    const uint32_t s = heap(24);
    const uint32_t stream[] = {0, 12, pcm_, 0x00400000, 0x1234, 0};
    for (uint32_t k = 0; k < 6; k++) wr32(s + 4 * k, stream[k]);
    EXPECT_EQ(call(0x0012B3C2, 4, {s}), 0u);
    // Stream settings use these offsets differently from buffer settings: +0xB8 is the packet
    // count and not a data address, +0xBC the callback and not a byte count, and +0xC0 the context
    // and not the play start.
    EXPECT_EQ(rd32(settings_ + 0xB8), 12u);
    EXPECT_EQ(rd32(settings_ + 0xBC), 0x00400000u);
    EXPECT_EQ(rd32(settings_ + 0xC0), 0x1234u);
    EXPECT_EQ(rd32(settings_ + 0x10), 44100u);
}

TEST_F(SettingsTest, Destructors) {
    FakeFn positions(0x00129095, 8);
    const uint32_t out = object(), record = heap(124);
    wr32(out + 28, heap(0xDC));
    wr32(settings_ + 0xB0, out);
    wr32(settings_ + 0xB4, record);
    // The flags are still 0 from SetUp, so bit 31 is clear and the destructor has to free this
    // block.
    wr32(settings_ + 0xB8, 0x00ABC000);  // owned
    call(0x0012B5B6, 0, {}, Result::None);
    // The first word has changed from 0x00185188: the destructor leaves the vtable of the last
    // destructor body that ran.
    EXPECT_EQ(rd32(settings_), 0x0018517Cu);
    ASSERT_EQ(free_->calls.size(), 2u);
    // The order is checked as well: the sample data is freed first, then the 3D record.
    EXPECT_EQ(free_->calls[0].arg(0), 0x00ABC000u);
    EXPECT_EQ(free_->calls[1].arg(0), record);
    ASSERT_EQ(positions.calls.size(), 1u);
    EXPECT_EQ(positions.calls[0].ecx, settings_);
    EXPECT_EQ(positions.calls[0].args, (std::vector<uint32_t>{0, 0}));
    ASSERT_EQ(release_->calls.size(), 1u);
    EXPECT_EQ(release_->calls[0].arg(0), out);
    EXPECT_EQ(rd32(settings_ + 0xB0), 0u);
    EXPECT_EQ(rd32(settings_ + 0xB4), 0u);

    // Deleting forms: the body, the block freed with flags bit 0, eax the object.
    const struct {
        uint32_t routine, at, returned, freed;
    } rows[] = {
        {0x0012B59B, settings_, settings_, settings_},
        {0x0012B728, settings_, settings_, settings_},
        {0x0012B809, settings_, settings_, settings_},
        {0x0012A8D6, settings_ + 4, settings_, settings_},
    };
    FakeFn stream_body(0x0012962B, 0);
    for (const auto& r : rows) {
        // The free routine is a fake, so settings_ stays readable and the same block can be
        // destroyed again in every case.
        for (uint32_t flags : {0u, 1u}) {
            SCOPED_TRACE(r.routine * 2 + flags);
            const size_t frees = free_->calls.size();
            EXPECT_EQ(GuestCall(r.routine).ecx(r.at).args({flags}).pops(4).result(Result::Eax).run().eax, r.returned);
            // The count may rise by `flags` alone, 0 or 1. Anything more would mean that a
            // destructor body freed data the first run had already given up.
            ASSERT_EQ(free_->calls.size(), frees + flags);
            if (flags) { EXPECT_EQ(free_->calls.back().arg(0), r.freed); }
        }
    }
    // Only the last row reaches the stream's body, once for each flags value, and it gets the
    // voice part's address as it came in, not the start of the block.
    EXPECT_EQ(stream_body.calls.size(), 2u);
    EXPECT_EQ(stream_body.calls[0].ecx, settings_ + 4);
}

}  // namespace
