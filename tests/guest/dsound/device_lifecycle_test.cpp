// The device's life and the creation of buffers and streams on it: start-up
// with its four internal looping buffers, references, the release that lets
// the device die, the speaker configuration, and creation failing at each
// allocation without leaking or writing the caller's pointer.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

const uint32_t kInternalFormat = 0x00133A48, kInternalData = 0x00133A08;

// The library's objects with their real tables and routines; the audio
// manager, the sound voices and the voice routines a buffer entry reaches
// are faked, as is the library allocator (numbered calls, one may fail).
class DeviceLife : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        const struct {
            uint32_t table;
            uint32_t slots[3];
        } tables[] = {
            {0x00185124, {0x0012A371, 0x00128BD3, 0x0012AFE5}},  // device
            {0x0018513C, {0x0012A4FC, 0x00128BD3, 0x00128BE0}},  // voice record
            {0x00185148, {0x0012A83B, 0x0012919D, 0x001291E4}},  // buffer
            {0x00185188, {0x0012B809, 0x00128BD3, 0x00128BE0}},  // buffer settings
            {0x00185194, {0x0012B728, 0x00128BD3, 0x00128BE0}},  // stream settings
            {0x0018517C, {0x00129995, 0x00128BD3, 0x00128BE0}},  // the base
        };
        ImagePlanter planter;
        for (const auto& t : tables)
            for (uint32_t k = 0; k < 3; k++) planter.u32(t.table + 4 * k, t.slots[k]);
        // The internal buffers' format: 16-bit mono PCM at 48 kHz.
        planter.u16(kInternalFormat, 1).u16(kInternalFormat + 2, 1).u32(kInternalFormat + 4, 48000);
        planter.u32(kInternalFormat + 8, 96000).u16(kInternalFormat + 12, 2).u16(kInternalFormat + 14, 16);
        planter.u32(0x001340E0, 0x00010001);
        wr32(kDevicePointer, 0);
        wr32(kShutdownFlag, 0);

        alloc_ = std::make_unique<FakeFn>(0x0012BB42, 12);
        alloc_->body([this](const FakeCall& c) {
            ++allocations;
            g_eax = 0;
            if (allocations == fail_at) return;
            g_eax = heap(c.arg(1) ? c.arg(1) : 4);
            vavodo_fill(g_eax, 0, c.arg(1));
            allocated.insert(g_eax);
        });
        free_ = std::make_unique<FakeFn>(0x0012BBAA, 4);
        free_->body([this](const FakeCall& c) { freed.push_back(c.arg(0)); });
        // Objects of the fakes: counted references, destroyed through the
        // base deleting destructor.
        fake_vt_ = heap(12);
        wr32(fake_vt_, 0x00129995);
        wr32(fake_vt_ + 4, 0x00128BD3);
        wr32(fake_vt_ + 8, 0x00128BE0);
        const auto born = [this](uint32_t object) {
            wr32(object, fake_vt_);
            wr32(object + 4, 1);
            g_eax = object;
        };
        manager_ = std::make_unique<FakeFn>(0x0012C3F7, 4);
        manager_->body([born](const FakeCall& c) { born(c.ecx); });
        manager_start_ = std::make_unique<FakeFn>(0x0012CE51, 0);
        manager_start_->returns_eax(0);
        manager_work_ = std::make_unique<FakeFn>(0x0012C99C, 0);  // the faked manager has no work lists
        sound_voice_ = std::make_unique<FakeFn>(0x0012F350, 8);
        sound_voice_->body([born](const FakeCall& c) {
            born(c.ecx);
            wr32(c.ecx + 0x88, c.arg(1));
        });
        stream_voice_ = std::make_unique<FakeFn>(0x0012FF6D, 8);
        stream_voice_->body([born](const FakeCall& c) { born(c.ecx); });
        prepare_ = std::make_unique<FakeFn>(0x0012F7F2, 0);
        prepare_->body([this](const FakeCall&) { g_eax = prepare_status; });
        prepare_stream_ = std::make_unique<FakeFn>(0x0012FAD7, 0);
        prepare_stream_->returns_eax(0);
        data_changed_ = std::make_unique<FakeFn>(0x0012F99F, 4);
        data_changed_->returns_eax(0);
        replay_ = std::make_unique<FakeFn>(0x0012F505, 0);
        replay_->returns_eax(0);
        play_ = std::make_unique<FakeFn>(0x0012F553, 4);
        play_->returns_eax(0);
        stop_ = std::make_unique<FakeFn>(0x0012F66C, 4);
        stop_->returns_eax(0);
        status_ = std::make_unique<FakeFn>(0x0012F10A, 4);
        status_->body([this](const FakeCall& c) {
            wr32(c.arg(0), playing_polls > 0 ? 1 : 0);
            if (playing_polls > 0) --playing_polls;
            g_eax = 0;
        });
        speakers_ = std::make_unique<FakeFn>(0x000FA6A5, 0);
        speakers_->returns_eax(0x00020002);
        bins_ = std::make_unique<FakeFn>(0x00128E8F, 4);
        bins_->body([this](const FakeCall& c) {
            std::vector<uint32_t> list;
            if (c.arg(0))
                for (uint32_t i = 0; i < rd32(c.arg(0)); i++) list.push_back(rd32(rd32(c.arg(0) + 4) + 8 * i));
            bin_lists.push_back(list);
        });
    }
    void TearDown() override {
        for (auto* f : {&alloc_, &free_, &manager_, &manager_start_, &manager_work_, &sound_voice_, &stream_voice_,
                        &prepare_, &prepare_stream_, &data_changed_, &replay_, &play_, &stop_, &status_, &speakers_,
                        &bins_})
            f->reset();
        DSoundTest::TearDown();
    }
    // The create entry; the public pointer (0xEEEEEEEE when not written).
    uint32_t create_device(uint32_t* status = nullptr) {
        const uint32_t out = heap(4);
        wr32(out, 0xEEEEEEEE);
        const uint32_t s = GuestCall(0x0012B9DE).args({7, out, 9}).pops(12).result(Result::Eax).run().eax;
        if (status) *status = s;
        return rd32(out);
    }
    uint32_t release_device(uint32_t public_pointer) {
        return GuestCall(0x00128C77).args({public_pointer}).pops(4).result(Result::Eax).run().eax;
    }
    static uint32_t refs(uint32_t object) { return rd32(object + 4); }
    // A buffer description: {size, flags, bytes, format, bins, input bin}.
    uint32_t description(uint32_t flags, uint32_t bytes) {
        const uint32_t d = heap(24);
        const uint32_t words[] = {24, flags, bytes, kInternalFormat, 0, 0};
        for (uint32_t k = 0; k < 6; k++) wr32(d + 4 * k, words[k]);
        return d;
    }

    uint32_t allocations = 0, fail_at = 0, prepare_status = 0, playing_polls = 0;
    std::set<uint32_t> allocated;
    std::vector<uint32_t> freed;
    std::vector<std::vector<uint32_t>> bin_lists;
    uint32_t fake_vt_ = 0;
    std::unique_ptr<FakeFn> alloc_, free_, manager_, manager_start_, manager_work_, sound_voice_, stream_voice_, prepare_,
        prepare_stream_, data_changed_, replay_, play_, stop_, status_, speakers_, bins_;
};

TEST_F(DeviceLife, StartUpCreateAgainAndRelease) {
    const uint32_t public_pointer = create_device();
    const uint32_t device = rd32(kDevicePointer);
    ASSERT_NE(device, 0u);
    EXPECT_EQ(public_pointer, device + 8);
    EXPECT_EQ(refs(device), 6u);  // its own, the caller's, four internal buffers

    // Four internal buffers over bins 0-30, each with the image's data, looping.
    const std::vector<std::vector<uint32_t>> expected_bins = {
        {0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 15}, {16, 17, 18, 19, 20, 21, 22, 23},
        {24, 25, 26, 27, 28, 29, 30}};
    EXPECT_EQ(bin_lists, expected_bins);
    ASSERT_EQ(play_->calls.size(), 4u);
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t slot = rd32(device + 24 + 4 * k);
        ASSERT_NE(slot, 0u);
        const uint32_t buffer = slot - 28, settings = rd32(slot);
        EXPECT_EQ(rd32(buffer), 0x00185148u);
        EXPECT_EQ(rd32(settings + 0xB8), kInternalData);
        EXPECT_EQ(rd32(settings + 0xBC), 64u);
        EXPECT_EQ(play_->calls[k].ecx, rd32(buffer + 32));
        EXPECT_EQ(play_->calls[k].arg(0), 1u);
    }
    const uint32_t settings = rd32(device + 8);
    EXPECT_EQ(rd32(settings + 8), 0x00010001u);  // the override
    EXPECT_TRUE(speakers_->calls.empty());

    // A second create: the same device, one more reference.
    EXPECT_EQ(create_device(), public_pointer);
    EXPECT_EQ(refs(device), 7u);

    // Releases to 6 drop only.
    EXPECT_EQ(release_device(public_pointer), 6u);
    EXPECT_TRUE(stop_->calls.empty());
    EXPECT_EQ(rd32(kDevicePointer), device);

    // To 5: the internal buffers stop, are waited for and released, and the
    // device dies.
    playing_polls = 2;
    EXPECT_EQ(release_device(public_pointer), 0u);
    EXPECT_EQ(stop_->calls.size(), 4u);
    EXPECT_GE(status_->calls.size(), 6u);
    EXPECT_EQ(rd32(kDevicePointer), 0u);
    // Everything the start-up allocated is freed, once.
    EXPECT_EQ(std::set<uint32_t>(freed.begin(), freed.end()), allocated);
    EXPECT_EQ(freed.size(), allocated.size());
}

TEST_F(DeviceLife, SpeakerConfiguration) {
    const struct {
        uint32_t override_word, expected;
        bool queried;
    } rows[] = {
        {0x00010001, 0x00010001, false},
        {0x00000002, 0x00000002, false},
        {0x00000003, 0x00020002, true},
        {0x00040000, 0x00020002, true},
        {0x0003FFFF, 0x00020002, true},
        {0x00030002, 0x00030002, false},  // the highest word kept
        {0x00040002, 0x00020002, true},   // the first past it
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.override_word);
        ImagePlanter().u32(0x001340E0, r.override_word);
        const uint32_t at = heap(168);
        const size_t queries = speakers_->calls.size();
        EXPECT_EQ(GuestCall(0x0012AF75).ecx(at).pops(0).result(Result::Eax).run().eax, at);
        EXPECT_EQ(rd32(at + 8), r.expected);
        EXPECT_EQ(speakers_->calls.size() - queries, r.queried ? 1u : 0u);
        EXPECT_EQ(rd32(at), 0x0018517Cu);
        EXPECT_EQ(rd32(at + 4), 1u);
        for (uint32_t b = 0; b < 32; b++) EXPECT_EQ(rd8(at + 0x14 + b), b < 31 ? 1 : 0) << b;
    }
}

TEST_F(DeviceLife, CreationFailingAtEachStep) {
    create_device();
    const uint32_t device = rd32(kDevicePointer);
    const uint32_t held = refs(device);
    const struct {
        const char* name;
        uint32_t flags, fail_step, prepare;
        uint32_t status;
    } rows[] = {
        {"the buffer", 0, 1, 0, 0x8007000E},
        {"its settings", 0, 2, 0, 0x8007000E},
        {"its sound voice", 0, 3, 0, 0x8007000E},
        {"the 3D record", 0x10, 3, 0, 0x8007000E},
        {"the 3D voice", 0x10, 4, 0, 0x8007000E},
        {"voice preparation", 0, 0, 0x88780032, 0x88780032},
        {"2D success", 0, 0, 0, 0},
        {"3D success", 0x10, 0, 0, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        allocated.clear();
        freed.clear();
        fail_at = r.fail_step ? allocations + r.fail_step : 0;
        prepare_status = r.prepare;
        const uint32_t out = heap(4);
        wr32(out, 0xEEEEEEEE);
        const uint32_t status = GuestCall(0x0012B824)
                                    .args({device + 8, description(r.flags, 0), out, 0x55})
                                    .pops(16)
                                    .result(Result::Eax)
                                    .run()
                                    .eax;
        EXPECT_EQ(status, r.status);
        if (r.status != 0) {
            EXPECT_EQ(rd32(out), 0xEEEEEEEEu);
            EXPECT_EQ(std::set<uint32_t>(freed.begin(), freed.end()), allocated);
            EXPECT_EQ(refs(device), held);
            continue;
        }
        const uint32_t buffer = rd32(out) - 28, settings = rd32(buffer + 28);
        EXPECT_EQ(refs(buffer), 1u);
        EXPECT_EQ(refs(settings), 2u);  // its field and the attach
        EXPECT_EQ(rd32(settings + 0xB8), 0u);
        EXPECT_EQ(rd32(settings + 0xC4), 0u);
        const bool listed = rd32(buffer + 20) != buffer + 20;
        EXPECT_EQ(listed, r.flags == 0x10);
        EXPECT_EQ(refs(device), held + 1);
        GuestCall(0x00128C92).args({rd32(out)}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(refs(device), held);
    }

    // After shutdown neither create entry does anything.
    wr32(kShutdownFlag, 1);
    const uint32_t out = heap(4);
    wr32(out, 0xEEEEEEEE);
    const size_t before = allocations;
    for (uint32_t entry : {0x0012B824u, 0x0012B749u})
        EXPECT_EQ(
            GuestCall(entry).args({device + 8, description(0, 0), out, 0}).pops(16).result(Result::Eax).run().eax,
            0x80004005u);
    EXPECT_EQ(allocations, before);
    EXPECT_EQ(rd32(out), 0xEEEEEEEEu);
}

TEST_F(DeviceLife, StreamsAndTheOneDeviceBuffer) {
    // With no device, the one-device entry creates it; afterwards the device
    // is held by its own reference, its internal buffers and the new buffer.
    const uint32_t out = heap(4);
    EXPECT_EQ(GuestCall(0x0012BA25).args({description(0, 0), out}).pops(8).result(Result::Eax).run().eax, 0u);
    const uint32_t device = rd32(kDevicePointer);
    ASSERT_NE(device, 0u);
    EXPECT_EQ(refs(device), 6u);
    EXPECT_EQ(rd32(rd32(out) - 28 + 8), device);

    // A stream: the object itself is the public pointer.
    const uint32_t stream_out = heap(4), d = heap(24);
    const uint32_t words[] = {0, 4, kInternalFormat, 0, 0, 0};
    for (uint32_t k = 0; k < 6; k++) wr32(d + 4 * k, words[k]);
    EXPECT_EQ(GuestCall(0x0012B749).args({device + 8, d, stream_out, 0}).pops(16).result(Result::Eax).run().eax, 0u);
    const uint32_t stream = rd32(stream_out);
    EXPECT_EQ(rd32(stream), 0x00185160u);
    EXPECT_EQ(rd32(stream + 4), 0x00185154u);
    EXPECT_EQ(rd32(rd32(stream + 32) + 0xB8), 4u);
    EXPECT_EQ(rd32(stream + 8 + 4), device);

    // A stream whose settings cannot be had is released through its own slot 1.
    FakeFn release(0, 4);
    FakeVtable(0x00185160).slot(4, release);
    fail_at = allocations + 2;
    wr32(stream_out, 0xEEEEEEEE);
    EXPECT_EQ(GuestCall(0x0012B749).args({device + 8, d, stream_out, 0}).pops(16).result(Result::Eax).run().eax,
              0x8007000Eu);
    EXPECT_EQ(rd32(stream_out), 0xEEEEEEEEu);
    ASSERT_EQ(release.calls.size(), 1u);
    EXPECT_EQ(release.calls[0].arg(0), release.calls[0].ecx);
}

}  // namespace
