// Folder enumeration: one entry per query, masks, short buffers, restarts and
// the limit of simultaneous searches.
#include <algorithm>
#include <set>

#include "file_fixture.h"
#include "kernel/directory_search.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Helpers for enumerating a folder on the test drive: folder() opens it, next() makes one query
// and decodes the reply, and all() repeats next() until the search ends.
class DirectorySearch : public FileFixture {
protected:
    // Keeps the returned status apart from the copy in the I/O status block so that tests can
    // compare them. The fields from name on are filled only on success and are otherwise empty or
    // zero.
    struct Entry {
        uint32_t status, io_status, information;
        std::string name;
        uint32_t name_length, attributes;
        uint64_t size, allocation;
    };

    uint32_t folder(const std::string& name) {
        // The expectation does not stop the test: on a failed open the handle is still returned
        // and the queries that follow fail as well.
        Opened o = open(name, kGenericRead, kDirectoryFile | kSynchronousIo);
        EXPECT_EQ(o.status, XSTATUS_SUCCESS) << name;
        return o.handle;
    }

    // Each call allocates its own status block and buffer, so no reply can be mistaken for an
    // older one. The buffer is 0x200 bytes whatever `length` says, so callers must not pass more.
    Entry next(uint32_t handle, const char* mask = nullptr, uint32_t restart = 0, uint32_t length = 0x200,
               uint32_t info_class = 1) {
        uint32_t io = alloc(8), buffer = alloc(0x200);
        vavodo_fill(buffer, 0xAA, 0x200);
        // Without a mask the guest pointer is zero, which matches every name.
        uint32_t guest_mask = mask ? put_counted(mask) : 0;
        Entry e{};
        e.status = call(bridge_NtQueryDirectoryFile, {handle, 0, 0, 0, io, buffer, length, info_class, guest_mask,
                                                      restart});
        // Read even when the query fails, since the bridge reports its errors here too.
        e.io_status = rd32(io);
        e.information = rd32(io + 4);
        if (e.status == XSTATUS_SUCCESS) {
            // The reply's fixed part is 64 bytes: size at 40, allocation at 48, attributes at 56
            // and name length at 60. The name follows at 64.
            e.name_length = rd32(buffer + 60);
            e.attributes = rd32(buffer + 56);
            e.size = rd64(buffer + 40);
            e.allocation = rd64(buffer + 48);
            // The reported length is that of the full name, even when the buffer was too short for
            // it, so the name is read only if it fits.
            if (length >= 64 + e.name_length) e.name = guest_bytes(buffer + 64, e.name_length);
        }
        return e;
    }

    std::vector<std::string> all(uint32_t handle, const char* mask = nullptr) {
        std::vector<std::string> names;
        // The bound keeps a search that never reports its end from hanging the test.
        for (int i = 0; i < 100; i++) {
            Entry e = next(handle, mask);
            if (e.status != XSTATUS_SUCCESS) {
                EXPECT_EQ(e.status, XSTATUS_NO_MORE_FILES);
                break;
            }
            names.push_back(e.name);
        }
        // The order of entries comes from the host and is not fixed, so names are sorted before
        // they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DirectorySearch, EmptyFolderEndsAtOnce) {
    fs::create_directories(game / "empty");
    uint32_t h = folder("D:\\empty");
    Entry e = next(h);
    EXPECT_EQ(e.status, XSTATUS_NO_MORE_FILES);
    EXPECT_EQ(e.io_status, XSTATUS_NO_MORE_FILES);
    EXPECT_EQ(e.information, 0u);
    // Reaching the end has already given the search back, although the folder is still open.
    EXPECT_EQ(dir_searches_active(), 0);
}

TEST_F(DirectorySearch, EntriesOneByOne) {
    fs::create_directories(game / "d" / "sub");
    write_file(game / "d" / "a.xbx", std::string(5000, 'a'));
    write_file(game / "d" / "b.txt", "b");
    uint32_t h = folder("D:\\d");
    std::set<std::string> seen;
    // Exactly three successes and then the end, so "." and ".." are not reported.
    for (int i = 0; i < 3; i++) {
        Entry e = next(h);
        ASSERT_EQ(e.status, XSTATUS_SUCCESS);
        // Information counts the fixed part and the name: "a.xbx" gives 64 + 5 = 69.
        EXPECT_EQ(e.information, 64 + e.name_length);
        EXPECT_EQ(e.name_length, e.name.size());
        seen.insert(e.name);
        if (e.name == "a.xbx") {
            EXPECT_EQ(e.size, 5000u);
            // The allocation is rounded up from the 5000 bytes of data.
            EXPECT_EQ(e.allocation, 8192u);
            EXPECT_FALSE(e.attributes & 0x10u);
        }
        if (e.name == "sub") {
            EXPECT_TRUE(e.attributes & 0x10u);
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"a.xbx", "b.txt", "sub"}));
    EXPECT_EQ(next(h).status, XSTATUS_NO_MORE_FILES);
    EXPECT_EQ(dir_searches_active(), 0);
    // The next query starts over.
    EXPECT_EQ(all(h), (std::vector<std::string>{"a.xbx", "b.txt", "sub"}));
}

TEST_F(DirectorySearch, MasksIgnoreCase) {
    fs::create_directories(game / "m");
    for (const char* n : {"a.xbx", "B.XBX", "c.txt"}) write_file(game / "m" / n, "x");
    uint32_t h = folder("D:\\m");
    // The sort goes by character code, which puts upper case before lower case. Running to the end
    // here also finishes this search, so the next query can bring a new mask.
    EXPECT_EQ(all(h, "*.XBX"), (std::vector<std::string>{"B.XBX", "a.xbx"}));
    EXPECT_EQ(all(h, "C.*"), (std::vector<std::string>{"c.txt"}));
    EXPECT_EQ(next(h, "*.none").status, XSTATUS_NO_MORE_FILES);
}

TEST_F(DirectorySearch, ShortBufferGetsTheFixedPart) {
    fs::create_directories(game / "s");
    write_file(game / "s" / "longname.bin", "x");
    uint32_t h = folder("D:\\s");
    uint32_t io = alloc(8), buffer = alloc(0x100);
    vavodo_fill(buffer, 0xAA, 0x100);
    // The entry needs 64 + 12 = 76 bytes and gets 70. The query still succeeds and reports the
    // full 76, so a caller can tell that the name is missing.
    EXPECT_EQ(call(bridge_NtQueryDirectoryFile, {h, 0, 0, 0, io, buffer, 70, 1, 0, 0}), XSTATUS_SUCCESS);
    EXPECT_EQ(rd32(io), 0u);
    EXPECT_EQ(rd32(io + 4), 64u + 12u);
    EXPECT_EQ(rd32(buffer + 60), 12u);
    for (uint32_t i = 64; i < 70; i++) EXPECT_EQ(rd8(buffer + i), 0u);  // zeroed, no name
    // Bytes beyond the caller's length stay untouched, although the real buffer goes on.
    for (uint32_t i = 70; i < 0x100; i++) EXPECT_EQ(rd8(buffer + i), 0xAA);
    // Below the fixed part nothing is written.
    vavodo_fill(buffer, 0xAA, 0x100);
    // Restart is set because the query above may already have used up the folder's only entry, and
    // the answer would then be about the end of the search instead of the buffer.
    EXPECT_EQ(call(bridge_NtQueryDirectoryFile, {h, 0, 0, 0, io, buffer, 32, 1, 0, 1}), XSTATUS_BUFFER_TOO_SMALL);
    for (uint32_t i = 0; i < 0x100; i++) EXPECT_EQ(rd8(buffer + i), 0xAA);
}

TEST_F(DirectorySearch, RestartEnumeratesAgain) {
    fs::create_directories(game / "r");
    for (const char* n : {"1", "2", "3"}) write_file(game / "r" / n, "x");
    uint32_t h = folder("D:\\r");
    Entry first = next(h);
    ASSERT_EQ(first.status, XSTATUS_SUCCESS);
    ASSERT_EQ(next(h).status, XSTATUS_SUCCESS);
    // The restarting query itself returns the first entry, so two more follow before the end.
    Entry again = next(h, nullptr, 1);
    EXPECT_EQ(again.status, XSTATUS_SUCCESS);
    EXPECT_EQ(again.name, first.name);
    EXPECT_EQ(next(h).status, XSTATUS_SUCCESS);
    EXPECT_EQ(next(h).status, XSTATUS_SUCCESS);
    EXPECT_EQ(next(h).status, XSTATUS_NO_MORE_FILES);
}

TEST_F(DirectorySearch, SixtyFifthSearchWaitsForAFreeOne) {
    std::vector<uint32_t> handles;
    for (int i = 0; i < 65; i++) {
        fs::path p = game / ("f" + std::to_string(i));
        fs::create_directories(p);
        // Two files per folder, so that one query leaves the search unfinished and its slot in
        // use.
        write_file(p / "x", "x");
        write_file(p / "y", "y");
        handles.push_back(folder("D:\\f" + std::to_string(i)));
    }
    for (int i = 0; i < 64; i++) EXPECT_EQ(next(handles[i]).status, XSTATUS_SUCCESS) << i;
    EXPECT_EQ(dir_searches_active(), 64);
    // The limit is 64. The query is refused at once instead of blocking, and the handle stays
    // usable for a later try.
    Entry refused = next(handles[64]);
    EXPECT_EQ(refused.status, XSTATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(refused.io_status, XSTATUS_INSUFFICIENT_RESOURCES);
    close(handles[3]);  // a closed folder gives its search back
    EXPECT_EQ(dir_searches_active(), 63);
    EXPECT_EQ(next(handles[64]).status, XSTATUS_SUCCESS);
    // So does a search that runs out.
    EXPECT_EQ(next(handles[0]).status, XSTATUS_SUCCESS);
    // The folder at index 64 had brought the count back to 64; this search ends after its second
    // file and makes it 63 again.
    EXPECT_EQ(next(handles[0]).status, XSTATUS_NO_MORE_FILES);
    EXPECT_EQ(dir_searches_active(), 63);
}

TEST_F(DirectorySearch, BadArguments) {
    fs::create_directories(game / "b");
    write_file(game / "b" / "x", "x");
    uint32_t h = folder("D:\\b");
    // The class is the only wrong argument here; the other tests use class 1.
    Entry wrong_class = next(h, nullptr, 0, 0x200, 3);
    EXPECT_EQ(wrong_class.status, XSTATUS_INVALID_INFO_CLASS);
    EXPECT_EQ(wrong_class.io_status, XSTATUS_INVALID_INFO_CLASS);
    EXPECT_EQ(next(0x48000999).status, XSTATUS_INVALID_HANDLE);
    uint32_t io = alloc(8);
    EXPECT_EQ(call(bridge_NtQueryDirectoryFile, {h, 0, 0, 0, io, 0, 0x100, 1, 0, 0}), XSTATUS_ACCESS_VIOLATION);
    // With both pointer and length zero the length decides the answer; a zero pointer with a
    // usable length is an access violation.
    EXPECT_EQ(call(bridge_NtQueryDirectoryFile, {h, 0, 0, 0, io, 0, 0, 1, 0, 0}), XSTATUS_INVALID_PARAMETER);
}

}  // namespace
