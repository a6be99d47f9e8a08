// The effects-image loader over faked system-library routines: no device,
// section and file modes, the status built from the last error, and the
// order of the clean-up.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dsound_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Runs the guest's loader at 0x0012A16F against fakes that log their names into order and answer
// from a table. SetUp fills the table for a run in which nothing fails; a test overwrites the
// answers it needs, calls load() with flags 1 for a section or 0 for a file, and compares the
// returned status, the logged order and the recorded arguments. The log and the recorded calls
// both grow from load to load, so a test that loads more than once clears order when it wants to
// see one run by itself.
const uint32_t kLookup = 0x000F9C3B, kSize = 0x000F9D17, kLoad = 0x000F9CA2, kRelease = 0x000F9CC3;
const uint32_t kCreate = 0x000F9A92, kFileSize = 0x000F9A57, kRead = 0x000F95E9, kClose = 0x000F9C1D;
const uint32_t kLastError = 0x000F9FD1, kAllocate = 0x0012BB42, kFree = 0x0012BBAA, kDownload = 0x00128D76;

class EffectsLoader : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        const struct {
            uint32_t address, pops;
            const char* name;
        } fakes[] = {{kLookup, 4, "lookup"},   {kSize, 4, "size"},     {kLoad, 4, "load"},
                     {kRelease, 4, "release"}, {kCreate, 28, "create"}, {kFileSize, 8, "file size"},
                     {kRead, 20, "read"},      {kClose, 4, "close"},    {kLastError, 0, "last error"},
                     {kAllocate, 12, "allocate"}, {kFree, 4, "free"},  {kDownload, 20, "download"}};
        for (const auto& f : fakes) {
            auto fake = std::make_unique<FakeFn>(f.address, f.pops);
            const std::string name = f.name;
            // Name and address are captured by value: f and the table it refers to are gone once
            // SetUp returns, while the bodies run later, inside the tests.
            fake->body([this, name, address = f.address](const FakeCall& c) {
                order.push_back(name);
                const auto answer = answers.find(address);
                // A routine without an entry answers 0. That covers free, and the last error until
                // a test sets one.
                g_eax = answer == answers.end() ? 0 : answer->second;
                // The byte count is stored even when the read is told to fail, so a failing read
                // shows that the loader goes by the return value and not by the count.
                if (address == kRead) wr32(c.arg(3), read_count);
            });
            fakes_[f.address] = std::move(fake);
        }
        enter_ = std::make_unique<SlotFake>(kSlotEnterCs, 4);
        leave_ = std::make_unique<SlotFake>(kSlotLeaveCs, 4);
        // Only leaving the lock is logged; entering it has to be checked through enter_->calls.
        leave_->body([this](const FakeCall&) { order.push_back("leave"); });
        wr32(kDevicePointer, 0x02345670);
        name_ = heap(16);
        ImagePlanter().cstr(name_, "DSPImage");
        answers = {{kLookup, 0x00190000}, {kSize, 0x1000},     {kLoad, 0x02500000}, {kRelease, 1},
                   {kCreate, 0x44},       {kFileSize, 0x1000}, {kRead, 1},          {kClose, 1},
                   {kAllocate, 0x02600000}, {kDownload, 0}};
    }
    void TearDown() override {
        fakes_.clear();
        enter_.reset();
        leave_.reset();
        DSoundTest::TearDown();
    }
    uint32_t load(uint32_t flags) {
        // Four dword arguments make up the 16 bytes popped. The second and fourth are marker
        // values that must turn up again as the download's last two arguments.
        return GuestCall(0x0012A16F)
            .args({name_, 0x02700000, flags, 0x02710000})
            .pops(16)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // at() throws for an address SetUp did not fake, where operator[] would add a null entry and
    // dereference it.
    FakeFn& fake(uint32_t address) { return *fakes_.at(address); }

    std::map<uint32_t, uint32_t> answers;
    std::vector<std::string> order;
    uint32_t read_count = 0x1000, name_ = 0;
    std::map<uint32_t, std::unique_ptr<FakeFn>> fakes_;
    std::unique_ptr<SlotFake> enter_, leave_;
};

TEST_F(EffectsLoader, WithoutADeviceOnlyTheLockIsTaken) {
    wr32(kDevicePointer, 0);
    // Both modes must stop at the missing device, so each load logs its leave and nothing else.
    for (const uint32_t flags : {0u, 1u}) EXPECT_EQ(load(flags), 0x88780032u);
    EXPECT_EQ(order, (std::vector<std::string>{"leave", "leave"}));
    EXPECT_EQ(enter_->calls.size(), 2u);
}

TEST_F(EffectsLoader, SectionImageIsDownloadedAndReleasedWhateverTheDownloadSays) {
    for (const uint32_t result : {0u, 0x88780032u}) {
        SCOPED_TRACE(result);
        order.clear();
        answers[kDownload] = result;
        EXPECT_EQ(load(1), result);
        EXPECT_EQ(order, (std::vector<std::string>{"lookup", "size", "load", "download", "release", "leave"}));
    }
    // Clearing order does not clear the recorded calls, so index 0 is still the first round, the
    // one whose download succeeded.
    EXPECT_EQ(fake(kLookup).calls[0].arg(0), name_);
    EXPECT_EQ(fake(kRelease).calls[0].arg(0), 0x00190000u);
    EXPECT_EQ(fake(kDownload).calls[0].args,
              (std::vector<uint32_t>{0x02345670, 0x02500000, 0x1000, 0x02700000, 0x02710000}));
}

TEST_F(EffectsLoader, MissingSectionGivesTheLastErrorAndReleasesNothing) {
    answers[kLookup] = 0xFFFFFFFF;
    answers[kLastError] = 1168;
    // 1168 is 0x490, hence 0x80070490. The lookup gave no handle, so there is none to release.
    EXPECT_EQ(load(1), 0x80070490u);
    EXPECT_EQ(order, (std::vector<std::string>{"lookup", "last error", "leave"}));
}

// The last error as a status: negative values as they are, positive ones
// into the 0x80070000 family; 0 lets the loader go on.
TEST_F(EffectsLoader, FailedSectionLoadStatuses) {
    // 0x8007000E is negative as a signed value and passes unchanged. 0x12345 is positive and keeps
    // only its low 16 bits: 0x80070000 | 0x2345 = 0x80072345.
    const struct {
        uint32_t error, status;
    } cases[] = {{0x8007000E, 0x8007000E}, {0x12345, 0x80072345}};
    for (const auto& c : cases) {
        answers[kLoad] = 0;
        answers[kLastError] = c.error;
        EXPECT_EQ(load(1), c.status);
    }
    EXPECT_TRUE(fake(kDownload).calls.empty());
    // The lookup succeeded in both rounds, so its handle is released each time although the load
    // gave nothing.
    EXPECT_EQ(fake(kRelease).calls.size(), 2u);
}

TEST_F(EffectsLoader, FileImagePassesTheBytesReadToTheDownload) {
    // Smaller than the file size of 0x1000, so the length given to the download can be told apart
    // from the length allocated and requested.
    read_count = 0x900;
    EXPECT_EQ(load(0), 0u);
    EXPECT_EQ(order,
              (std::vector<std::string>{"create", "file size", "allocate", "read", "download", "free", "close", "leave"}));
    EXPECT_EQ(fake(kCreate).calls[0].args, (std::vector<uint32_t>{name_, 0x80000000, 1, 0, 3, 0, 0}));
    EXPECT_EQ(fake(kFileSize).calls[0].args, (std::vector<uint32_t>{0x44, 0}));
    EXPECT_EQ(fake(kAllocate).calls[0].args, (std::vector<uint32_t>{kTagData, 0x1000, 0}));
    EXPECT_EQ(fake(kRead).calls[0].arg(0), 0x44u);
    EXPECT_EQ(fake(kRead).calls[0].arg(1), 0x02600000u);
    EXPECT_EQ(fake(kRead).calls[0].arg(2), 0x1000u);
    EXPECT_EQ(fake(kDownload).calls[0].arg(2), 0x900u);
    EXPECT_EQ(fake(kFree).calls[0].arg(0), 0x02600000u);
    EXPECT_EQ(fake(kClose).calls[0].arg(0), 0x44u);
}

TEST_F(EffectsLoader, ReadFailureFreesThenClosesThenLeaves) {
    answers[kRead] = 0;
    answers[kLastError] = 23;
    // 23 is 0x17. The last error is fetched before free and close, so the status describes the
    // read and not a clean-up call.
    EXPECT_EQ(load(0), 0x80070017u);
    EXPECT_EQ(order, (std::vector<std::string>{"create", "file size", "allocate", "read", "last error", "free", "close",
                                               "leave"}));
}

TEST_F(EffectsLoader, FileFailuresBeforeTheRead) {
    answers[kAllocate] = 0;
    // A null allocation gives this status without asking for the last error. The file is already
    // open and must be closed, but there is no buffer to free.
    EXPECT_EQ(load(0), 0x8007000Eu);
    EXPECT_EQ(order, (std::vector<std::string>{"create", "file size", "allocate", "close", "leave"}));
    order.clear();
    // A failed create answers 0xFFFFFFFF, not 0, and leaves nothing to close. The null allocation
    // set above still stands but is not reached.
    answers[kCreate] = 0xFFFFFFFF;
    answers[kLastError] = 2;
    EXPECT_EQ(load(0), 0x80070002u);
    EXPECT_EQ(order, (std::vector<std::string>{"create", "last error", "leave"}));
}

}  // namespace
