// The host-file layer, the same checks on both hosts: dispositions, errors,
// positional I/O, information, deletion on close, searches with Windows
// wildcards, case-insensitive names and sparse files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "support/test_files.h"

using vavodo_test::TempDir;
namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

// Access rights in the Windows bit values, joined with |. Only handles opened with kDelete can be
// marked for deletion on close, as a later test checks.
const uint32_t kRead = 0x80000000u, kWrite = 0x40000000u, kDelete = 0x10000u;

// The string is a temporary: in `u16(p).c_str()` the pointer holds only until the end of the whole
// expression, so never keep it in a variable.
std::u16string u16(const fs::path& p) {
    return p.u16string();
}

// Binary mode keeps a Windows host from turning \n into \r\n, which would upset the size checks.
// Old content is replaced. The folder must exist already: a failed open is not reported here and
// shows up only in a later check.
void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// A file that cannot be opened reads as an empty string, just like an empty file. Where the
// difference matters, the caller has to check fs::exists as well.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// GoogleTest builds a new fixture object for each TEST_F, so `dir` lasts for one test and the
// handles opened below it are closed in the test body, before the fixture goes.
class HostFiles : public ::testing::Test {
protected:
    TempDir dir{"vavodo_host_files"};
    // Joins the path only; nothing is created on disk until a test does so.
    fs::path at(const char* name) const { return dir.path() / name; }
};

// One row: `exists` puts a file holding "old" there before the open, and the other fields tell the
// expected outcome. An empty `content` means a file of no bytes, which is not the same as null.
struct DispositionCase {
    plat_creation creation;
    bool exists;
    uint32_t error;  // 0: opens
    const char* content;  // afterwards; null: no file
};

// Each row gets a file name of its own (f0, f1, ...), so no row starts from what an earlier one
// left behind.
TEST_F(HostFiles, CreationModesOnExistingAndMissingFiles) {
    const DispositionCase cases[] = {
        {PLAT_CREATE_NEW, true, PLAT_ERR_FILE_EXISTS, "old"},
        {PLAT_CREATE_NEW, false, 0, ""},
        {PLAT_CREATE_ALWAYS, true, 0, ""},
        {PLAT_CREATE_ALWAYS, false, 0, ""},
        {PLAT_OPEN_EXISTING, true, 0, "old"},
        {PLAT_OPEN_EXISTING, false, PLAT_ERR_FILE_NOT_FOUND, nullptr},
        {PLAT_OPEN_ALWAYS, true, 0, "old"},
        {PLAT_OPEN_ALWAYS, false, 0, ""},
        {PLAT_TRUNCATE_EXISTING, true, 0, ""},
        {PLAT_TRUNCATE_EXISTING, false, PLAT_ERR_FILE_NOT_FOUND, nullptr},
    };
    // Counts up while the name is built, so failure messages number the rows from one: the row
    // that uses f0 reports 1.
    int n = 0;
    for (const DispositionCase& c : cases) {
        fs::path p = at(("f" + std::to_string(n++)).c_str());
        if (c.exists) write_file(p, "old");
        // Seeded with a value no row expects: a successful open has to write 0 itself, and a call
        // that leaves `error` alone fails the check.
        uint32_t error = 12345;
        plat_file* f = plat_file_open(u16(p).c_str(), kRead | kWrite, 0, c.creation, 0, &error);
        EXPECT_EQ(error, c.error) << n;
        EXPECT_EQ(f != nullptr, c.error == 0) << n;
        // Also runs for the rows where the open failed, so the test counts on a null file being
        // accepted. It comes before the content is read back through a second stream.
        plat_file_close(f);
        EXPECT_EQ(fs::exists(p), c.content != nullptr) << n;
        if (c.content) {
            EXPECT_EQ(read_file(p), c.content) << n;
        }
    }
}

// Separates two kinds of absence: a missing last name answers "file not found", a missing folder
// on the way to it answers "path not found".
TEST_F(HostFiles, OpenErrors) {
    fs::create_directories(at("folder"));
    uint32_t error = 0;
    EXPECT_EQ(plat_file_open(u16(at("folder") / "missing").c_str(), kRead, 1, PLAT_OPEN_EXISTING, 0, &error), nullptr);
    EXPECT_EQ(error, PLAT_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(plat_file_open(u16(at("nofolder") / "f").c_str(), kRead, 1, PLAT_OPEN_EXISTING, 0, &error), nullptr);
    EXPECT_EQ(error, PLAT_ERR_PATH_NOT_FOUND);
    // Even a mode that creates files does not create the folder above them.
    EXPECT_EQ(plat_file_open(u16(at("nofolder") / "f").c_str(), kWrite, 0, PLAT_CREATE_ALWAYS, 0, &error), nullptr);
    EXPECT_EQ(error, PLAT_ERR_PATH_NOT_FOUND);
    // A folder opened as a file is refused; as a folder it opens.
    EXPECT_EQ(plat_file_open(u16(at("folder")).c_str(), kRead, 1, PLAT_OPEN_EXISTING, 0, &error), nullptr);
    EXPECT_EQ(error, PLAT_ERR_ACCESS_DENIED);
    // The same path as in the refused call; PLAT_OPEN_FOLDER is what makes a directory acceptable.
    plat_file* folder = plat_file_open(u16(at("folder")).c_str(), kRead, 7, PLAT_OPEN_EXISTING, PLAT_OPEN_FOLDER, &error);
    ASSERT_NE(folder, nullptr);
    plat_file_info info;
    ASSERT_TRUE(plat_file_query(folder, &info, &error));
    EXPECT_TRUE(info.attributes & PLAT_ATTR_DIRECTORY);
    plat_file_close(folder);
}

// The two writes leave "abcdef" at 0 to 5, zeros at 6 to 9 and "XY" at 10 and 11, 12 bytes in all.
// The reads below are counted against this layout.
TEST_F(HostFiles, PositionalReadsAndWrites) {
    uint32_t error;
    plat_file* f = plat_file_open(u16(at("data.bin")).c_str(), kRead | kWrite, 0, PLAT_CREATE_ALWAYS, 0, &error);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat_file_pwrite(f, "abcdef", 6, 0, &error), 6);
    EXPECT_EQ(plat_file_pwrite(f, "XY", 2, 10, &error), 2);  // past the end: a gap of zeros
    char buffer[16] = {};
    EXPECT_EQ(plat_file_pread(f, buffer, 4, 2, &error), 4);
    EXPECT_EQ(std::string(buffer, 4), "cdef");
    // Asks for 16 bytes where 12 - 4 = 8 are left: a short count is the answer, not an error.
    EXPECT_EQ(plat_file_pread(f, buffer, 16, 4, &error), 8);
    // The explicit length is needed because the literal holds zeros; without it the string would
    // end after "ef".
    EXPECT_EQ(std::string(buffer, 8), std::string("ef\0\0\0\0XY", 8));
    // Nothing to read is a count of 0 with `error` at 0, so a caller can tell the end of the file
    // from a failure.
    EXPECT_EQ(plat_file_pread(f, buffer, 4, 100, &error), 0);  // beyond the end
    EXPECT_EQ(error, 0u);
    plat_file_info info;
    ASSERT_TRUE(plat_file_query(f, &info, &error));
    EXPECT_EQ(info.size, 12u);
    EXPECT_FALSE(info.attributes & PLAT_ATTR_DIRECTORY);
    plat_file_close(f);
}

TEST_F(HostFiles, TimesSizesAndPreallocation) {
    uint32_t error;
    plat_file* f = plat_file_open(u16(at("t.bin")).c_str(), kRead | kWrite, 0, PLAT_CREATE_ALWAYS, 0, &error);
    ASSERT_NE(f, nullptr);
    // The two differ so that a mix-up would show. The tail of `write`, 1234500 steps or 123.45 ms,
    // is lost by a host layer that stores whole seconds only.
    const uint64_t access = 132000000000000000ull, write = 132000000001234500ull;  // 2019, 100 ns steps
    ASSERT_TRUE(plat_file_set_times(f, 0, access, write, &error));
    plat_file_info info;
    // The times are read back before any resize, as changing the size may move the last-write
    // time.
    ASSERT_TRUE(plat_file_query(f, &info, &error));
    EXPECT_EQ(info.last_access, access);
    EXPECT_EQ(info.last_write, write);
    ASSERT_TRUE(plat_file_set_size(f, 5000, &error));
    ASSERT_TRUE(plat_file_query(f, &info, &error));
    EXPECT_EQ(info.size, 5000u);
    plat_file_preallocate(f, 1u << 20, &error);  // may be refused; never resizes
    ASSERT_TRUE(plat_file_query(f, &info, &error));
    EXPECT_EQ(info.size, 5000u);
    // Less than the current 5000 bytes: a preallocation must not cut the file down either.
    plat_file_preallocate(f, 100, &error);
    ASSERT_TRUE(plat_file_query(f, &info, &error));
    EXPECT_EQ(info.size, 5000u);
    // Unlike preallocation, setting the size works in both directions.
    ASSERT_TRUE(plat_file_set_size(f, 10, &error));
    ASSERT_TRUE(plat_file_query(f, &info, &error));
    EXPECT_EQ(info.size, 10u);
    plat_file_close(f);
}

// The rows differ in access rights and in what is to be deleted. The refusal has to come when the
// handle is marked, so that a caller learns of it before the close.
TEST_F(HostFiles, DeleteOnCloseNeedsDeleteAccessAndAnEmptyFolder) {
    struct {
        const char* name;
        bool folder, has_entry;
        uint32_t access;
        uint32_t error;  // 0: marked, and gone after the close
    } cases[] = {
        {"a", false, false, kRead, PLAT_ERR_ACCESS_DENIED},
        {"b", false, false, kRead | kDelete, 0},
        {"empty", true, false, kRead | kDelete, 0},
        {"full", true, true, kRead | kDelete, PLAT_ERR_DIR_NOT_EMPTY},  // as Windows refuses it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.folder) {
            fs::create_directories(at(c.name));
            if (c.has_entry) write_file(at(c.name) / "entry.bin", "x");
        } else {
            write_file(at(c.name), "x");
        }
        uint32_t error;
        // The open itself succeeds in every row, also without delete access. The cast gives both
        // arms of the condition the same type.
        plat_file* f = plat_file_open(u16(at(c.name)).c_str(), c.access, 7, PLAT_OPEN_EXISTING,
                                      c.folder ? uint32_t{PLAT_OPEN_FOLDER} : 0u, &error);
        ASSERT_NE(f, nullptr) << error;
        // Success has to write 0 to `error`, so the one column serves for the return value, the
        // code and what is left on disk.
        EXPECT_EQ(plat_file_set_delete_on_close(f, true, &error), c.error == 0);
        EXPECT_EQ(error, c.error);
        plat_file_close(f);
        // Looked up only after the close, since that is when a marked file or folder goes.
        EXPECT_EQ(fs::exists(at(c.name)), c.error != 0);
        if (c.has_entry) {
            EXPECT_EQ(read_file(at(c.name) / "entry.bin"), "x");
        }
    }
}

TEST_F(HostFiles, NamesInAnyCaseAndBackslashes) {
    fs::create_directories(at("Data") / "Sub");
    write_file(at("Data") / "Sub" / "Level.BIN", "level");
    // Only the part below the test folder changes case and separators; the folder's own path stays
    // as the host spells it. On a POSIX host the result mixes both kinds of slash.
    std::u16string path = u16(dir.path()) + u"\\data\\SUB\\level.bin";
    uint32_t error;
    plat_file* f = plat_file_open(path.c_str(), kRead, 1, PLAT_OPEN_EXISTING, 0, &error);
    ASSERT_NE(f, nullptr) << error;
    char buffer[5];
    EXPECT_EQ(plat_file_pread(f, buffer, 5, 0, &error), 5);
    EXPECT_EQ(std::string(buffer, 5), "level");
    plat_file_close(f);
    // A new file below folders named in another case lands in those folders.
    std::u16string created = u16(dir.path()) + u"\\DATA\\sub\\New.txt";
    f = plat_file_open(created.c_str(), kWrite, 0, PLAT_CREATE_NEW, 0, &error);
    ASSERT_NE(f, nullptr) << error;
    plat_file_close(f);
    // Looks under the original spelling: on a case-sensitive host a second tree named DATA/sub
    // would leave this path missing.
    EXPECT_TRUE(fs::exists(at("Data") / "Sub" / "New.txt"));
}

// Lists the matching names in sorted order. Starting a search already delivers the first entry,
// hence the do-while. A null search gives an empty list whether nothing matched or the folder
// could not be read; a test that needs the reason must call plat_dir_search_start itself.
std::vector<std::string> search(const fs::path& folder, const char16_t* mask) {
    std::vector<std::string> names;
    plat_dir_entry e;
    uint32_t error;
    plat_dir_search* s = plat_dir_search_start(u16(folder).c_str(), mask, &e, &error);
    if (!s) return names;
    do {
        if (e.name != u"." && e.name != u"..") names.push_back(fs::path(e.name).string());
    } while (plat_dir_search_next(s, &e));
    plat_dir_search_close(s);
    // The host may list in any order. Sorting by character code puts capitals first, which is why
    // B.XBX leads the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(HostFiles, SearchWildcards) {
    fs::path d = at("search");
    fs::create_directories(d / "folder.xbx");
    for (const char* name : {"a.xbx", "B.XBX", "c.xbx.bak", "noext", "ab.txt"}) write_file(d / name, "1234");
    // Case is ignored, and folders match like files. "*.*" also takes "noext", which has no dot,
    // as Windows does. "*.XBX" has to match to the end of the name, leaving out c.xbx.bak, and "?"
    // stands for one character, leaving out folder.xbx.
    struct {
        const char16_t* mask;
        std::vector<std::string> names;
    } cases[] = {
        {u"*", {"B.XBX", "a.xbx", "ab.txt", "c.xbx.bak", "folder.xbx", "noext"}},
        {u"*.*", {"B.XBX", "a.xbx", "ab.txt", "c.xbx.bak", "folder.xbx", "noext"}},
        {u"*.XBX", {"B.XBX", "a.xbx", "folder.xbx"}},
        {u"?.xbx", {"B.XBX", "a.xbx"}},
        {u"a*", {"a.xbx", "ab.txt"}},
        {u"NOEXT", {"noext"}},
        {u"*.none", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(search(d, c.mask), c.names) << fs::path(c.mask).string();
    // The same while the folder is held open with delete access (the
    // directory touch and the tree deletion list a folder so): a Windows
    // host's own search cannot share it, the listing must not change.
    uint32_t error;
    plat_file* held = plat_file_open(u16(d).c_str(), kRead | kDelete, 7, PLAT_OPEN_EXISTING, PLAT_OPEN_FOLDER, &error);
    ASSERT_NE(held, nullptr) << error;
    for (const auto& c : cases)
        EXPECT_EQ(search(d, c.mask), c.names) << "held open: " << fs::path(c.mask).string();
    plat_dir_entry e;
    // Called directly because search() would hide the error code. The folder exists, so the code
    // speaks of the mask.
    EXPECT_EQ(plat_dir_search_start(u16(d).c_str(), u"*.none", &e, &error), nullptr);
    EXPECT_EQ(error, PLAT_ERR_FILE_NOT_FOUND) << "nothing matches";
    plat_file_close(held);
}

// Each entry brings size, attributes and times along, so a listing needs no query per file.
TEST_F(HostFiles, SearchEntriesCarryInformation) {
    fs::path d = at("info");
    fs::create_directories(d / "sub");
    write_file(d / "file.bin", std::string(5000, 'x'));
    plat_dir_entry e;
    uint32_t error;
    plat_dir_search* s = plat_dir_search_start(u16(d).c_str(), u"*", &e, &error);
    ASSERT_NE(s, nullptr);
    std::set<std::u16string> seen;
    do {
        seen.insert(e.name);
        if (e.name == u"file.bin") {
            EXPECT_EQ(e.info.size, 5000u);
            EXPECT_FALSE(e.info.attributes & PLAT_ATTR_DIRECTORY);
            EXPECT_NE(e.info.last_write, 0u);
        }
        if (e.name == u"sub") {
            EXPECT_TRUE(e.info.attributes & PLAT_ATTR_DIRECTORY);
        }
    } while (plat_dir_search_next(s, &e));
    plat_dir_search_close(s);
    // The checks in the loop sit behind name comparisons and would pass unnoticed if an entry
    // never came; these two make sure that both did.
    EXPECT_TRUE(seen.count(u"file.bin"));
    EXPECT_TRUE(seen.count(u"sub"));
    EXPECT_EQ(plat_dir_search_start(u16(at("missing")).c_str(), u"*", &e, &error), nullptr);
}

// One long sequence in which later steps use what earlier ones left, so the order matters.
TEST_F(HostFiles, FoldersRenamesAndCopies) {
    uint32_t error;
    fs::path deep = at("x") / "y" / "z";
    ASSERT_TRUE(plat_create_folders(u16(deep).c_str(), &error));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(plat_create_folder(u16(deep).c_str(), &error));  // existing: fine
    write_file(at("file"), "abc");
    // An existing folder counts as success, but a file of that name does not.
    EXPECT_FALSE(plat_create_folder(u16(at("file")).c_str(), &error));

    write_file(at("src"), "source");
    write_file(at("dst"), "old");
    EXPECT_FALSE(plat_rename(u16(at("src")).c_str(), u16(at("dst")).c_str(), &error));  // never replaces
    EXPECT_EQ(read_file(at("dst")), "old");
    // Copying replaces the target that the rename just refused to touch.
    EXPECT_TRUE(plat_copy_file(u16(at("src")).c_str(), u16(at("dst")).c_str(), &error));
    EXPECT_EQ(read_file(at("dst")), "source");
    EXPECT_TRUE(plat_rename(u16(at("x")).c_str(), u16(at("x2")).c_str(), &error));
    EXPECT_TRUE(fs::is_directory(at("x2") / "y" / "z"));

    EXPECT_FALSE(plat_remove_folder(u16(at("x2")).c_str(), &error));  // not empty
    // Takes away z only and leaves y empty, so the refusal in the next step can only come from y
    // being a folder.
    EXPECT_TRUE(plat_remove_folder(u16(at("x2") / "y" / "z").c_str(), &error));
    EXPECT_FALSE(plat_delete_file(u16(at("x2") / "y").c_str(), &error));  // a folder
    // Still there to delete: the rename of it failed and the copy left it in place.
    EXPECT_TRUE(plat_delete_file(u16(at("src")).c_str(), &error));
    EXPECT_FALSE(fs::exists(at("src")));

    plat_file_info info;
    EXPECT_TRUE(plat_path_query(u16(at("dst")).c_str(), &info, &error));
    EXPECT_EQ(info.size, 6u);
    // The same split as for opening: here the last name is missing, in the next query the folder
    // above it.
    EXPECT_FALSE(plat_path_query(u16(at("gone")).c_str(), &info, &error));
    EXPECT_EQ(error, PLAT_ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(plat_path_query(u16(at("gone") / "f").c_str(), &info, &error));
    EXPECT_EQ(error, PLAT_ERR_PATH_NOT_FOUND);
}

TEST_F(HostFiles, SparseFileOfPartitionSize) {
    uint32_t error;
    plat_file* f = plat_file_open(u16(at("part.img")).c_str(), kWrite, 1, PLAT_OPEN_ALWAYS, 0, &error);
    ASSERT_NE(f, nullptr);
    // Comes before the size is set, since NTFS reserves clusters when a file that is not sparse
    // grows. The result is not checked; the allocation below shows whether it worked.
    plat_file_set_sparse(f, &error);
    // 1,536,000 sectors of 512 bytes are 786,432,000 bytes, or 750 MiB.
    const uint64_t size = uint64_t{0x177000} * 512;
    ASSERT_TRUE(plat_file_set_size(f, size, &error));
    // Starts at the largest value, so a call that reports success without storing a count fails
    // the limit of 1 MiB.
    uint64_t allocated = ~uint64_t{0};
    ASSERT_TRUE(plat_file_allocated_bytes(f, &allocated, &error));
    EXPECT_LT(allocated, uint64_t{1} << 20);
    plat_file_close(f);
    EXPECT_EQ(fs::file_size(at("part.img")), size);
}

TEST_F(HostFiles, VolumeSpaceAndFolders) {
    uint64_t total = 0, available = 0;
    uint32_t error;
    ASSERT_TRUE(plat_volume_space(u16(dir.path()).c_str(), &total, &available, &error));
    EXPECT_GT(total, 0u);
    EXPECT_LE(available, total);
    EXPECT_FALSE(plat_current_folder().empty());
    // Nothing of that name is created: the path is completed without the file having to exist.
    std::u16string full = plat_full_path(u"relative");
    EXPECT_TRUE(fs::path(full).is_absolute());
    EXPECT_NE(full.find(u"relative"), std::u16string::npos);
}

// One character for each UTF-8 length from one to four bytes. The last lies beyond 16 bits and
// becomes a surrogate pair, so `wide` has five units for four characters.
TEST(HostText, Utf8AndUtf16) {
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e acute, euro, an emoji
    std::u16string wide = plat_utf8_to_utf16(text);
    EXPECT_EQ(wide, std::u16string(u"a\u00E9\u20AC\U0001F600"));
    EXPECT_EQ(plat_utf16_to_utf8(wide.c_str()), text);
    // The literal is split because "b" is a hex digit and would be drawn into the escape. The bad
    // byte turns into one replacement character and decoding goes on with the next byte.
    EXPECT_EQ(plat_utf8_to_utf16("\xFF" "b"), std::u16string(u"\uFFFDb"));
    // Two bytes of a three-byte sequence give one replacement character, not one each.
    EXPECT_EQ(plat_utf8_to_utf16("\xE2\x82"), std::u16string(u"\uFFFD"));  // cut short
    EXPECT_EQ(plat_utf8_to_utf16(nullptr), std::u16string());
}

}  // namespace
