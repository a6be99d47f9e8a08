// The check that default.xbe is the release the translation was made from:
// the supported values pass, each value of another release is refused with
// its own line, and a build given the release's digest refuses any other.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sha256_text.h"
#include "runtime/supported_release.h"
#include "runtime/xbe_check.h"
#include "support/xbe_builder.h"

using vavodo_test::XbeBuilder;
namespace release = supported_release;

namespace VAVODO_TEST_FILE {

std::string check(const XbeBuilder& b) {
    const std::vector<uint8_t> image = b.build();
    return supported_release_check(image.data(), image.size());
}

// The digest in force for one test, and none after it.
class SupportedRelease : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_supported_release_digest;
        g_supported_release_digest.clear();
    }
    void TearDown() override { g_supported_release_digest = saved_; }

    std::string saved_;
};

TEST_F(SupportedRelease, TheProgramHoldsTheDigestTheBuildWasGiven) {
    std::string given = VAVODO_TEST_BUILD_DIGEST;
    for (char& c : given)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c + 32);
    EXPECT_EQ(saved_, given);
}

TEST_F(SupportedRelease, TheSupportedValuesPassWithEitherKey) {
    for (bool debug : {false, true}) {
        SCOPED_TRACE(debug ? "debug keys" : "retail keys");
        const std::vector<uint8_t> image = XbeBuilder::supported().debug_key(debug).build();
        EXPECT_EQ(xbe_check(image.data(), image.size()), "");
        EXPECT_EQ(supported_release_check(image.data(), image.size()), "");
    }
}

TEST_F(SupportedRelease, EachValueOfAnotherReleaseIsRefusedWithItsOwnLine) {
    const uint32_t table = release::kImportTable;
    const uint32_t used = release::kImportSlotsUsed;
    struct Case {
        const char* name;
        XbeBuilder image;
        std::string line;
    };
    const Case cases[] = {
        {"entry point one byte on", XbeBuilder::supported().entry_point(0x000FB71E),
         "its entry point is 0x000FB71E, not 0x000FB71D"},
        {"entry point one byte back", XbeBuilder::supported().entry_point(0x000FB71C),
         "its entry point is 0x000FB71C, not 0x000FB71D"},
        {"import table a slot on", XbeBuilder::supported().kernel_thunks(table + 4, std::vector<uint32_t>(used, 1)),
         "its kernel import table lies at 0x0016FFA4, not 0x0016FFA0"},
        {"import table a slot back", XbeBuilder::supported().kernel_thunks(table - 4, std::vector<uint32_t>(used, 1)),
         "its kernel import table lies at 0x0016FF9C, not 0x0016FFA0"},
        {"import table one entry short", XbeBuilder::supported().poke32(table + 4 * (used - 1), 0),
         "its kernel import table holds 117 entries, not the 118 the translated game calls through"},
        {"import table empty", XbeBuilder::supported().poke32(table, 0),
         "its kernel import table holds 0 entries, not the 118"},
        {"import table in no section's data", XbeBuilder::supported().raw_location(1, 0x1000, 0),
         "its kernel import table holds 0 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = check(c.image);
        EXPECT_EQ(got.rfind(c.line, 0), 0u) << got;
    }
}

// Each entry up to the table's end must import a kernel ordinal the bridge
// table names: the first and last ordinals, a data export and those beside
// the unnamed run 367..373 pass; a word without the ordinal bit, ordinal 0,
// an unnamed one, one past the last and an entry past the slots the game
// calls through are refused by their position and word.
TEST_F(SupportedRelease, EveryImportTableEntryIsAKernelOrdinalThisProgramKnows) {
    const uint32_t table = release::kImportTable;
    const uint32_t used = release::kImportSlotsUsed;
    struct Case {
        const char* name;
        uint32_t entry;  // the entry changed
        uint32_t word;
        const char* line;  // null: taken
    };
    const Case cases[] = {
        {"ordinal 1", 3, 0x80000001, nullptr},
        {"ordinal 378", 4, 0x8000017A, nullptr},
        {"a data export", 5, 0x80000010, nullptr},
        {"ordinal 366", 6, 0x8000016E, nullptr},
        {"ordinal 374", 7, 0x80000176, nullptr},
        {"no ordinal bit", 5, 0x0000002A,
         "its kernel import table's entry 5 is 0x0000002A, not a kernel ordinal this program knows"},
        {"random data", 0, 0x3A9F61C4, "its kernel import table's entry 0 is 0x3A9F61C4, not a kernel ordinal"},
        {"ordinal 0", 9, 0x80000000, "its kernel import table's entry 9 is 0x80000000, not a kernel ordinal"},
        {"ordinal 367", used - 1, 0x8000016F, "its kernel import table's entry 117 is 0x8000016F, not a kernel"},
        {"ordinal 373", 2, 0x80000175, "its kernel import table's entry 2 is 0x80000175, not a kernel"},
        {"ordinal 379", 1, 0x8000017B, "its kernel import table's entry 1 is 0x8000017B, not a kernel"},
        {"every bit but the top", 8, 0xFFFFFFFF, "its kernel import table's entry 8 is 0xFFFFFFFF, not a kernel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = check(XbeBuilder::supported().poke32(table + 4 * c.entry, c.word));
        if (c.line) {
            EXPECT_EQ(got.rfind(c.line, 0), 0u) << got;
        } else {
            EXPECT_EQ(got, "");
        }
    }
    // The entries past the slots the game calls through, up to the closing
    // zero, are bound as well.
    std::vector<uint32_t> longer(used + 2);
    for (uint32_t i = 0; i < longer.size(); i++) longer[i] = i + 1;
    EXPECT_EQ(check(XbeBuilder::supported().kernel_thunks(table, longer)), "");
    EXPECT_EQ(check(XbeBuilder::supported().kernel_thunks(table, longer).poke32(table + 4 * (used + 1), 0x00001234)),
              "its kernel import table's entry 119 is 0x00001234, not a kernel ordinal this program knows");
}

// Every place of the image the translation reads: its last byte left out of
// the sections is refused; the bytes just below and just above it are not
// part of it.
TEST_F(SupportedRelease, EveryPlaceTheTranslationReadsMustLieInOneSection) {
    for (const release::image_place& p : release::kPlaces) {
        SCOPED_TRACE(p.what);
        const uint32_t last = p.va + p.bytes - 1;
        char line[200];
        snprintf(line, sizeof line, "no %ssection of it holds %s at 0x%08X", p.code ? "code " : "", p.what, p.va);
        EXPECT_EQ(check(XbeBuilder::supported().cut(last, last + 1)), line);
        // Without its first word the import table is not there to count.
        const std::string first = check(XbeBuilder::supported().cut(p.va, p.va + 1));
        if (p.va == release::kImportTable)
            EXPECT_EQ(first, "its kernel import table holds 0 entries, not the 118 the translated game calls through");
        else
            EXPECT_EQ(first, line);
        EXPECT_EQ(check(XbeBuilder::supported().cut(p.va - 1, p.va)), "");
        EXPECT_EQ(check(XbeBuilder::supported().cut(last + 1, last + 2)), "");
    }
}

TEST_F(SupportedRelease, ACodePlaceInASectionNotMarkedExecutableIsRefused) {
    XbeBuilder b;
    b.section(".text", 0x00011000, 0x000FB000 - 0x00011000, {}, false);
    b.section(".text2", 0x000FB000, release::kImportTable - 0x000FB000, {}, true);
    b.section(".rdata", release::kImportTable, 0x001D8000 - release::kImportTable);
    b.section(".data", 0x001D8000, 0x008F1000 - 0x001D8000);
    b.kernel_thunks(release::kImportTable, std::vector<uint32_t>(release::kImportSlotsUsed, 7));
    EXPECT_EQ(check(b), "no code section of it holds the first translated routine at 0x00012000");
}

TEST_F(SupportedRelease, WithTheReleaseDigestOnlyThatImageIsTaken) {
    const std::vector<uint8_t> image = XbeBuilder::supported().build();
    std::vector<uint8_t> other = image;
    other.back() ^= 0x01;  // the same values, one byte of padding different
    const std::string digest = plat_sha256_of(image.data(), image.size());
    const std::string other_digest = plat_sha256_of(other.data(), other.size());
    ASSERT_EQ(digest.size(), 64u);
    ASSERT_NE(digest, other_digest);

    EXPECT_EQ(supported_release_check(other.data(), other.size()), "") << "no digest: the values decide";
    g_supported_release_digest = digest;
    EXPECT_EQ(supported_release_check(image.data(), image.size()), "");
    EXPECT_EQ(supported_release_check(other.data(), other.size()),
              "its SHA-256 is " + other_digest + ", not the supported release's " + digest);
    // A value that differs is named before the digest.
    const std::vector<uint8_t> moved = XbeBuilder::supported().entry_point(0x000FB720).build();
    EXPECT_EQ(supported_release_check(moved.data(), moved.size()), "its entry point is 0x000FB720, not 0x000FB71D");
}

}  // namespace
