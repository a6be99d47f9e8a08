// The title's data drives: directories, links, the metadata file and the
// section copies made by the real kernel in the temporary save folder, and
// the statuses and calls a script of kernel answers brings out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "xapi_disk_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;

// Guest routines under test: the first maps both drives by way of two calls to the second.
const uint32_t kMapBoth = 0x000FE2B4, kMapOne = 0x000FDF80;
const uint32_t kCreate = 0x00170050, kClose = 0x0016FFDC, kWrite = 0x00170034, kSet = 0x00170038,
               kTime = 0x0016FFC4, kLink = 0x00170090, kQuery = 0x0017003C;
// Printed with the planted \"%08X\" format, this gives the directory name 4D470017 seen in the
// paths.
const uint32_t kTitle = 0x4D470017;
const char* const kTdata = "\\Device\\Harddisk0\\Partition1\\TDATA";
const char* const kUdata = "\\Device\\Harddisk0\\Partition1\\UDATA";

// Plants the strings, counted names and section list that the mapping routines read from fixed
// addresses. The tests then either let the real kernel work in the temporary save folder or
// replace kernel slots with fakes to script failures and inspect arguments.
class TitleDrives : public XapiDiskTest {
protected:
    void SetUp() override {
        XapiDiskTest::SetUp();
        cstr(0x00184D2C, "%08X");
        counted(0x001D8100, "\\??\\T:");
        counted(0x001D8108, kTdata);
        counted(0x001D8110, "\\??\\U:");
        counted(0x001D8118, kUdata);
        cstr(0x001850CC, "$$XTMETA");
        cstr(0x001850C0, "$$XTIMAGE");
        cstr(0x001850B4, "$$XSIMAGE");
        cstr(0x00184FE8, "\\TitleMeta.xbx");
        cstr(0x00184FFC, "\\TitleImage.xbx");
        cstr(0x00185010, "\\SaveImage.xbx");
        // Five pieces make the metadata text: byte order mark, key, equals sign, title name and
        // line end.
        wstr(0x00184E8C, u"%c%s%c%s%s");
        wstr(0x00185048, u"TitleName");
        wstr(0x0018508C, u"\r\n");
        wr32(0x0001011C, 0);  // no sections unless a test adds them
        // Room for four headers of 56 bytes. add_section does not check this, so a test can add
        // four sections at most.
        wr32(0x00010120, heap(4 * 56));
    }
    static void cstr(uint32_t at, const std::string& s) {
        vavodo_copy_in(at, s.c_str(), static_cast<uint32_t>(s.size()) + 1);
    }
    // Sizes are in bytes: two for each UTF-16 unit and two for the terminator.
    void wstr(uint32_t at, const std::u16string& s) {
        vavodo_copy_in(at, s.c_str(), 2 * static_cast<uint32_t>(s.size()) + 2);
    }
    uint32_t wtext(const std::u16string& s) {
        const uint32_t a = heap(2 * static_cast<uint32_t>(s.size()) + 2);
        wstr(a, s);
        return a;
    }
    // Writes the 8-byte counted form: length without the terminator, capacity with it, then the
    // text's address. The link name for T: has 6 characters, giving 6 and 7.
    void counted(uint32_t at, const std::string& s) {
        wr16(at, static_cast<uint16_t>(s.size()));
        wr16(at + 2, static_cast<uint16_t>(s.size() + 1));
        wr32(at + 4, text(s));
    }
    // A section named `name` (one of the three above) holding `bytes`.
    void add_section(const char* name, const std::string& bytes) {
        // The new header goes at the current end of the list, and the count is raised last. The
        // fields filled are the data address at +4, the size at +8 and the name at +20.
        const uint32_t n = rd32(0x0001011C), header = rd32(0x00010120) + 56 * n;
        const uint32_t data = heap(static_cast<uint32_t>(bytes.size()) + 1);
        vavodo_copy_in(data, bytes.data(), static_cast<uint32_t>(bytes.size()));
        wr32(header + 4, data);
        wr32(header + 8, static_cast<uint32_t>(bytes.size()));
        wr32(header + 20, text(name));
        wr32(0x0001011C, n + 1);
    }
    uint32_t map_both(uint32_t name) {
        return GuestCall(kMapBoth).args({kTitle, name}).pops(8).result(Result::Eax).run().eax;
    }
    // Calls the single mapping directly, with the title directory already in text form. A `name`
    // of 0 means no title name, and a nonzero `touch` asks for the directory's write time to be
    // set.
    uint32_t map_one(uint32_t link, uint32_t base, uint32_t name, uint32_t touch, uint32_t create = 1) {
        return GuestCall(kMapOne).args({link, base, text("4D470017"), create, name, touch}).pops(24)
            .result(Result::Eax).run().eax;
    }
    // A missing link yields a readable text, so a failed comparison shows it plainly.
    static std::string link_target(const char* name) {
        std::string target;
        return xbox_symlink_target(name, &target) ? target : "(none)";
    }
    fs::path tdata() const { return save / "TDATA" / "4D470017"; }
    fs::path udata() const { return save / "UDATA" / "4D470017"; }
};

TEST_F(TitleDrives, BothDrivesOnTheRealKernel) {
    EXPECT_EQ(map_both(wtext(u"Marrow")), 0u);
    EXPECT_TRUE(fs::is_directory(tdata()));
    EXPECT_TRUE(fs::is_directory(udata()));
    EXPECT_EQ(link_target("\\??\\T:"), std::string(kTdata) + "\\4D470017");
    EXPECT_EQ(link_target("\\??\\U:"), std::string(kUdata) + "\\4D470017");
    // The first mapping never gets metadata; the second gets the generated text.
    EXPECT_TRUE(fs::is_empty(tdata()));
    EXPECT_EQ(read_all(udata() / "TitleMeta.xbx"), utf16le(u"\xFEFFTitleName=Marrow\r\n"));
    EXPECT_TRUE(called(0x000FE2CB, 0x000FF763));
    EXPECT_TRUE(called(0x000FE2E7, kMapOne));
    EXPECT_TRUE(called(0x000FE305, kMapOne));
    // A second start finds everything in place and rewrites nothing.
    write_all(udata() / "TitleMeta.xbx", "kept");
    // Only the links are forgotten; directories and files stay, as on a new start. The links must
    // then be made again, while the metadata file keeps its planted text despite the different
    // name.
    xbox_symlinks_reset_for_tests();
    EXPECT_EQ(map_both(wtext(u"Other")), 0u);
    EXPECT_EQ(read_all(udata() / "TitleMeta.xbx"), "kept");
    EXPECT_EQ(link_target("\\??\\U:"), std::string(kUdata) + "\\4D470017");
}

TEST_F(TitleDrives, ABaseEndingInABackslash) {
    // The length goes in as 35 and comes back as 34, so the joined path has a single backslash
    // before 4D470017.
    counted(0x001D8118, std::string(kUdata) + "\\");
    EXPECT_EQ(map_one(0x001D8110, 0x001D8118, 0, 0), 0u);
    EXPECT_EQ(rd16(0x001D8118), std::strlen(kUdata)) << "the caller's length field loses the backslash";
    EXPECT_EQ(link_target("\\??\\U:"), std::string(kUdata) + "\\4D470017");
    EXPECT_TRUE(fs::is_directory(udata()));
}

TEST_F(TitleDrives, SectionsGiveTheMetadataAndTheCopies) {
    // Added in a different order from the one they are used in, so they have to be found by name.
    add_section("$$XSIMAGE", "save image");
    add_section("$$XTMETA", "meta section");
    add_section("$$XTIMAGE", "title image");
    // A name is given as well, yet the metadata section wins over the generated text.
    EXPECT_EQ(map_one(0x001D8110, 0x001D8118, wtext(u"Marrow"), 0), 0u);
    EXPECT_EQ(read_all(udata() / "TitleMeta.xbx"), "meta section");
    EXPECT_EQ(read_all(udata() / "TitleImage.xbx"), "title image");
    EXPECT_EQ(read_all(udata() / "SaveImage.xbx"), "save image");
    EXPECT_TRUE(called(0x000FE266, 0x000FDE99));
    EXPECT_TRUE(called(0x000FE289, 0x000FDE99));
}

TEST_F(TitleDrives, NoMetadataSectionAndNoNameStillCopiesTheSections) {
    add_section("$$XTIMAGE", "title image");
    add_section("$$XSIMAGE", "save image");
    // An empty name generates no metadata, and this must not end the routine before the two
    // copies.
    EXPECT_EQ(map_one(0x001D8110, 0x001D8118, wtext(u""), 0), 0u);
    EXPECT_FALSE(fs::exists(udata() / "TitleMeta.xbx"));
    EXPECT_EQ(read_all(udata() / "TitleImage.xbx"), "title image");
    EXPECT_EQ(read_all(udata() / "SaveImage.xbx"), "save image");
}

TEST_F(TitleDrives, AnExistingDirectoryIsLinkedWithoutWrites) {
    fs::create_directories(udata());
    // Both calls are faked to record them: with `create` and `touch` at 0 and no name, the routine
    // has nothing to write and only makes the link.
    SlotFake write(kWrite, 32), set(kSet, 20);
    EXPECT_EQ(map_one(0x001D8110, 0x001D8118, 0, 0, 0), 0u);
    EXPECT_TRUE(write.calls.empty());
    EXPECT_TRUE(set.calls.empty());
    EXPECT_EQ(link_target("\\??\\U:"), std::string(kUdata) + "\\4D470017");
}

// Scripted answers: the base and directory creates, the metadata create,
// the query, the write and the link.
struct Script {
    uint32_t base = 0, directory = 0, metadata = 0, write = 0, link = 0;
};

TEST_F(TitleDrives, StatusesAlongTheWay) {
    // A handle is closed for each create that succeeded, whichever step fails later: a failed
    // write closes all three and makes no link. 0xC0000035 is accepted from the metadata create,
    // as the file is there already, but returned as an error when it comes from the link.
    struct Case {
        Script script;
        uint32_t result;
        uint32_t closes, links;
    } cases[] = {
        {{0xC0000103, 0, 0, 0, 0}, 0, 2, 1},           // not a directory at the base: nothing to close
        {{0xC0000022, 0, 0, 0, 0}, 0xC0000022, 0, 0},
        {{0, 0xC0000034, 0, 0, 0}, 0xC0000034, 1, 0},
        {{0, 0, 0xC0000035, 0, 0}, 0, 2, 1},           // the metadata file exists
        {{0, 0, 0xC0000022, 0, 0}, 0xC0000022, 2, 0},
        {{0, 0, 0, 0xC000007F, 0}, 0xC000007F, 3, 0},  // the disk is full
        {{0, 0, 0, 0, 0xC0000035}, 0xC0000035, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.script.base << " " << c.script.directory << " "
                                        << c.script.metadata << " " << c.script.write << " " << c.script.link);
        SlotFake create(kCreate, 36), close(kClose, 4), query(kQuery, 20), write(kWrite, 32), link(kLink, 8);
        create.body([&](const FakeCall& call) {
            // The call is already in the list when its body runs, so n is 1 for the base, 2 for
            // the directory and 3 for the metadata file.
            const size_t n = create.calls.size();
            wr32(call.arg(0), 0x48000500 + static_cast<uint32_t>(n));
            // The body sets eax itself, because the answer changes from call to call.
            g_eax = n == 1 ? c.script.base : n == 2 ? c.script.directory : c.script.metadata;
        });
        query.returns_eax(0).body([](const FakeCall& call) { wr64(call.arg(2) + 40, 0); });
        write.returns_eax(c.script.write);
        link.returns_eax(c.script.link);
        EXPECT_EQ(map_one(0x001D8110, 0x001D8118, wtext(u"M"), 0), c.result);
        EXPECT_EQ(close.calls.size(), c.closes);
        EXPECT_EQ(link.calls.size(), c.links);
        // An early failure cuts the list short, so the arguments of each create are checked only
        // if it was reached.
        if (!create.calls.empty()) {
            const FakeCall& b = create.calls[0];
            EXPECT_EQ(b.arg(1), 0x100001u);
            EXPECT_EQ(b.arg(5), 0x80u);
            EXPECT_EQ(b.arg(6), 3u);
            EXPECT_EQ(b.arg(7), 3u);
            EXPECT_EQ(b.arg(8), 0x4021u);
            // The return address ties the recorded call to one place in the routine, so the three
            // creates cannot be mistaken for one another.
            EXPECT_EQ(b.ra, 0x000FDFC5u);
        }
        if (create.calls.size() > 1) {
            EXPECT_EQ(create.calls[1].arg(1), 0x120117u);
            EXPECT_EQ(create.calls[1].ra, 0x000FE082u);
        }
        if (create.calls.size() > 2) {
            const FakeCall& m = create.calls[2];
            EXPECT_EQ(m.arg(1), 0x40100000u);
            EXPECT_EQ(m.arg(5), 4u);
            EXPECT_EQ(m.arg(6), 1u);
            EXPECT_EQ(m.arg(7), 3u);
            EXPECT_EQ(m.arg(8), 0x22u);
            EXPECT_EQ(m.ra, 0x000FE16Bu);
        }
        if (!link.calls.empty()) { EXPECT_EQ(link.calls[0].ra, 0x000FE2A7u); }
    }
}

TEST_F(TitleDrives, TheFirstFailureStopsTheSecondMapping) {
    SlotFake create(kCreate, 36);
    create.returns_eax(0xC000007F);
    EXPECT_EQ(map_both(wtext(u"M")), 0xC000007Fu);
    // A second mapping would have begun with another create, so a single call proves it was not
    // started.
    EXPECT_EQ(create.calls.size(), 1u);
}

TEST_F(TitleDrives, TouchSetsOnlyTheLastWriteTime) {
    SlotFake time(kTime, 4), set(kSet, 20);
    // A fixed time makes the whole record predictable.
    time.body([](const FakeCall& call) { wr64(call.arg(0), 0x01D9000012345678ull); });
    std::vector<uint8_t> record(40);
    // Copied out during the call, since the argument points to guest memory that may be reused
    // after it returns.
    set.body([&](const FakeCall& call) { vavodo_copy_out(record.data(), call.arg(2), 40); });
    EXPECT_EQ(map_one(0x001D8110, 0x001D8118, 0, 1), 0u);
    ASSERT_EQ(set.calls.size(), 1u);
    EXPECT_EQ(set.calls[0].arg(3), 40u);
    EXPECT_EQ(set.calls[0].arg(4), 4u);
    EXPECT_EQ(set.calls[0].ra, 0x000FE0BBu);
    EXPECT_EQ(time.calls[0].ra, 0x000FE0A6u);
    std::vector<uint8_t> expected(40);
    const uint64_t t = 0x01D9000012345678ull;
    // The last write time is the third of the 8-byte times, at offset 16. The rest stays zero,
    // which tells the kernel to leave the other times and the attributes alone.
    std::memcpy(expected.data() + 16, &t, 8);
    EXPECT_EQ(record, expected);
}

}  // namespace
