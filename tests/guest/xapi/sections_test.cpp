// Named sections of the image: the lookup over the planted header table
// with the kernel's case-insensitive compare, and loads and frees counted by
// the real kernel at header + 24.
#include <gtest/gtest.h>

#include <cstring>

#include "xapi_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Image addresses of the routines under test. Each takes one argument: a name for the lookup, the
// load and the free by name, a header's address for the other three.
const uint32_t kGetHandle = 0x000F9C3B, kLoadByHandle = 0x000F9CA2, kFreeByHandle = 0x000F9CC3,
               kLoad = 0x000F9CE1, kFree = 0x000F9CFC, kSize = 0x000F9D17;
// Kernel import slots for the string compare, the load and the unload, which the tests replace
// with fakes.
const uint32_t kEqualString = 0x00170058, kLoadSlot = 0x0017005C, kUnloadSlot = 0x00170060;

class Sections : public XapiTest {
protected:
    // Four headers of which the image header counts three: the fourth is
    // there to show the count is read.
    void SetUp() override {
        XapiTest::SetUp();
        // Each header is 56 bytes, with the section's address at 4, its size at 8, the name
        // pointer at 20 and the load count at 24. The count is not set here, and
        // LoadsAreCountedByTheKernel expects it to start at 0.
        headers = heap(4 * 56);
        const char* names[] = {"LevelOne", "snd", "FILM", "hidden"};
        for (uint32_t i = 0; i < 4; i++) {
            const uint32_t name = heap(16);
            vavodo_copy_in(name, names[i], static_cast<uint32_t>(std::strlen(names[i])) + 1);
            wr32(headers + 56 * i + 4, 0x00400000 + 0x10000 * i);
            wr32(headers + 56 * i + 8, 0x1000 + i);
            wr32(headers + 56 * i + 20, name);
        }
        // The image header's count and table address, which the lookup reads. Raising the count to
        // 4 would make "hidden" visible.
        wr32(0x0001011C, 3);
        wr32(0x00010120, headers);
    }
    uint32_t by_name(uint32_t routine, const char* name) {
        const uint32_t text = heap(32);
        vavodo_copy_in(text, name, static_cast<uint32_t>(std::strlen(name)) + 1);
        return GuestCall(routine).args({text}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t by_handle(uint32_t routine, uint32_t header) {
        return GuestCall(routine).args({header}).pops(4).result(Result::Eax).run().eax;
    }
    uint32_t headers = 0;
};

// A handle is the header's own address: "SND" at index 1 gives headers + 56. A hit leaves the last
// error at 0xAA; a miss sets 1168.
TEST_F(Sections, LookupIgnoresCaseAndStopsAtTheCount) {
    struct Case {
        const char* name;
        int index;  // -1: none
    } cases[] = {{"levelone", 0}, {"SND", 1}, {"Film", 2}, {"hidden", -1}, {"", -1}, {"snd2", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_last_error(0xAA);
        const uint32_t h = by_name(kGetHandle, c.name);
        EXPECT_EQ(h, c.index < 0 ? 0xFFFFFFFFu : headers + 56 * c.index);
        EXPECT_EQ(last_error(), c.index < 0 ? 1168u : 0xAAu);
    }
}

TEST_F(Sections, TheCompareIsAskedCaseInsensitive) {
    SlotFake equal(kEqualString, 12);
    // The register is nonzero but its low byte is 0, so a test of the whole register would wrongly
    // accept the first header.
    equal.returns_eax(0xFFFFFF00);  // only the low byte is the answer
    EXPECT_EQ(by_name(kGetHandle, "snd"), 0xFFFFFFFFu);
    // One compare for each counted header; the fourth is not asked about.
    ASSERT_EQ(equal.calls.size(), 3u);
    for (const FakeCall& call : equal.calls) {
        EXPECT_EQ(call.arg(2), 1u);
        EXPECT_EQ(call.ra, 0x000F9C3Eu);
    }
    EXPECT_EQ(rd32(equal.calls[2].arg(1) + 4), rd32(headers + 2 * 56 + 20));
}

TEST_F(Sections, LoadsAreCountedByTheKernel) {
    const uint32_t snd = headers + 56;
    EXPECT_EQ(by_name(kLoad, "snd"), 0x00410000u);
    EXPECT_EQ(by_name(kLoad, "SND"), 0x00410000u);
    EXPECT_EQ(rd32(snd + 24), 2u);
    EXPECT_TRUE(called(0x000F9CE3, kLoadByHandle));
    // Frees by name and by handle lower the same count that the loads raised, here from 2 to 1 and
    // then to 0.
    EXPECT_EQ(by_name(kFree, "snd"), 1u);
    EXPECT_EQ(rd32(snd + 24), 1u);
    EXPECT_EQ(by_handle(kFreeByHandle, snd), 1u);
    EXPECT_EQ(rd32(snd + 24), 0u);
    EXPECT_EQ(by_handle(kLoadByHandle, headers), 0x00400000u);
    EXPECT_EQ(rd32(headers + 24), 1u);
    EXPECT_EQ(by_handle(kSize, snd), 0x1001u);
    // The uncounted fourth header still gives its size: only the name lookup respects the count.
    EXPECT_EQ(by_handle(kSize, headers + 3 * 56), 0x1003u) << "no check of the handle";
}

TEST_F(Sections, UnknownNamesLeaveTheLookupsError) {
    for (uint32_t routine : {kLoad, kFree}) {
        SCOPED_TRACE(routine);
        SlotFake load(kLoadSlot, 4), unload(kUnloadSlot, 4);
        set_last_error(0xAA);
        // The lookup's miss is 0xFFFFFFFF, but load and free turn it into 0 and never hand it to
        // the kernel.
        EXPECT_EQ(by_name(routine, "nothing"), 0u);
        EXPECT_EQ(last_error(), 1168u);
        EXPECT_TRUE(load.calls.empty());
        EXPECT_TRUE(unload.calls.empty());
    }
}

TEST_F(Sections, KernelFailures) {
    SlotFake load(kLoadSlot, 4), unload(kUnloadSlot, 4);
    load.returns_eax(0xC0000017);
    unload.returns_eax(0xC0000008);
    // A failed status is not returned; the routine answers 0 and leaves the translated code, 8 for
    // no memory, as the last error.
    EXPECT_EQ(by_handle(kLoadByHandle, headers), 0u);
    EXPECT_EQ(last_error(), 8u);
    EXPECT_EQ(load.calls[0].arg(0), headers);
    EXPECT_EQ(load.calls[0].ra, 0x000F9CA3u);
    // The lookup still uses the real compare, so "film" finds "FILM" at index 2 before the faked
    // unload refuses it.
    EXPECT_EQ(by_name(kFree, "film"), 0u);
    EXPECT_EQ(last_error(), 6u);
    EXPECT_EQ(unload.calls[0].arg(0), headers + 2 * 56);
    EXPECT_EQ(unload.calls[0].ra, 0x000F9CC4u);
}

}  // namespace
