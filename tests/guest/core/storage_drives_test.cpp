// Storage drives, save drives with their block texts and used fraction,
// memory-unit slots, cluster rounding and save size, and the console
// language with its separator and number texts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "save_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kTemplate = 0x00300000, kBigTexts = 0x17DEB4, kLanguage = 0x1D7FE0;
constexpr uint32_t kSettingCode = 0x0016F400;  // the fake kernel import the language slot names

// Copies bytes up to the first zero, which is left out. There is no length limit, so the address
// must hold a terminated text; a zero first byte gives an empty string.
std::string narrow(uint32_t a) {
    std::string s;
    for (uint8_t c; (c = rd8(a)) != 0; a++) s += static_cast<char>(c);
    return s;
}

class StorageDrives : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The path template: its word names a four-byte text whose first
        // character the letter replaces.
        ImagePlanter().cstr(kTemplate, "?:\\").u32(0x1D7FE4, kTemplate).u32(kLanguage, 0xFFFFFFFF);
        // The slot holds a code address, so the guest's indirect call lands wherever a FakeFn is
        // placed at kSettingCode. A test that leaves the language unread needs that fake in place
        // before it asks for the language.
        ImagePlanter().u32(0x170098, kSettingCode);
    }

    // The 12 bytes are a type word at +0, the enumeration handle at +4 and the four-byte path text
    // at +8. A letter of 0 puts the terminator first, so the path reads as empty.
    uint32_t drive(uint8_t letter) {
        const uint32_t d = heap(12);
        GuestCall(0x000F0C60).ecx(d).args({letter}).pops(4).result(Result::Eax).run();
        return d;
    }
    // A disk-space answer in blocks of 16384 bytes (total, free for the caller).
    static void answer_space(FakeFn& space, uint64_t total, uint64_t free) {
        // Captured by value, because the fake runs this body after answer_space has returned and
        // its parameters are gone.
        space.body([=](const FakeCall& c) {
            wr64(c.arg(1), free);
            wr64(c.arg(2), total);
            wr64(c.arg(3), free + 1);
            g_eax = 1;
        });
    }
};

TEST_F(StorageDrives, ConstructorsDestructorAndLetters) {
    const uint32_t d = drive('E');
    EXPECT_EQ(rd32(d), 0x184134u);
    EXPECT_EQ(rd32(d + 4), 0xFFFFFFFFu);
    EXPECT_EQ(narrow(d + 8), "E:\\");
    EXPECT_EQ(GuestCall(0x000F0CA0).ecx(d).pops(0).result(Result::Al).run().eax & 0xFF, uint32_t('E'));
    GuestCallResult r = GuestCall(0x000F0CB0).ecx(d).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.edx & 0xFF, uint32_t('E'));
    const uint32_t u = heap(12);
    // This constructor takes the object's address on the stack instead of in ecx, and no letter:
    // it sets U by itself.
    r = GuestCall(0x000F0DA0).args({u}).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, u);
    EXPECT_EQ(r.ecx, 0u);
    EXPECT_EQ(narrow(u + 8), "U:\\");
    // 0x4000 is 16384, the block size by which the refresh test multiplies its block counts.
    EXPECT_EQ(GuestCall(0x000F0C90).pops(0).result(Result::Eax).run().eax, 0x4000u);
    // Destructor: -1 with nothing open, else the close of the enumeration.
    FakeFn close(0x000FB65D, 4);
    close.returns_eax(1);
    // The handle is still the constructor's -1. The single close counted below, over both
    // destructor calls, shows that this one closed nothing.
    EXPECT_EQ(GuestCall(0x000F0D80).ecx(d).pops(0).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    wr32(d + 4, 0x77);
    // A spoiled type word and a made-up open handle show that the destructor rewrites both fields,
    // not just closes.
    wr32(d, 0x1234);
    EXPECT_EQ(GuestCall(0x000EF600).ecx(d).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(d), 0x184134u);
    EXPECT_EQ(rd32(d + 4), 0xFFFFFFFFu);
    ASSERT_EQ(close.calls.size(), 1u);
    EXPECT_EQ(close.calls[0].arg(0), 0x77u);
}

TEST_F(StorageDrives, ALetterOfZeroHasNoSpaceAndNoEnumeration) {
    FakeFn space(0x000FA0A3, 16), start(0x000FB50F, 8);
    // Three 64-bit results of 8 bytes each need the 24 bytes of out.
    const uint32_t d = drive(0), out = heap(24);
    EXPECT_EQ(GuestCall(0x000F0CB0).ecx(d).pops(0).result(Result::Regs).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000F0CC0).ecx(d).args({out, out + 8, out + 16}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000F0E10).ecx(d).args({heap(836)}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_TRUE(space.calls.empty());
    EXPECT_TRUE(start.calls.empty());
}

TEST_F(StorageDrives, EnumerationStartClosesAnOpenHandleFirst) {
    FakeFn close(0x000FB65D, 4), start(0x000FB50F, 8), next(0x000FB616, 8);
    // Each fake records only its own calls, so the order between two fakes needs a log they share.
    std::vector<std::string> order;
    close.body([&](const FakeCall&) { order.push_back("close"); });
    start.body([&](const FakeCall&) { order.push_back("start"); g_eax = 0x99; });
    next.returns_eax(5);
    const uint32_t d = drive('U'), find = heap(836);
    wr32(d + 4, 0x42);
    EXPECT_EQ(GuestCall(0x000F0E10).ecx(d).args({find}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(order, (std::vector<std::string>{"close", "start"}));
    EXPECT_EQ(close.calls[0].arg(0), 0x42u);
    EXPECT_EQ(start.calls[0].args, (std::vector<uint32_t>{d + 8, find}));
    EXPECT_EQ(rd32(d + 4), 0x99u);
    // The next step passes on the handle that the start stored, 0x99, and hands back the callee's
    // 5 unchanged.
    EXPECT_EQ(GuestCall(0x000F0D60).ecx(d).args({find}).pops(4).result(Result::Eax).run().eax, 5u);
    EXPECT_EQ(next.calls[0].args, (std::vector<uint32_t>{0x99, find}));
    // No saved game: -1 kept, answer 0; the letter change closes it too.
    start.body([&](const FakeCall&) { g_eax = 0xFFFFFFFF; });
    EXPECT_EQ(GuestCall(0x000F0E10).ecx(d).args({find}).pops(4).result(Result::Eax).run().eax, 0u);
    // The failed start left -1 in the handle field, so an open handle has to be written by hand
    // for the letter change to close.
    wr32(d + 4, 0x43);
    EXPECT_EQ(GuestCall(0x000F0DE0).ecx(d).args({'F'}).pops(4).result(Result::Al).run().eax & 0xFF, uint32_t('F'));
    EXPECT_EQ(close.calls.back().arg(0), 0x43u);
    EXPECT_EQ(narrow(d + 8), "F:\\");
}

TEST_F(StorageDrives, ClusterRoundingAndSaveSize) {
    FakeFn cluster(0x000FA524, 4);
    const uint32_t d = drive('U');
    // eax is count rounded up to a whole number of clusters and edx the remainder of (count +
    // cluster - 1) / cluster. For 832 in clusters of 512 the sum is 1343, which is 2 * 512 + 319,
    // giving 1024 and 319. A cluster size of 0 skips the division and returns the count as it is.
    struct Case {
        uint32_t cluster, count, eax, edx;
    } cases[] = {{512, 832, 1024, 319}, {512, 1024, 1024, 511}, {16384, 832, 16384, 831}, {16384, 0, 0, 16383},
                 {0, 832, 832, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cluster);
        cluster.returns_eax(c.cluster);
        const GuestCallResult r = GuestCall(0x000F0D40).ecx(d).args({c.count}).pops(4).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.eax);
        EXPECT_EQ(r.edx, c.edx);
        EXPECT_EQ(GuestCall(0x000F0D30).ecx(d).pops(0).result(Result::Eax).run().eax, 2 * c.cluster);
    }
    EXPECT_EQ(cluster.calls.back().arg(0), d + 8);
    // n = 808: (808 + 24) and 4096 rounded, plus two clusters, on drive U.
    struct Size {
        // With 16384 both parts round up to one cluster, and two more clusters make 65536. With
        // 512 the parts are 1024 and 4096, plus 1024, making 6144. With 0 nothing is rounded or
        // added, which leaves 4928.
        uint32_t cluster, bytes;
    } sizes[] = {{16384, 16384 + 16384 + 32768}, {512, 1024 + 4096 + 1024}, {0, 832 + 4096}};
    for (const Size& s : sizes) {
        cluster.returns_eax(s.cluster);
        cluster.calls.clear();
        EXPECT_EQ(GuestCall(0x000EF790).args({808}).pops(0).result(Result::Eax).run().eax, s.bytes);
        // One cluster query for each of the two roundings and one for the doubled cluster size.
        ASSERT_EQ(cluster.calls.size(), 3u);
        EXPECT_EQ(narrow(cluster.calls[0].arg(0)), "U:\\");
    }
}

TEST_F(StorageDrives, RefreshGivesBlockTextsAndTheUsedFraction) {
    FakeFn space(0x000FA0A3, 16);
    // Language 2 selects the comma and also the big text at kBigTexts + 4 * 2, planted next. Being
    // already set, it needs no setting query.
    wr32(kLanguage, 2);
    ImagePlanter().u32(kBigTexts + 8, 0x00300100).cstr(0x00300100, "LOTS").f32(0x170628, 1000.0f);
    const uint64_t B = 0x4000;
    // Above 50,000 blocks a count shows the language's big text and enters the fraction as 50,000.
    // So 50001 total with 49000 free gives (50000 - 49000) / 50000 = 0.02. In the wrapped case
    // used is -1, the planted 1000 is added, and 999 / 100 gives 9.99.
    struct Case {
        const char* name;
        uint64_t total_blocks, free_blocks;
        const char *total_text, *free_text;
        float fraction;
    } cases[] = {
        {"49999", 49999, 20000, "49,999", "20,000", vavodo_f32(29999.0 / 49999.0)},
        {"50000", 50000, 50000, "50,000", "50,000", 0.0f},
        {"50001 free below", 50001, 49000, "LOTS", "49,000", vavodo_f32(1000.0 / 50000.0)},
        {"50001 free 50000", 50001, 50000, "LOTS", "50,000", 0.0f},
        {"big free above", 90000, 60000, "LOTS", "LOTS", 0.0f},
        // Free above total: the used count wraps, its top bit set, so the
        // image's unsigned-conversion constant is added.
        {"used wraps", 100, 101, "100", "101", vavodo_f32((-1.0 + 1000.0) / 100.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra 5 and 3 bytes are less than a block and must vanish when the byte counts are
        // divided down to whole blocks.
        answer_space(space, c.total_blocks * B + 5, c.free_blocks * B + 3);
        const uint32_t d = heap(104);
        // The constructor runs the refresh itself, so texts and fraction are ready on return. Its
        // second argument ends up in the byte at +36.
        GuestCall(0x000EFCE0).ecx(d).args({'U', 1}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(rd32(d), 0x17D6E4u);
        EXPECT_EQ(rd8(d + 36), 1u);
        EXPECT_EQ(narrow(d + 16), c.total_text);
        EXPECT_EQ(narrow(d + 24), c.free_text);
        EXPECT_EQ(rdf(d + 12), c.fraction);
    }
    // A total of 0: 0 / 0, a NaN and no fault.
    answer_space(space, 0, 0);
    const uint32_t d = heap(104);
    GuestCall(0x000EFCE0).ecx(d).args({'U', 0}).pops(8).result(Result::Eax).run();
    // A NaN is unequal even to itself, so this needs isnan in place of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(rdf(d + 12)));
    EXPECT_EQ(narrow(d + 16), "0");
    // A failed query empties the texts and keeps the fraction.
    space.body([](const FakeCall&) { g_eax = 0; });
    // Replaces the NaN left by the zero total with a value that can be compared after the failed
    // query.
    wrf(d + 12, 0.5f);
    EXPECT_EQ(GuestCall(0x000EF620).ecx(d).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(narrow(d + 16), "");
    EXPECT_EQ(rdf(d + 12), 0.5f);
    // Default constructor: no letter, no query.
    space.calls.clear();
    // The object is reused with U still in its path, so a zero byte at +8 must have been written
    // by this constructor.
    GuestCall(0x000F0170).ecx(d).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd8(d + 8), 0u);
    EXPECT_TRUE(space.calls.empty());
}

TEST_F(StorageDrives, LanguageSeparatorsThroughThePermutedCaseTable) {
    // The four jump targets line up with languages 3 to 6, whose separators are '.', ' ', ' ' and
    // '.'. Languages outside that range get the comma.
    ImagePlanter().words(0xF0590, {0x000F058A, 0x000F0587, 0x000F0587, 0x000F058A});
    const char want[] = {',', ',', '.', ' ', ' ', '.'};
    FakeFn setting(kSettingCode, 20);
    uint32_t value = 0;
    // The setting comes back through the pointer in argument 2 and the status in eax, where 0 is
    // success. value is captured by reference, so each round can change the answer.
    setting.body([&](const FakeCall& c) {
        wr32(c.arg(2), value);
        g_eax = 0;
    });
    for (uint32_t lang = 1; lang <= 7; lang++) {
        SCOPED_TRACE(lang);
        value = lang;
        // Forces a fresh read. The second routine below then answers from the stored word, which
        // is why seven languages cost just seven reads. The unsupported 7 is stored as 1.
        wr32(kLanguage, 0xFFFFFFFF);
        const uint32_t sep = GuestCall(0x000F0550).pops(0).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(sep, uint32_t(lang == 7 ? ',' : want[lang - 1]));
        EXPECT_EQ(rd32(kLanguage), lang == 7 ? 1u : lang);
        EXPECT_EQ(GuestCall(0x000F0520).pops(0).result(Result::Eax).run().eax, lang == 7 ? 1u : lang);
    }
    EXPECT_EQ(setting.calls.size(), 7u) << "read once per uncached language";
    EXPECT_EQ(setting.calls[0].arg(0), 7u);
    EXPECT_EQ(setting.calls[0].arg(3), 4u);
    // A failing status gives 0, stored as 1.
    setting.body([](const FakeCall& c) {
        // A usable 3 is written despite the failing status, so the answer 1 shows that the output
        // is ignored on failure.
        wr32(c.arg(2), 3);
        g_eax = 0xC0000001;
    });
    wr32(kLanguage, 0xFFFFFFFF);
    EXPECT_EQ(GuestCall(0x000F0520).pops(0).result(Result::Eax).run().eax, 1u);
}

TEST_F(StorageDrives, NumberTextsGetSeparatorsPerGroupOfThree) {
    ImagePlanter().words(0xF0590, {0x000F058A, 0x000F0587, 0x000F0587, 0x000F058A});
    const uint32_t out = heap(32);
    // Groups are counted from the right: 999 gets no separator, 1000 is the first value with one,
    // and 1234567 splits into 1, 234 and 567.
    struct Case {
        uint32_t language, value;
        const char* want;
    } cases[] = {{1, 1, "1"},          {1, 999, "999"},          {1, 1000, "1,000"}, {2, 12345, "12,345"},
                 {1, 1234567, "1,234,567"}, {3, 1234567, "1.234.567"}, {4, 12345, "12 345"}};
    for (const Case& c : cases) {
        wr32(kLanguage, c.language);
        GuestCall(0x000F05A0).args({c.value, out}).pops(0).result(Result::None).run();
        EXPECT_EQ(narrow(out), c.want);
    }
}

TEST_F(StorageDrives, MemoryUnitSlotsAndTheDeletingDestructors) {
    const uint32_t unit = heap(16);
    GuestCallResult r = GuestCall(0x000EF610).ecx(unit).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, unit);
    EXPECT_EQ(r.ecx, 0xFFFFFFFFu);
    EXPECT_EQ(r.edx, 0xFFFFFFFFu);
    EXPECT_EQ(rd32(unit), 0x184118u);
    EXPECT_EQ(rd8(unit + 12), 0u);
    r = GuestCall(0x000F0640).ecx(unit).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.edx, 0xFFFFFFFFu);
    FakeFn unmount(0x00169C14, 8), release(0x000FFDE6, 0);
    // The callee pops nothing, so the number of arguments to record is stated separately.
    release.args(1);
    GuestCall(0x000F0660).ecx(unit).pops(0).result(Result::None).run();
    EXPECT_TRUE(unmount.calls.empty());
    r = GuestCall(0x000F0620).ecx(unit).args({2, 1}).pops(8).result(Result::Regs).run();
    EXPECT_EQ(r.ecx, 2u);
    EXPECT_EQ(r.edx, 1u);
    EXPECT_EQ(GuestCall(0x000F0640).ecx(unit).pops(0).result(Result::Regs).run().eax, 1u);
    // The byte at +12 decides whether the destructor unmounts. It was 0 in the earlier call, which
    // therefore made no unmount call; the destructor clears it again afterwards.
    wr8(unit + 12, 1);
    // Flag 0 destroys the object but keeps its memory, while flag 1 also releases it. Both return
    // the object's address.
    EXPECT_EQ(GuestCall(0x000F0690).ecx(unit).args({0}).pops(4).result(Result::Eax).run().eax, unit);
    ASSERT_EQ(unmount.calls.size(), 1u);
    EXPECT_EQ(unmount.calls[0].args, (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(rd8(unit + 12), 0u);
    EXPECT_TRUE(release.calls.empty());
    GuestCall(0x000F0690).ecx(unit).args({1}).pops(4).result(Result::Eax).run();
    ASSERT_EQ(release.calls.size(), 1u);
    EXPECT_EQ(release.calls[0].arg(0), unit);
    // The drives' deleting destructors.
    FakeFn close(0x000FB65D, 4);
    // Both routines leave the plain drive's type word behind, even though the refreshing drive's
    // constructor stores 0x17D6E4.
    for (uint32_t address : {0x000F0E60u, 0x000EFD50u}) {
        for (uint32_t flags : {0u, 1u}) {
            release.calls.clear();
            const uint32_t d = heap(104);
            // With no enumeration open, the destructor has nothing to close.
            wr32(d + 4, 0xFFFFFFFF);
            EXPECT_EQ(GuestCall(address).ecx(d).args({flags}).pops(4).result(Result::Eax).run().eax, d);
            EXPECT_EQ(rd32(d), 0x184134u);
            // The flag serves as the expected count: 0 means no release, 1 means one.
            EXPECT_EQ(release.calls.size(), flags);
        }
    }
}

TEST_F(StorageDrives, TheFreeEntryMatchesTheDeletingDestructorWithFlagOne) {
    FakeFn release(0x000FFDE6, 0);
    release.args(1);
    const uint32_t unit = heap(16);
    g_esi = 0x5E5E5E5E;
    GuestCall(0x000F0690).ecx(unit).args({1}).pops(4).result(Result::Eax).run();
    ASSERT_EQ(release.calls.size(), 1u);
    const uint32_t via_routine = release.calls[0].arg(0);
    // The entry: [esp] this (the GuestCall return-address slot), the saved
    // esi, the return address, the flags; esi = this.
    g_esi = unit;
    // Four words leave the stack: this, the saved esi, the return address and the flags. pops(12)
    // counts the three beyond the return-address slot. The saved esi is set to unit too, so esi
    // still holds it at the end.
    const GuestCallResult r = GuestCall(0x000F06C3).ra(unit).args({unit, 0x00012345, 1}).pops(12)
                                  .result(Result::Eax).run();
    ASSERT_EQ(release.calls.size(), 2u);
    EXPECT_EQ(release.calls[1].arg(0), via_routine);
    EXPECT_EQ(r.eax, unit);
    EXPECT_EQ(g_esi, unit);
}

class StorageLanguage : public XapiTest {};

TEST_F(StorageLanguage, TheKernelsSettingAnswersOne) {
    // Forces a real read. This fixture plants no setting fake, so the answer comes from the kernel
    // that the test runtime supplies.
    wr32(kLanguage, 0xFFFFFFFF);
    EXPECT_EQ(GuestCall(0x000F0520).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(kLanguage), 1u);
}

}  // namespace
}  // namespace vavodo_test
