// Category settings and pushes, notification requests, device pass-throughs.
#include <gtest/gtest.h>

#include "guest/sound/runtime_layout.h"
#include "runtime_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Exercises the routines that keep category values in a runtime, reach its playing sounds by
// category, and hand requests and device calls on. The fixture makes two empty lists in the
// runtime, one of category records and one of playing sounds, and replaces the stream lock and the
// allocator. Tests plant sounds, call a guest entry and compare which objects were called, in list
// order, through the ecx of the recorded calls. Lock calls pile up in the fakes, so a test that
// checks them over several calls clears them in between.
const uint32_t kRuntime = 0x00350000, kCategories = kRuntime + 0x14, kPlaying = kRuntime + 0x5C;
const uint32_t kRecords = 0x00360000, kSounds = 0x00370000, kRecordsOfSounds = 0x00380000;

class RuntimeCategories : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        empty_lists({kCategories, kPlaying});
        enter_ = std::make_unique<SlotFake>(0x0016FFA4, 4);
        leave_ = std::make_unique<SlotFake>(0x0016FFA0, 4);
        alloc_ = std::make_unique<FakeFn>(0x00137197, 8);
        // Addresses are handed out in steps of 0x10, so a record's address tells which allocation
        // made it. A refusal answers 0 and uses up no address.
        alloc_->body([this](const FakeCall&) { g_eax = refuse ? 0 : kRecords + 0x10 * next_record++; });
    }
    void TearDown() override {
        alloc_.reset();
        leave_.reset();
        enter_.reset();
        RuntimeTest::TearDown();
    }
    // Playing sounds with these record categories, in list order.
    static std::vector<uint32_t> plant_sounds(std::initializer_list<uint8_t> categories) {
        std::vector<uint32_t> sounds;
        for (uint8_t c : categories) {
            const uint32_t n = static_cast<uint32_t>(sounds.size());
            // The category is not in the sound itself but at +10 of the record its +4 points to.
            // The sound joins the playing list by its link at +24.
            const uint32_t sound = kSounds + 0x40 * n, record = kRecordsOfSounds + 0x20 * n;
            wr32(sound + 4, record);
            wr8(record + 10, c);
            audio_runtime::list_append(kPlaying, sound + 24);
            sounds.push_back(sound);
        }
        return sounds;
    }
    // ecx carries the object a method is called on, so this gives the sounds reached, in the order
    // of the calls.
    static std::vector<uint32_t> receivers(const FakeFn& f) {
        std::vector<uint32_t> out;
        for (const FakeCall& c : f.calls) out.push_back(c.ecx);
        return out;
    }
    static std::vector<uint32_t> category_records() {
        std::vector<uint32_t> out;
        // The cap of 8 ends the walk if the links do not lead back to the head.
        for (uint32_t l = rd32(kCategories); l != kCategories && out.size() < 8; l = rd32(l)) out.push_back(l);
        return out;
    }
    void set(uint32_t category, uint32_t value) {
        GuestCall(0x001355F3).ecx(kRuntime).args({category, value}).pops(8).result(Result::Eax).run();
    }
    // The stream lock entered and left once each.
    void expect_locked_once() {
        // Wants exactly one entry and one leave since the counts were last cleared, both on the
        // same lock.
        ASSERT_EQ(enter_->calls.size(), 1u);
        EXPECT_EQ(enter_->calls[0].arg(0), 0x00139F58u);
        ASSERT_EQ(leave_->calls.size(), 1u);
        EXPECT_EQ(leave_->calls[0].arg(0), 0x00139F58u);
    }

    std::unique_ptr<SlotFake> enter_, leave_;
    std::unique_ptr<FakeFn> alloc_;
    bool refuse = false;
    uint32_t next_record = 0;
};

TEST_F(RuntimeCategories, SetTwiceKeepsOneRecordAndAppendsOthers) {
    set(3, 10);
    set(3, 0xFFFFFFEC);
    set(7, 0x12345);
    // Three sets need two records, since the second set of 3 finds the first one's record. The new
    // record goes to the end of the list.
    EXPECT_EQ(category_records(), (std::vector<uint32_t>{kRecords, kRecords + 0x10}));
    EXPECT_EQ(alloc_->calls.size(), 2u);
    EXPECT_EQ(alloc_->calls[0].args, (std::vector<uint32_t>{0x4000000E, 12}));
    EXPECT_EQ(rd16(kRecords + 8), 3u);
    // 0xFFFFFFEC, or -20, has replaced the earlier 10 and is stored as its low 16 bits. Reading it
    // back below extends the sign, giving 0xFFFFFFEC again.
    EXPECT_EQ(rd16(kRecords + 10), 0xFFECu);
    EXPECT_EQ(rd16(kRecords + 0x10 + 10), 0x2345u);  // the low 16 bits

    const uint32_t out = 0x00390000;
    struct Case {
        uint32_t category, record, value;
    };
    // The lookup compares the whole category word, so 0x10003 does not find the record of 3. A
    // miss answers 0 and leaves the output untouched, which the 0x5A5A5A5A pattern shows.
    for (const Case c : {Case{3, kRecords, 0xFFFFFFEC}, Case{7, kRecords + 0x10, 0x2345}, Case{0x10003, 0, 0x5A5A5A5A},
                         Case{4, 0, 0x5A5A5A5A}}) {
        wr32(out, 0x5A5A5A5A);
        EXPECT_EQ(GuestCall(0x001355C3).ecx(kRuntime).args({c.category, out}).pops(8).result(Result::Eax).run().eax,
                  c.record) << std::hex << c.category;
        EXPECT_EQ(rd32(out), c.value) << std::hex << c.category;
    }
    // The output pointer may be null; the record is still the answer.
    EXPECT_EQ(GuestCall(0x001355C3).ecx(kRuntime).args({3, 0}).pops(8).result(Result::Eax).run().eax, kRecords);
}

TEST_F(RuntimeCategories, FailedAllocationLeavesTheList) {
    refuse = true;
    EXPECT_EQ(GuestCall(0x001355F3).ecx(kRuntime).args({3, 1}).pops(8).result(Result::Eax).run().eax, 0u);
    // Nothing may be linked in here, as appending the null answer would put address 0 into the
    // list.
    EXPECT_EQ(category_records(), std::vector<uint32_t>{});
}

TEST_F(RuntimeCategories, CategoryValueRefreshesItsSounds) {
    const std::vector<uint32_t> s = plant_sounds({3, 5, 255, 3});
    struct Case {
        uint32_t category;
        std::vector<uint32_t> refreshed;
        bool refused;
    };
    // Sounds match on the low byte, so 0x103 reaches those of category 3. Just the full value 255
    // means all sounds: 0x1FF also ends in 0xFF, yet it reaches only the sound whose own category
    // is 255.
    for (const Case& c : {Case{3, {s[0], s[3]}, false}, Case{0x103, {s[0], s[3]}, false}, Case{0x1FF, {s[2]}, false}, Case{0xFFFF0005, {s[1]}, false},
                          Case{255, {s[0], s[1], s[2], s[3]}, false}, Case{5, {s[1]}, true}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.category);
        FakeFn refresh(0x0013907B, 0);
        // Cleared for each row, because the lock check below counts the calls of one row.
        enter_->calls.clear();
        leave_->calls.clear();
        refuse = c.refused;
        EXPECT_EQ(GuestCall(0x00135821).args({kRuntime, c.category, 0xFFF6}).pops(12).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(receivers(refresh), c.refreshed);
        expect_locked_once();
        if (!c.refused) {
            // A record keeps 16 bits of the category while the lookup compares 32, so the value
            // set as 0xFFFF0005 has to be looked up as 5.
            EXPECT_NE(GuestCall(0x001355C3).ecx(kRuntime).args({c.category & 0xFFFF, 0}).pops(8).result(Result::Eax).run().eax, 0u);
        }
    }
}

TEST_F(RuntimeCategories, PushReachesTheSoundsOfACategory) {
    const std::vector<uint32_t> s = plant_sounds({3, 5, 255});
    // Matching works as for category values: 0x105 ends in 5 and reaches that sound, 255 reaches
    // all three. Category 4 has no sound, yet the call still takes the lock and answers 0.
    for (const auto& [category, reached] :
         std::vector<std::pair<uint32_t, std::vector<uint32_t>>>{{5, {s[1]}}, {0x105, {s[1]}}, {255, {s[0], s[1], s[2]}}, {4, {}}}) {
        FakeFn push(0x00138FE4, 4);
        push.args(1);
        enter_->calls.clear();
        leave_->calls.clear();
        EXPECT_EQ(GuestCall(0x001358BD).args({kRuntime, category, 0x77}).pops(12).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(receivers(push), reached) << std::hex << category;
        for (const FakeCall& c : push.calls) EXPECT_EQ(c.arg(0), 0x77u);
        expect_locked_once();
    }
}

TEST_F(RuntimeCategories, RequestsGoToTheirTargetsByFlagBits) {
    const uint32_t request = 0x003A0000, target = 0x003A1000;
    // The object to call comes from request + 4; the flags at +2 decide which routine it is called
    // with.
    wr32(request + 4, target);
    struct Case {
        uint16_t flags;
        int bank_calls, source_calls;
    };
    // Bit 1 selects the bank routine and outranks bit 0, so flags 3 make one bank call and no
    // source call. Bit 0 without bit 1 selects the source routine. Bit 15 changes nothing, and
    // with neither low bit set no routine is called.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 1, 0}, Case{3, 1, 0}, Case{0x8000, 0, 0}, Case{0x8001, 0, 1}}) {
        // The two entries route alike and differ in the second argument they pass on, 1 or 0.
        for (const auto& [entry, flag] : std::vector<std::pair<uint32_t, uint32_t>>{{0x0013594C, 1}, {0x0013597D, 0}}) {
            SCOPED_TRACE(testing::Message() << std::hex << "flags " << c.flags << " entry " << entry);
            FakeFn bank(0x001361DB, 8), source(0x0013723C, 8);
            enter_->calls.clear();
            leave_->calls.clear();
            wr16(request + 2, c.flags);
            EXPECT_EQ(GuestCall(entry).args({kRuntime, request}).pops(8).result(Result::Eax).run().eax, 0u);
            ASSERT_EQ(bank.calls.size(), static_cast<size_t>(c.bank_calls));
            ASSERT_EQ(source.calls.size(), static_cast<size_t>(c.source_calls));
            for (const FakeFn* f : {&bank, &source})
                for (const FakeCall& call : f->calls) {
                    EXPECT_EQ(call.ecx, target);
                    EXPECT_EQ(call.args, (std::vector<uint32_t>{request, flag}));
                }
            expect_locked_once();
        }
    }
}

// Without a device (its creation failed) the parameters are refused; the
// library is never handed a null device.
TEST_F(RuntimeCategories, DeviceParametersNeedADevice) {
    FakeFn device_call(0x0012B4CA, 12);
    device_call.returns_eax(0x1234);
    wr32(kRuntime + 0x10, 0);
    // 0x80004005 is E_FAIL. The refusal is decided inside the lock, which must be left on this
    // path as well.
    EXPECT_EQ(GuestCall(0x00135886).args({kRuntime, 0x003B0000, 1}).pops(12).result(Result::Eax).run().eax, 0x80004005u);
    EXPECT_EQ(device_call.calls.size(), 0u);
    expect_locked_once();

    enter_->calls.clear();
    leave_->calls.clear();
    wr32(kRuntime + 0x10, 0x003C0000);
    EXPECT_EQ(GuestCall(0x00135886).args({kRuntime, 0x003B0000, 1}).pops(12).result(Result::Eax).run().eax, 0x1234u);
    ASSERT_EQ(device_call.calls.size(), 1u);
    // The device takes the runtime's place as the first argument; the other two go through as
    // given, and the library's answer comes back.
    EXPECT_EQ(device_call.calls[0].args, (std::vector<uint32_t>{0x003C0000, 0x003B0000, 1}));
    expect_locked_once();
}

TEST_F(RuntimeCategories, PassThroughCopiesFiveArguments) {
    FakeFn entry(0x0012AE22, 20);
    entry.returns_eax(0x8877);
    // Five different values, so that a swapped or repeated argument would show.
    EXPECT_EQ(GuestCall(0x00135EDF).args({1, 2, 3, 4, 5}).pops(20).result(Result::Eax).run().eax, 0x8877u);
    ASSERT_EQ(entry.calls.size(), 1u);
    EXPECT_EQ(entry.calls[0].args, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

}  // namespace
