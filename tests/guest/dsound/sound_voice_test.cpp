// The voice object: construction, the destructor chains of the voice and the
// buffer, the voice notifier ranges and the status query over the flags word.
#include <cstdint>
#include <memory>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// The first two are compared with the first word of a voice to tell which class it currently is.
// The third is the address where the fixture plants a fake virtual table for its referenced
// objects.
const uint32_t kVtSoundVoice = 0x001851B4, kVtSoundBuffer = 0x001851D8, kReferencedVt = 0x00185300;

// Referenced objects (a manager, settings) whose slots 1 and 2 record the
// object and, for a release, the voice's virtual table at that moment.
class SoundVoiceTest : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        add_ref_ = std::make_unique<FakeFn>(0, 4);
        release_ = std::make_unique<FakeFn>(0, 4);
        // Both bodies capture the fixture and read voice_ when they run, so it does not matter
        // that voice_ is assigned further down.
        add_ref_->body([this](const FakeCall& c) { added.push_back(c.arg(0)); });
        release_->body([this](const FakeCall& c) { released.push_back({c.arg(0), rd32(voice_)}); });
        // The slot positions are byte offsets: 4 and 8 are slots 1 and 2.
        FakeVtable(kReferencedVt).slot(4, *add_ref_).slot(8, *release_);
        manager_ = referenced();
        settings_ = referenced();
        voice_ = heap(352);
        // The pattern makes a field that a constructor left alone read as 0xCC bytes, so it can be
        // told from one set to zero.
        vavodo_fill(voice_, 0xCC, 352);
    }
    void TearDown() override {
        add_ref_.reset();
        release_.reset();
        DSoundTest::TearDown();
    }
    // Makes an object that is nothing but a virtual table pointer, enough for guest code to add
    // and release references through it.
    uint32_t referenced() {
        const uint32_t object = heap(8);
        wr32(object, kReferencedVt);
        return object;
    }
    // Builds the voice in the same storage each time. A repeated call does not refill the memory
    // or clear the recorded calls, so tests that need a fresh start do that themselves.
    uint32_t construct(uint32_t manager, uint32_t settings) {
        return GuestCall(0x0012E759).ecx(voice_).args({manager, settings}).pops(8).result(Result::Eax).run().eax;
    }
    // Pairs a released object with the first word of the voice at that moment, which shows how far
    // the destructor chain had got.
    struct Release {
        uint32_t object, vtable_seen;
        bool operator==(const Release& o) const { return object == o.object && vtable_seen == o.vtable_seen; }
    };
    std::vector<uint32_t> added;
    std::vector<Release> released;
    std::unique_ptr<FakeFn> add_ref_, release_;
    uint32_t manager_ = 0, settings_ = 0, voice_ = 0;
};

TEST_F(SoundVoiceTest, ConstructorReferencesItsManagerAndSettingsAndStartsEmpty) {
    EXPECT_EQ(construct(manager_, settings_), voice_);
    EXPECT_EQ(rd32(voice_), kVtSoundVoice);
    EXPECT_EQ(rd32(voice_ + 4), 1u);
    EXPECT_EQ(rd32(voice_ + 0x08), manager_);
    EXPECT_EQ(rd32(voice_ + 0x78), settings_);
    EXPECT_EQ(added, (std::vector<uint32_t>{manager_, settings_}));
    // The three words at 0x0C, 0x0E and 0x10 start as 0xFFFF. The flags word at 0x12 follows
    // directly and is checked below to be untouched.
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rd16(voice_ + 0x0C + 2 * i), 0xFFFFu) << i;
    EXPECT_EQ(rd8(voice_ + 0x65), 0xFFu);
    // Each pair of words is a circular list head. Both links naming the head itself means the list
    // is empty.
    for (uint32_t entry : {0x44u, 0x4Cu, 0x54u, 0x5Cu}) {
        EXPECT_EQ(rd32(voice_ + entry), voice_ + entry) << std::hex << entry;
        EXPECT_EQ(rd32(voice_ + entry + 4), voice_ + entry) << std::hex << entry;
    }
    for (uint32_t field : {0x68u, 0x6Cu, 0x7Cu}) EXPECT_EQ(rd32(voice_ + field), 0u) << std::hex << field;
    // What the constructor does not own keeps its value.
    EXPECT_EQ(rd16(voice_ + 0x12), 0xCCCCu);
    EXPECT_EQ(rd32(voice_ + 0x80), 0xCCCCCCCCu);

    // A null manager is passed through without a call.
    added.clear();
    // Constructs over the finished voice, so the zero manager field read next replaces the pointer
    // stored by the first call.
    construct(0, settings_);
    EXPECT_EQ(rd32(voice_ + 0x08), 0u);
    EXPECT_EQ(added, (std::vector<uint32_t>{settings_}));
}

// The order is fixed: detach runs once, the 3D source and the filter are freed if present,
// settings are released before the manager, and bit 0 of the argument decides whether the voice
// itself is freed.
TEST_F(SoundVoiceTest, DestructorsFreeWhatIsThereAndReleaseSettingsThenManager) {
    const struct {
        const char* name;
        bool source3d, filter3d, manager;
        uint32_t flags;
    } cases[] = {
        {"both 3D objects, freed", true, true, true, 1},
        {"a filter object only, kept", false, true, true, 0},
        {"no 3D objects and no manager", false, false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        construct(c.manager ? manager_ : 0, settings_);
        const uint32_t source = heap(220), filter = heap(28);
        // Planted after construction, so each case chooses which 3D objects the destructor finds.
        wr32(voice_ + 0x70, c.source3d ? source : 0);
        wr32(voice_ + 0x74, c.filter3d ? filter : 0);
        FakeFn detach(0x0012E164, 0), free_block(0x0012BBAA, 4);
        // The vector belongs to the fixture and still holds the releases of the previous case.
        released.clear();
        const GuestCallResult r = GuestCall(0x0012E7C1).ecx(voice_).args({c.flags}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, voice_);
        ASSERT_EQ(detach.calls.size(), 1u);
        EXPECT_EQ(detach.calls[0].ecx, voice_);
        std::vector<uint32_t> freed;
        for (const FakeCall& call : free_block.calls) freed.push_back(call.arg(0));
        std::vector<uint32_t> expected_freed;
        if (c.source3d) expected_freed.push_back(source);
        if (c.filter3d) expected_freed.push_back(filter);
        if (c.flags & 1) expected_freed.push_back(voice_);
        EXPECT_EQ(freed, expected_freed);
        // Both releases happen while the voice still carries its own table. The base table is seen
        // only after the destructor has finished.
        std::vector<Release> expected_released{{settings_, kVtSoundVoice}};
        if (c.manager) expected_released.push_back({manager_, kVtSoundVoice});
        EXPECT_EQ(released, expected_released);
        // The voice can still be read here, because the faked free records the address without
        // touching the memory.
        EXPECT_EQ(rd32(voice_), kVtBase);
    }
}

// Runs the buffer destructor over a plain voice. Only the fields the buffer part uses are added by
// hand, among them its own settings pointer at 0x88.
TEST_F(SoundVoiceTest, BufferDestructorStopsCancelsItsSixEventsAndRunsTheVoiceBody) {
    construct(manager_, settings_);
    // A different object from settings_, so the two releases can be told apart.
    const uint32_t buffer_settings = referenced();
    wr32(voice_ + 0x88, buffer_settings);
    // With no 3D objects, the only block left to free is the voice itself.
    wr32(voice_ + 0x70, 0);
    wr32(voice_ + 0x74, 0);
    FakeFn give_back(0x0012F830, 0), cancel(0x0012CC21, 4), detach(0x0012E164, 0), free_block(0x0012BBAA, 4);
    // Each fake records only its own calls, so a shared list of routine addresses is needed to
    // show the order between them.
    std::vector<uint32_t> order;
    give_back.body([&](const FakeCall&) { order.push_back(0x0012F830); });
    cancel.body([&](const FakeCall&) { order.push_back(0x0012CC21); });
    detach.body([&](const FakeCall&) { order.push_back(0x0012E164); });
    released.clear();
    EXPECT_EQ(GuestCall(0x0012FA1F).ecx(voice_).args({1}).pops(4).result(Result::Eax).run().eax, voice_);
    ASSERT_EQ(give_back.calls.size(), 1u);
    EXPECT_EQ(give_back.calls[0].ecx, voice_);
    ASSERT_EQ(cancel.calls.size(), 6u);
    for (uint32_t k = 0; k < 6; k++) {
        EXPECT_EQ(cancel.calls[k].ecx, manager_) << k;
        // The events are 32 bytes apart from offset 0x90, so the last one, k = 5, is at 0x90 + 160
        // = 0x130. Each is cancelled on the manager.
        EXPECT_EQ(cancel.calls[k].arg(0), voice_ + 0x90 + 32 * k) << k;
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{0x0012F830, 0x0012CC21, 0x0012CC21, 0x0012CC21, 0x0012CC21, 0x0012CC21,
                                            0x0012CC21, 0x0012E164}));
    EXPECT_EQ(rd32(voice_ + 0x88), 0u);
    // The table changes between the first and second release: the buffer lets go of its settings
    // under its own table, then the voice body runs under the voice table.
    EXPECT_EQ(released, (std::vector<Release>{{buffer_settings, kVtSoundBuffer},
                                              {settings_, kVtSoundVoice},
                                              {manager_, kVtSoundVoice}}));
    ASSERT_EQ(free_block.calls.size(), 1u);
    EXPECT_EQ(free_block.calls[0].arg(0), voice_);
    EXPECT_EQ(rd32(voice_), kVtBase);
}

// A range is a pointer and a count. The hardware voice form starts at entry 2 + 4 * voice and
// covers four entries, so voice 2 gives entries 10 to 13. The general form takes the first entry
// and the count as given.
TEST_F(SoundVoiceTest, NotifierRangesPointAtTheirEntriesAndArmThem) {
    const uint32_t area = heap(16 * 16);
    vavodo_fill(area, 0x01, 16 * 16);
    // The routines find the entry area through this word, so it must be set before they run.
    wr32(0x00134870, area);
    const struct {
        const char* name;
        uint32_t routine, pops;
        std::vector<uint32_t> args;
        uint32_t first, count;
    } cases[] = {
        {"hardware voice 2 (high half ignored)", 0x0012E318, 4, {0xABCD0002}, 10, 4},
        {"hardware voice 0", 0x0012E318, 4, {0}, 2, 4},
        {"any first entry", 0x0012E2FA, 8, {5, 3}, 5, 3},
        {"no entries", 0x0012E2FA, 8, {7, 0}, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vavodo_fill(area, 0x01, 16 * 16);
        const uint32_t range = heap(8);
        GuestCall call(c.routine);
        call.ecx(range).pops(c.pops);
        if (c.args.size() == 1) call.args({c.args[0]});
        else call.args({c.args[0], c.args[1]});
        call.run();
        EXPECT_EQ(rd32(range), area + 16 * c.first);
        EXPECT_EQ(rd32(range + 4), c.count);
        for (uint32_t i = 0; i < 16; i++) {
            const bool armed = i >= c.first && i < c.first + c.count;
            // Arming writes 0x80 to the last byte of a 16-byte entry. Byte 14 and the entries
            // outside the range keep the fill.
            EXPECT_EQ(rd8(area + 16 * i + 15), armed ? 0x80 : 0x01) << i;
            EXPECT_EQ(rd8(area + 16 * i + 14), 0x01) << i;
        }
    }
}

// The status is 0 unless the held bit (0x0001) is set together with started (0x0002) or stopping
// (0x8000). It is then 1, or 2 if one of the paused bits 0x0004, 0x0040 or 0x0400 is set, and
// 0x0200 adds 4. So 0x0207 gives 2 + 4 = 6.
TEST_F(SoundVoiceTest, StatusFollowsTheFlagsWordThroughTheOverride) {
    const struct {
        uint16_t flags;
        uint32_t status;
    } cases[] = {
        {0x0000, 0}, {0x0001, 0},  // idle; held, not started
        {0x8001, 1},               // stopping still reports playing
        {0x8000, 0},               // stopping without hardware voices
        {0x0002, 0},               // started without hardware voices
        {0x0003, 1}, {0x000B, 1},  // started one-shot (release sent)
        {0x0007, 2}, {0x0043, 2}, {0x0403, 2},  // each paused kind
        {0x0203, 5}, {0x0207, 6},  // looped; paused and looped
        {0xF9BB, 1},               // every bit but the paused kinds and looped
        {0x7FFD, 0}, {0x7FFE, 0},  // every bit but held, or but started
    };
    // Callers reach the query through the override's address; until the
    // override is built it forwards here, popping the status pointer.
    const uint32_t status = heap(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags);
        wr16(voice_ + 0x12, c.flags);
        // A planted value shows that a status of 0 was really written.
        wr32(status, 0xDEADBEEF);
        EXPECT_EQ(GuestCall(0x0012F10A).ecx(voice_).args({status}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd32(status), c.status);
    }
}

// Both constructors build the base voice first and then six work items of 32 bytes. An item links
// to itself, then holds its flags, the owning voice and its index.
TEST_F(SoundVoiceTest, BufferAndStreamConstructorsMakeTheirWorkItems) {
    const struct {
        const char* name;
        uint32_t routine, vtable, items;
        std::vector<uint32_t> item_flags;
        std::vector<uint32_t> heads;
        uint16_t flags;
    } cases[] = {
        {"buffer", 0x0012F350, kVtSoundBuffer, 0x90, {5, 5, 5, 0, 0, 0}, {}, 0xCCCC},
        {"stream", 0x0012FF6D, 0x001851FC, 0xD8, {5, 1, 5, 5, 0, 0}, {0x90, 0xA0, 0xB0, 0xB8, 0xC0}, 0xCCDC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears away the previous case, so the flags word starts at 0xCCCC. The buffer leaves it
        // alone and the stream sets bit 0x0010, giving 0xCCDC.
        vavodo_fill(voice_, 0xCC, 352);
        added.clear();
        EXPECT_EQ(GuestCall(c.routine).ecx(voice_).args({manager_, settings_}).pops(8).result(Result::Eax).run().eax,
                  voice_);
        EXPECT_EQ(rd32(voice_), c.vtable);
        EXPECT_EQ(rd32(voice_ + 0x78), settings_);
        EXPECT_EQ(rd32(voice_ + 0x88), settings_);
        // The settings are referenced twice, once for the pointer at 0x78 and once for the one at
        // 0x88.
        EXPECT_EQ(added, (std::vector<uint32_t>{manager_, settings_, settings_}));
        EXPECT_EQ(rd16(voice_ + 0x0C), 0xFFFFu);  // the base voice was built
        EXPECT_EQ(rd16(voice_ + 0x12), c.flags);
        for (uint32_t head : c.heads) EXPECT_EQ(rd32(voice_ + head), voice_ + head) << std::hex << head;
        for (uint32_t i = 0; i < 6; i++) {
            SCOPED_TRACE(i);
            const uint32_t item = voice_ + c.items + 32 * i;
            EXPECT_EQ(rd32(item), item);
            EXPECT_EQ(rd32(item + 4), item);
            EXPECT_EQ(rd32(item + 8), c.item_flags[i]);
            EXPECT_EQ(rd32(item + 12), voice_);
            EXPECT_EQ(rd32(item + 16), i);
        }
    }
}

TEST_F(SoundVoiceTest, WordBitRoutinesMaskAndSet) {
    const uint32_t word = heap(4);
    wr32(word, 0xAAAA5A5A);
    // The mask names the bits to keep, so a caller clearing bits passes their complement: 0x5A5A &
    // 0x0F0F = 0x0A0A. The second routine ors its bits in, and 0x0A0A becomes 0xFA0A.
    GuestCall(0x0012FAB7).ecx(word).edx(0xFFFF0F0F).run();
    EXPECT_EQ(rd32(word), 0xAAAA0A0Au);
    GuestCall(0x0012FABB).ecx(word).edx(0x0000F000).run();
    EXPECT_EQ(rd32(word), 0xAAAAFA0Au);
}

}  // namespace
