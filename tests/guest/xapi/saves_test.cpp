// Saved games end to end over the real kernel's folders (the file routines
// faked over the kernel), and their failures through recording fakes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "heap_validator.h"
#include "kernel_file_fakes.h"
#include "xapi_disk_fixture.h"

using namespace vavodo_test;
namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

class Saves : public XapiDiskTest {
protected:
    void SetUp() override {
        XapiDiskTest::SetUp();
        files = std::make_unique<KernelFileFakes>();
        // Called after the fakes exist and before any test body runs.
        use_saved_game_services();
    }
    void TearDown() override {
        files.reset();
        XapiDiskTest::TearDown();
    }

    // Disposition 1 makes a new save only, 3 opens an existing one and 4 does either. The answer
    // is an error code, 0 for success, and the path buffer is optional.
    uint32_t create(const std::string& root, const std::u16string& name, uint32_t disposition, uint32_t flags = 0,
                    uint32_t out = 0, uint32_t size = 0) {
        return GuestCall(0x000FB1DC)
            .args({text(root), wide(name), disposition, flags, out, size})
            .pops(24)
            .result(Result::Eax)
            .run()
            .eax;
    }
    uint32_t remove(const std::string& root, const std::u16string& name) {
        return GuestCall(0x000FB43F).args({text(root), wide(name)}).pops(8).result(Result::Eax).run().eax;
    }
    // Answers a search handle, or 0xFFFFFFFF with the reason in the last error. On success the
    // record already holds the first save.
    uint32_t first(const std::string& root, uint32_t record) {
        return GuestCall(0x000FB50F).args({text(root), record}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t next(uint32_t handle, uint32_t record) {
        return GuestCall(0x000FB616).args({handle, record}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t close_search(uint32_t handle) {
        return GuestCall(0x000FB65D).args({handle}).pops(4).result(Result::Eax).run().eax;
    }
    // Every save under a root: directory path and name.
    std::set<std::pair<std::string, std::u16string>> list(const std::string& root) {
        std::set<std::pair<std::string, std::u16string>> saves;
        // The record is 320 bytes of directory search data, 260 bytes of path at 320 and the name
        // in the remaining 256 bytes at 580.
        const uint32_t record = heap(836);
        const uint32_t h = first(root, record);
        // There is no handle to close here, and the last error is left for the caller to look at.
        if (h == 0xFFFFFFFF) return saves;
        // The record is stored before next() is asked, because first() has already filled it and
        // each next() overwrites it.
        do saves.insert({guest_text(record + 320), guest_wide(record + 580)});
        while (next(h, record));
        // 18 means no more files. Any other code would mean that the search broke off.
        EXPECT_EQ(last_error(), 18u);
        EXPECT_EQ(close_search(h), 1u);
        return saves;
    }
    std::string hash_of(const std::u16string& name) {
        const uint32_t out = heap(16);
        GuestCall(0x000FAD99).args({wide(name), out, 0}).pops(12).run();
        return guest_text(out);
    }
    // The exact bytes expected in a metadata file: the mark, the name line, an optional extra line
    // and the kind line.
    static std::string metadata(const std::u16string& name, const std::u16string& extra = u"") {
        return utf16le(u"\xFEFFName=" + name + u"\r\n" + extra + u"Kind=2\r\n");
    }

    std::unique_ptr<KernelFileFakes> files;
};

TEST_F(Saves, CreateMakesTheDirectoryAndItsMetadata) {
    const uint32_t out = heap(64);
    EXPECT_EQ(create("U:\\", u"abc", 4, 0, out, 64), 0u);
    // The root, the twelve digits of the name's hash and a closing backslash, so a file name can
    // be appended directly.
    EXPECT_EQ(guest_text(out), "U:\\006100620063\\");
    const fs::path dir = title / "006100620063";
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(read_all(dir / "SaveMeta.xbx"), metadata(u"abc"));

    EXPECT_EQ(create("U:\\", u"signed", 4, 1), 0u);
    const fs::path flagged = title / hash_of(u"signed") / "SaveMeta.xbx";
    // Flag 1 adds its line between the name and the kind.
    EXPECT_EQ(read_all(flagged), metadata(u"signed", u"Sig\r\n")) << "the flagged format";
}

TEST_F(Saves, CreatingTwice) {
    EXPECT_EQ(create("U:\\", u"abc", 4), 0u);
    const fs::path dir = title / "006100620063";
    const uint64_t day = 864000000000ull;
    // The directory is set back two days, so a touch shows clearly in its time whatever the
    // clock's precision.
    const uint64_t before = folder_time("U:\\006100620063") - 2 * day;
    ASSERT_EQ(folder_time("U:\\006100620063", before), before);
    // The stored name matches, so the refusal is 183 (already exists) and not the 82 given for a
    // foreign save. The directory is touched even though the call fails.
    EXPECT_EQ(create("U:\\", u"abc", 1), 183u) << "create new on an existing save";
    EXPECT_GT(folder_time("U:\\006100620063"), before + day) << "touched";
    const uint32_t out = heap(64);
    EXPECT_EQ(create("U:\\", u"abc", 4, 0, out, 64), 0u);
    EXPECT_EQ(guest_text(out), "U:\\006100620063\\");
    EXPECT_EQ(create("U:\\", u"abc", 3, 0, out, 64), 0u) << "open existing";
    EXPECT_EQ(read_all(dir / "SaveMeta.xbx"), metadata(u"abc")) << "never rewritten";
}

// A short buffer is not an error. With 16 bytes the path and its terminator fit but the backslash
// does not; 17 is the first size that takes both; 8 leaves seven characters, "U:\0061".
TEST_F(Saves, ThePathBufferTakesWhatFits) {
    EXPECT_EQ(create("U:\\", u"abc", 4), 0u);
    const std::string path = "U:\\006100620063";  // 15 characters
    struct Case {
        uint32_t size;
        std::string text;
    } cases[] = {{16, path}, {17, path + "\\"}, {64, path + "\\"}, {8, "U:\\0061"}};
    for (const Case& c : cases) {
        const uint32_t out = heap(80);
        // The filler has no zero byte, so the text read back ends correctly only if the routine
        // wrote a terminator.
        vavodo_fill(out, 0xEE, 80);
        EXPECT_EQ(create("U:\\", u"abc", 3, 0, out, c.size), 0u);
        EXPECT_EQ(guest_text(out), c.text) << c.size;
    }
}

// Another name stored under the hash of "abc" stands for a hash collision. An open reports the
// mismatch, 1169, while both ways of creating answer 82, and neither may change the stored file.
TEST_F(Saves, OpeningASaveWhoseNameDiffers) {
    const fs::path dir = title / "006100620063";
    fs::create_directories(dir);
    write_all(dir / "SaveMeta.xbx", metadata(u"other"));
    EXPECT_EQ(create("U:\\", u"abc", 3), 1169u);
    EXPECT_EQ(create("U:\\", u"abc", 4), 82u) << "another save holds this hash";
    EXPECT_EQ(create("U:\\", u"abc", 1), 82u);
    EXPECT_EQ(read_all(dir / "SaveMeta.xbx"), metadata(u"other"));
    EXPECT_EQ(create("U:\\", u"xyz", 3), 3u) << "no such save: the metadata open's error";
    // Deleting checks the stored name first, so a colliding save survives.
    EXPECT_EQ(remove("U:\\", u"abc"), 1169u);
    EXPECT_TRUE(fs::exists(dir));
}

TEST_F(Saves, DeleteRemovesTheWholeSave) {
    EXPECT_EQ(create("U:\\", u"abc", 4), 0u);
    const fs::path dir = title / "006100620063";
    // A nested directory with a file in it makes the delete go deeper than one level.
    fs::create_directories(dir / "sub");
    write_all(dir / "game.dat", "data");
    write_all(dir / "sub" / "more.dat", "more");
    // A second save under the same root shows that only the named one is removed.
    EXPECT_EQ(create("U:\\", u"keep", 4), 0u);
    EXPECT_EQ(remove("U:\\", u"abc"), 0u);
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_TRUE(fs::exists(title / hash_of(u"keep") / "SaveMeta.xbx"));
    EXPECT_EQ(remove("U:\\", u"abc"), 3u) << "gone: the open's error";
}

TEST_F(Saves, TheSearchListsSavesOnly) {
    EXPECT_EQ(create("U:\\", u"abc", 4), 0u);
    EXPECT_EQ(create("U:\\", u"Zweiter Stand", 4), 0u);
    // Two entries to be passed over: a directory without metadata and a plain file.
    fs::create_directories(title / "damaged");
    write_all(title / "file.bin", "x");
    const auto saves = list("U:\\");
    ASSERT_EQ(saves.size(), 2u);
    // The saves are looked up in a set, so the order in which the directory lists them does not
    // matter.
    EXPECT_TRUE(saves.count({"U:\\006100620063\\", u"abc"}));
    std::string second;
    for (const auto& s : saves)
        if (s.second == u"Zweiter Stand") second = s.first;
    EXPECT_EQ(second.size(), 3u + 12u + 1u) << "root, digits, backslash";
    EXPECT_FALSE(fs::exists(title / "damaged" / "SaveMeta.xbx")) << "the search opens, never creates";
}

TEST_F(Saves, ADamagedSaveGetsAnEmptyMetadataFileFromTheNameCheck) {
    // The hash of "abc" names a directory without metadata.
    fs::create_directories(title / "006100620063");
    // The directory exists but its name cannot be confirmed, so it counts as someone else's save.
    // The name check opens with create-if-missing, and the empty file it leaves still does not
    // make the directory a save for the search.
    EXPECT_EQ(create("U:\\", u"abc", 4), 82u);
    EXPECT_EQ(fs::file_size(title / "006100620063" / "SaveMeta.xbx"), 0u);
    EXPECT_TRUE(list("U:\\").empty());
    EXPECT_EQ(last_error(), 18u);
}

TEST_F(Saves, AnEmptyRootEndsWithNoMoreFiles) {
    set_last_error(0);
    EXPECT_EQ(first("U:\\", heap(836)), 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 18u) << "the directory search's own end";
    fs::create_directories(title / "notasave");
    set_last_error(0);
    EXPECT_EQ(first("U:\\", heap(836)), 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 18u);
    // One close for both searches: the first found no entries and had no handle, the second had to
    // give up an open directory search after its only entry was refused.
    EXPECT_EQ(files->close.calls.size(), 1u) << "the directory closed";
    EXPECT_TRUE(called(0x000FB514, 0x000F9C1D));
    EXPECT_TRUE(called(0x000FB515, 0x000F9FF9));
}

// The metadata name with its backslash takes 13 characters and the terminator one more, so 246 is
// the longest path that fits 260 bytes. The backslash alone fits up to 258. At 259 the path and
// terminator fill the field. No entry here has metadata, so the answer is 0 throughout.
TEST_F(Saves, EntryCheckNeedsRoomForTheMetadataName) {
    // Root plus entry name from 245 to 259 characters: the record's path.
    struct Case {
        uint32_t total;
        bool backslash;
    } cases[] = {{246, true}, {247, true}, {258, true}, {259, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.total);
        const uint32_t record = heap(836);
        const std::string root = "U:\\";
        const std::string name(c.total - root.size(), 'n');
        // 0x10 marks the entry as a directory; its name is at offset 44 of the search data.
        wr32(record, 0x10);
        vavodo_copy_in(record + 44, name.c_str(), static_cast<uint32_t>(name.size()) + 1);
        const size_t opens = files->create.calls.size();
        const uint32_t result = GuestCall(0x000FAFFE)
                                    .args({record, text(root), static_cast<uint32_t>(root.size())})
                                    .pops(12)
                                    .result(Result::Eax)
                                    .run()
                                    .eax;
        EXPECT_EQ(result, 0u);
        const std::string path = guest_text(record + 320);
        EXPECT_EQ(path.substr(0, root.size()), root);
        EXPECT_EQ(path.size(), c.total + (c.backslash ? 1u : 0u));
        if (c.backslash) {
            EXPECT_EQ(path.back(), '\\');
        }
        EXPECT_EQ(files->create.calls.size(), opens + (c.total < 247 ? 1u : 0u)) << "opened only below 247";
    }
    const uint32_t record = heap(836);
    wr32(record, 0x20);  // a file
    // A marker where the path would be built, to show that a plain file is turned away before
    // that.
    wr32(record + 320, 0x77777777);
    EXPECT_EQ(GuestCall(0x000FAFFE).args({record, text("U:\\"), 3}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(record + 320), 0x77777777u) << "nothing touched";
}

TEST_F(Saves, LongRootsAreRefusedBeforeAnythingIsTouched) {
    // The room: 260 bytes for the root, twelve digits, the metadata name
    // (13 characters here) and the terminator; the delete adds 4 prefix
    // characters in 324 bytes.
    const uint32_t create_limit = 260 - 12 - 13 - 1, delete_limit = 324 - 4 - 12 - 13 - 1;
    // Three characters of drive, n - 4 of filler and the closing backslash make exactly n.
    auto root_of = [](uint32_t n) { return "U:\\" + std::string(n - 4, 'r') + "\\"; };
    // Roots that fit reach the kernel, whose answer here is path not found.
    SlotFake make(0x00170050, 36), open(0x00170054, 24);
    // This status becomes error 3, which tells a root that reached the kernel from one refused
    // with 206.
    make.returns_eax(0xC000003A);
    open.returns_eax(0xC000003A);
    for (uint32_t n : {create_limit - 1, create_limit, create_limit + 1}) {
        SCOPED_TRACE(n);
        const bool fits = n <= create_limit;
        const size_t creates = make.calls.size(), opens = open.calls.size();
        EXPECT_EQ(create(root_of(n), u"abc", 4), fits ? 3u : 206u);
        EXPECT_EQ(make.calls.size(), creates + (fits ? 1u : 0u));
        set_last_error(0);
        EXPECT_EQ(first(root_of(n), heap(836)), 0xFFFFFFFFu);
        EXPECT_EQ(last_error(), fits ? 3u : 206u);
        EXPECT_EQ(open.calls.size(), opens + (fits ? 1u : 0u));
    }
    for (uint32_t n : {delete_limit - 1, delete_limit, delete_limit + 1}) {
        SCOPED_TRACE(n);
        const bool fits = n <= delete_limit;
        const size_t opens = files->create.calls.size();
        // The name check's open is the first thing a delete does, so no open at all means that the
        // length was tested before it.
        EXPECT_EQ(remove(root_of(n), u"abc"), fits ? 3u : 206u);
        EXPECT_EQ(files->create.calls.size(), opens + (fits ? 1u : 0u));
    }
}

// The first word of a block decides how it is closed: which field holds a handle, if one does, and
// whether the block goes back to the heap. An unknown tag answers 0 and leaves the block
// allocated.
TEST_F(Saves, CloseKnowsFourTags) {
    struct Case {
        uint32_t tag, handle_at, result;
        bool freed;
    } cases[] = {
        {0x53425645, 4, 1, true}, {0x434F4E54, 4, 1, true}, {0xBE4BEA00, 12, 1, true},
        {0x4E49434B, 0, 1, true}, {0x12345678, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const uint32_t block = GuestCall(0x000FCCD2).args({heap_handle, 0, 272}).pops(12).result(Result::Eax).run().eax;
        ASSERT_NE(block, 0u);
        wr32(block, c.tag);
        // Both possible handle fields get different values, so the recorded close tells which one
        // was used.
        wr32(block + 4, 0x4004);
        wr32(block + 12, 0x1212);
        // The list is emptied for each case, since the checks below expect at most one entry.
        files->close.calls.clear();
        EXPECT_EQ(close_search(block), c.result);
        EXPECT_EQ(validate_heap(heap_handle), "");
        // The low bit of the flags byte in the heap's block header is set while the block is in
        // use.
        EXPECT_EQ((rd8(block - 11) & 1) != 0, !c.freed) << "busy";
        if (c.handle_at) {
            ASSERT_EQ(files->close.calls.size(), 1u);
            EXPECT_EQ(files->close.calls[0].arg(0), c.handle_at == 4 ? 0x4004u : 0x1212u);
        } else {
            EXPECT_TRUE(files->close.calls.empty());
        }
    }
}

// Creating is all or nothing: when the metadata cannot be written, its file is closed and the new
// directory removed. Otherwise the leftover would block the name with 82, as it does for a damaged
// save.
TEST_F(Saves, AFailedMetadataWriteRemovesTheNewDirectory) {
    files->write_status = 0xC000007F;
    set_last_error(0);
    const uint32_t code = create("U:\\", u"abc", 4);
    EXPECT_NE(code, 0u);
    EXPECT_FALSE(fs::exists(title / "006100620063"));
    EXPECT_EQ(files->close.calls.size(), 1u);
    files->write_status = 0;
    EXPECT_EQ(create("U:\\", u"abc", 4), 0u) << "the name can be created again";
}

TEST_F(Saves, AFailedMetadataCreationRemovesTheNewDirectory) {
    SlotFake make(0x00170050, 36);
    bool first_call = true;
    // The directory's creation goes to the kernel; the metadata file's fails.
    make.body([&](const FakeCall& c) {
        if (first_call) {
            first_call = false;
            // The fake replaces the kernel call, so it has to make the directory itself. Without
            // it the final check would pass with nothing removed.
            fs::create_directories(title / "006100620063");
            wr32(c.arg(0), 0);
            g_eax = 0;
        } else {
            // Access denied, which the routine reports as error 5.
            g_eax = 0xC0000022;
        }
    });
    EXPECT_EQ(create("U:\\", u"abc", 4), 5u);
    EXPECT_FALSE(fs::exists(title / "006100620063"));
}

TEST_F(Saves, WritesContinueAfterWhatWasWritten) {
    // An odd limit also splits writes in the middle of a two-byte unit, so the continuation has to
    // count bytes.
    files->write_limit = 7;
    EXPECT_EQ(create("U:\\", u"a longer name", 4), 0u);
    const std::u16string name = u"a longer name";
    fs::path dir;
    // The root holds only the new save, so the single entry found is its directory.
    for (const auto& e : fs::directory_iterator(title)) dir = e.path();
    EXPECT_EQ(read_all(dir / "SaveMeta.xbx"), metadata(name));
    // The mark, the name line and the kind line are 2 + 40 + 16 = 58 bytes, more than a few short
    // writes can carry.
    EXPECT_GT(files->write.calls.size(), 5u);
}

}  // namespace
