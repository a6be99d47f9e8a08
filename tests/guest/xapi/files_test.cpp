// The Win32 file calls: what reaches the kernel and how its statuses come
// back (recording fakes in the slots), and real files through the real
// kernel.
#include <gtest/gtest.h>

#include "xapi_disk_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Addresses of the slots through which the file routines reach the kernel. A SlotFake on one of
// them records the arguments and supplies the status; without it the call goes to the real kernel.
const uint32_t kCreate = 0x00170050, kRead = 0x00170030, kWrite = 0x00170034, kWaitOne = 0x0017002C,
               kQuery = 0x0017003C, kSet = 0x00170038, kClose = 0x0016FFDC;
// Entry addresses of the guest routines under test. Several checks below expect a recorded return
// address just past one of these, which ties a kernel call to the routine that made it.
const uint32_t kCreateFileA = 0x000F9A92, kReadFile = 0x000F95E9, kWriteFile = 0x000F96D6,
               kOverlappedResult = 0x000FA03E, kSetFilePointer = 0x000F9830, kSetFilePointerEx = 0x000F992A,
               kGetFileSize = 0x000F9A57, kGetFileSizeEx = 0x000F9A19, kSetEndOfFile = 0x000F97AC,
               kFlush = 0x000F99F2, kCloseHandle = 0x000F9C1D;
const uint32_t kGenericRead = 0x80000000u, kGenericWrite = 0x40000000u;

// The helpers push the Win32 arguments in order and expect the routine to pop them, four bytes
// each. They hand back eax and leave the last error alone, so a test can set it before a call and
// read it after.
class Files : public XapiDiskTest {
protected:
    // The security and template arguments are passed as 0. The default flags of 0x80 ask for a
    // normal, synchronous file, and the default share of 0 shares it with nobody.
    uint32_t create_file(uint32_t path, uint32_t access, uint32_t disposition, uint32_t flags = 0x80,
                         uint32_t share = 0) {
        return GuestCall(kCreateFileA).args({path, access, share, 0, disposition, flags, 0}).pops(28)
            .result(Result::Eax).run().eax;
    }
    // Without an overlapped record the call is synchronous and moves the file position; with one,
    // the offset comes from the record.
    uint32_t read(uint32_t handle, uint32_t buffer, uint32_t count, uint32_t done, uint32_t overlapped = 0) {
        return GuestCall(kReadFile).args({handle, buffer, count, done, overlapped}).pops(20).result(Result::Eax)
            .run().eax;
    }
    uint32_t write(uint32_t handle, uint32_t buffer, uint32_t count, uint32_t done, uint32_t overlapped = 0) {
        return GuestCall(kWriteFile).args({handle, buffer, count, done, overlapped}).pops(20).result(Result::Eax)
            .run().eax;
    }
    uint32_t seek(uint32_t handle, uint32_t low, uint32_t high, uint32_t method) {
        return GuestCall(kSetFilePointer).args({handle, low, high, method}).pops(16).result(Result::Eax).run().eax;
    }
    uint32_t close(uint32_t handle) {
        return GuestCall(kCloseHandle).args({handle}).pops(4).result(Result::Eax).run().eax;
    }
};

// The Win32 dispositions 1 to 5 become 2, 5, 1, 3 and 4 for the kernel. 0 and 6 are out of range,
// and 5, which truncates, is refused without write access; a refusal gives error 87 and makes no
// kernel call.
TEST_F(Files, CreateMapsTheDisposition) {
    struct Case {
        uint32_t disposition, access, kernel;  // kernel 0: refused before the kernel
    } cases[] = {
        {1, kGenericRead, 2}, {2, kGenericRead, 5}, {3, kGenericRead, 1}, {4, kGenericRead, 3},
        {5, kGenericWrite, 4}, {5, kGenericRead, 0}, {0, kGenericRead, 0}, {6, kGenericWrite, 0},
    };
    const uint32_t path = text("d:\\a.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        SlotFake create(kCreate, 36);
        // The fake has to store a handle through its first argument, since that stored value, not
        // the status, is what the routine returns.
        create.returns_eax(0).body([](const FakeCall& call) { wr32(call.arg(0), 0x48000123); });
        set_last_error(0xAA);
        // After the call g_esp is back where it was, with the seven argument words still below it:
        // the path at g_esp - 28 and the access at g_esp - 24. The check of the overwritten slot
        // depends on this layout.
        const uint32_t h = create_file(path, c.access, c.disposition);
        if (!c.kernel) {
            EXPECT_EQ(h, 0xFFFFFFFFu);
            EXPECT_EQ(last_error(), 87u);
            EXPECT_TRUE(create.calls.empty());
            continue;
        }
        EXPECT_EQ(h, 0x48000123u);
        ASSERT_EQ(create.calls.size(), 1u);
        EXPECT_EQ(create.calls[0].arg(7), c.kernel);
        // Two rights are added to what the caller asked for, synchronize (0x100000) and read
        // attributes (0x80): 0x80000000 becomes 0x80100080.
        EXPECT_EQ(create.calls[0].arg(1), c.access | 0x100080u);
        EXPECT_EQ(create.calls[0].ra, 0x000F9A95u);
        // The caller's access slot now holds the kernel's disposition.
        EXPECT_EQ(rd32(g_esp - 24), c.kernel);
        // Three words: the root directory, the name and the attributes. The name points to a
        // counted string with its text pointer at +4, hence the double read. All of it is read
        // after the return, so nothing may overwrite that memory in between.
        const uint32_t attributes = create.calls[0].arg(2);
        EXPECT_EQ(rd32(attributes), 0xFFFFFFFDu);
        EXPECT_EQ(rd32(attributes + 8), 0x40u);
        EXPECT_EQ(guest_text(rd32(rd32(attributes + 4) + 4)), std::string("d:\\a.bin"));
    }
}

// A plain open gives 0x60: synchronous (0x20) and not a directory (0x40). The overlapped flag
// drops 0x20 and backup semantics drop 0x40 and add 0x4000. Delete-on-close adds 0x1000 and the
// delete right 0x10000. Random and sequential access add 0x800 and 4, no-buffering and
// write-through 8 and 2, so the last two together make 0x6A.
TEST_F(Files, CreateOptionsAccessAndAttributes) {
    struct Case {
        uint32_t flags, options, access, attributes;
    } cases[] = {
        {0x00000080, 0x60, 0x80100080, 0x80},
        {0x40000000, 0x40, 0x80100080, 0},
        {0x02000000 | 0x40000000, 0x4000, 0x80100080, 0},
        {0x04000000, 0x1060, 0x80110080, 0},
        {0x10000000 | 0x08000000, 0x864, 0x80100080, 0},
        {0x20000000 | 0x80000000, 0x6A, 0x80100080, 0},
        {0x0000FFFF, 0x60, 0x80100080, 0x7FA7},
    };
    const uint32_t path = text("d:\\a.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        SlotFake create(kCreate, 36);
        create.returns_eax(0);
        create_file(path, kGenericRead, 3, c.flags, 5);
        ASSERT_EQ(create.calls.size(), 1u);
        EXPECT_EQ(create.calls[0].arg(8), c.options);
        EXPECT_EQ(create.calls[0].arg(1), c.access);
        // Of the caller's flags, the bits in 0x7FA7 pass as file attributes: 0xFFFF is cut to that
        // mask, and 0x80 passes whole.
        EXPECT_EQ(create.calls[0].arg(5), c.attributes);
        EXPECT_EQ(create.calls[0].arg(6), 5u) << "share passed unchanged";
        EXPECT_EQ(create.calls[0].arg(4), 0u) << "no allocation size";
    }
}

// For a directory the error depends on the path: 3 with a trailing backslash, 5 without. On
// success the kernel's information word decides: open-always that opened (1) and create-always
// that overwrote (3) report 183, while a newly created file (2) gives 0.
TEST_F(Files, CreateLastErrors) {
    struct Case {
        const char* path;
        uint32_t disposition, status, information, handle, error;
    } cases[] = {
        {"d:\\dir\\", 3, 0xC00000BA, 0, 0xFFFFFFFF, 3},
        {"d:\\dir", 3, 0xC00000BA, 0, 0xFFFFFFFF, 5},
        {"\\", 3, 0xC00000BA, 0, 0xFFFFFFFF, 5},  // one character is not a trailing backslash
        {"d:\\a", 1, 0xC0000035, 0, 0xFFFFFFFF, 80},
        {"d:\\a", 3, 0xC0000034, 0, 0xFFFFFFFF, 2},
        {"d:\\a", 4, 0, 1, 0x48000007, 183},
        {"d:\\a", 4, 0, 2, 0x48000007, 0},
        {"d:\\a", 2, 0, 3, 0x48000007, 183},
        {"d:\\a", 2, 0, 2, 0x48000007, 0},
        {"d:\\a", 3, 0, 1, 0x48000007, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.disposition << " " << std::hex << c.status);
        SlotFake create(kCreate, 36);
        create.returns_eax(c.status).body([&](const FakeCall& call) {
            // The handle is stored even when the status is a failure, so the routine must return
            // 0xFFFFFFFF because of the status and not pass on whatever was stored.
            wr32(call.arg(0), 0x48000007);
            wr32(call.arg(3) + 4, c.information);
        });
        // A success has to write 0 over this value; leaving the last error as it was would show up
        // as 0xAA.
        set_last_error(0xAA);
        EXPECT_EQ(create_file(text(c.path), kGenericRead, c.disposition), c.handle);
        EXPECT_EQ(last_error(), c.error);
    }
}

TEST_F(Files, RealFilesWriteReadSeekAndTruncate) {
    // One file is followed through its whole life, so each step depends on the position and length
    // left by the one before.
    const uint32_t path = text("d:\\data.bin"), buffer = heap(64), done = heap(4);
    uint32_t h = create_file(path, kGenericRead | kGenericWrite, 1, 0x80, 3);  // shared: the test reads it
    ASSERT_NE(h, 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 0u);
    vavodo_copy_in(buffer, "hello", 5);
    EXPECT_EQ(write(h, buffer, 5, done), 1u);
    EXPECT_EQ(rd32(done), 5u);
    EXPECT_EQ(GuestCall(kFlush).args({h}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(read_all(game / "data.bin"), "hello");

    // The distance is 0 from the end (method 2), so the result is the length itself and the
    // position stays at 5 for the read that follows.
    EXPECT_EQ(seek(h, 0, 0, 2), 5u) << "the end of a 5-byte file";
    // A synchronous read at the end: TRUE and nothing read.
    wr32(done, 77);
    EXPECT_EQ(read(h, buffer, 8, done), 1u);
    EXPECT_EQ(rd32(done), 0u);

    set_last_error(0xAA);
    // A target before the start of the file fails with 131 and leaves the file usable. The next
    // two moves go to 1 and then 1 + 1 = 2.
    EXPECT_EQ(seek(h, static_cast<uint32_t>(-10), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 131u);
    EXPECT_EQ(seek(h, 1, 0, 0), 1u);
    EXPECT_EQ(seek(h, 1, 0, 7), 2u) << "any other method moves from the current position";
    EXPECT_EQ(read(h, buffer, 8, done), 1u);
    // Eight bytes are asked for at position 2 of a 5-byte file: three are left, and the position
    // ends at 5.
    EXPECT_EQ(rd32(done), 3u);
    // The buffer still holds the tail of the earlier "hello" after the three new bytes, so just
    // those three are compared.
    EXPECT_EQ(guest_text(buffer).substr(0, 3), "llo");

    const uint32_t position = heap(8);
    // The 64-bit distance -2 travels as two words, low first. Method 1 counts from the current
    // position, so 5 - 2 = 3, and the file is then cut there to "hel".
    EXPECT_EQ(GuestCall(kSetFilePointerEx).args({h, static_cast<uint32_t>(-2), 0xFFFFFFFF, position, 1}).pops(20)
                  .result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd64(position), 3u);
    EXPECT_EQ(GuestCall(kSetEndOfFile).args({h}).pops(4).result(Result::Eax).run().eax, 1u);
    const uint32_t high = heap(4);
    // A nonzero filler, so that the 0 found afterwards proves the high half was stored.
    wr32(high, 0x55);
    EXPECT_EQ(GuestCall(kGetFileSize).args({h, high}).pops(8).result(Result::Eax).run().eax, 3u);
    EXPECT_EQ(rd32(high), 0u);
    EXPECT_EQ(GuestCall(kGetFileSizeEx).args({h, position}).pops(8).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd64(position), 3u);
    EXPECT_EQ(close(h), 1u);
    EXPECT_EQ(read_all(game / "data.bin"), "hel");

    // Create-new on the existing file fails with 80 and leaves it;
    // open-always finds it.
    set_last_error(0xAA);
    EXPECT_EQ(create_file(path, kGenericRead, 1), 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 80u);
    EXPECT_EQ(read_all(game / "data.bin"), "hel");
    // Open-always succeeds here and still sets 183; a valid handle with a nonzero last error means
    // that the file was there before.
    h = create_file(path, kGenericRead, 4);
    ASSERT_NE(h, 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 183u);
    EXPECT_EQ(close(h), 1u);
}

// Reading at the end differs from the synchronous case: with an overlapped record it returns FALSE
// with error 38 instead of TRUE with nothing read.
TEST_F(Files, OverlappedReadAtTheEndOfARealFile) {
    write_all(game / "five.bin", "12345");
    const uint32_t h = create_file(text("d:\\five.bin"), kGenericRead, 3, 0x40000000);
    ASSERT_NE(h, 0xFFFFFFFFu);
    const uint32_t overlapped = heap(20), buffer = heap(16), done = heap(4);
    // The offset word of the record picks the place to read: from 2 in a file of five bytes, three
    // are left. The second read starts at 5, exactly the end.
    wr32(overlapped + 8, 2);
    EXPECT_EQ(read(h, buffer, 16, done, overlapped), 1u);
    EXPECT_EQ(rd32(done), 3u);
    EXPECT_EQ(rd32(overlapped), 0u);
    EXPECT_EQ(rd32(overlapped + 4), 3u);
    wr32(overlapped + 8, 5);
    wr32(done, 9);
    EXPECT_EQ(read(h, buffer, 16, done, overlapped), 0u);
    EXPECT_EQ(last_error(), 38u);
    EXPECT_EQ(rd32(done), 0u);
    EXPECT_EQ(close(h), 1u);
}

// The outcome follows the kernel's status. Success stores the count, and pending (0x103) returns
// FALSE with 997 and a count of 0. The warning 0x80000005 counts as failure for a read and as
// success for a write.
TEST_F(Files, OverlappedCallsPassTheRecord) {
    struct Case {
        bool write;
        uint32_t event, status, result, error, done;
    } cases[] = {
        {false, 0x48000010, 0, 1, 0xAA, 7},
        {false, 0x48000011, 0x103, 0, 997, 0},  // in flight
        {false, 0x48000010, 0x80000005, 0, 234, 0},  // a warning fails a read
        {true, 0x48000010, 0x80000005, 1, 0xAA, 7},  // and passes a write
        {true, 0, 0x103, 0, 997, 0},
        {true, 0, 0xC0000022, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.write << std::hex << " " << c.status);
        const uint32_t overlapped = heap(20), done = heap(4);
        // Offset low and high and the event lie at +8, +12 and +16 of the record. Low 0x1234 and
        // high 5 must reach the kernel as the single value 0x500001234.
        wr32(overlapped + 8, 0x1234);
        wr32(overlapped + 12, 0x5);
        wr32(overlapped + 16, c.event);
        SlotFake service(c.write ? kWrite : kRead, 32);
        uint32_t internal_at_call = 0;
        uint64_t offset = 0;
        // The first status word is read inside the call, as that is the one moment that shows it
        // was already marked pending. The 7 is the byte count the kernel would leave in the
        // record.
        service.returns_eax(c.status).body([&](const FakeCall& call) {
            internal_at_call = rd32(overlapped);
            offset = rd64(call.arg(7));
            wr32(overlapped + 4, 7);
        });
        set_last_error(0xAA);
        wr32(done, 0x99);
        const uint32_t r = c.write ? write(0x48000001, 0x02200000, 9, done, overlapped)
                                   : read(0x48000001, 0x02200000, 9, done, overlapped);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(last_error(), c.error);
        EXPECT_EQ(rd32(done), c.done);
        ASSERT_EQ(service.calls.size(), 1u);
        const FakeCall& call = service.calls[0];
        EXPECT_EQ(internal_at_call, 0x103u) << "pending before the call";
        EXPECT_EQ(offset, 0x500001234u);
        EXPECT_EQ(call.arg(1), c.event);
        EXPECT_EQ(call.arg(2), 0u);
        // The low bit of the event handle asks for no completion notice, so 0x48000011 gets a
        // context of 0 while 0x48000010 gets the record.
        EXPECT_EQ(call.arg(3), (c.event & 1) ? 0u : overlapped) << "an odd event handle takes no context";
        EXPECT_EQ(call.arg(4), overlapped) << "the record is the status block";
        EXPECT_EQ(call.ra, (c.write ? kWriteFile : kReadFile) + 1);
    }
}

// A pending status makes the routine wait on the file handle itself and then take the final status
// from the block. Where no wait takes place, the status returned by the service decides.
TEST_F(Files, SynchronousCallsWaitOnThePendingHandle) {
    struct Case {
        bool write;
        uint32_t status, wait, block, result, error, done;
    } cases[] = {
        {false, 0x103, 0, 0, 1, 0xAA, 11},
        {false, 0x103, 0, 0xC0000011, 1, 0xAA, 0},   // the end of the file is no failure
        {false, 0x103, 0xC0000008, 0, 0, 6, 0x99},   // the failed wait is the result
        {true, 0x103, 0, 0x80000005, 0, 234, 11},    // a warning stores the count
        {true, 0xC0000022, 0, 0, 0, 5, 0x99},        // an error stores nothing
        {true, 0, 0, 0, 1, 0xAA, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.write << std::hex << " " << c.status << " " << c.block);
        SlotFake service(c.write ? kWrite : kRead, 32);
        SlotFake wait(kWaitOne, 12);
        // The fake fills the status block in every case, including those where the count must not
        // be taken from it. An 11 in the caller's count would then betray a wrong store.
        service.returns_eax(c.status).body([&](const FakeCall& call) {
            wr32(call.arg(4), c.block);
            wr32(call.arg(4) + 4, 11);
        });
        wait.returns_eax(c.wait);
        const uint32_t done = heap(4);
        wr32(done, 0x77);
        set_last_error(0xAA);
        const uint32_t r = c.write ? write(0x48000001, 0x02200000, 9, done) : read(0x48000001, 0x02200000, 9, done);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(last_error(), c.error);
        ASSERT_EQ(service.calls.size(), 1u);
        // A null offset pointer tells the kernel to use the file's own position, unlike the
        // overlapped calls, which pass an offset.
        EXPECT_EQ(service.calls[0].arg(7), 0u) << "the current position";
        EXPECT_EQ(service.calls[0].arg(1), 0u);
        EXPECT_EQ(wait.calls.size(), c.status == 0x103 ? 1u : 0u);
        if (!wait.calls.empty()) {
            EXPECT_EQ(wait.calls[0].arg(0), 0x48000001u);
            EXPECT_EQ(wait.calls[0].arg(2), 0u) << "no timeout";
        }
        // In the table 0x99 means that no count is stored. The caller's word started as 0x77, so
        // the 0 expected for it shows that the routine clears the word before calling the kernel.
        EXPECT_EQ(rd32(done), c.done == 0x99 ? 0u : c.done) << "zeroed first";
    }
}

// A finished request is answered from the record. A pending one gives 996 without the wait flag;
// with it the routine waits without limit. A wait that times out (258) also gives 996, and a
// failed wait leaves the last error alone.
TEST_F(Files, OverlappedResult) {
    struct Case {
        uint32_t internal, event, wait_flag, wait_result, result, error;
        bool waited;
    } cases[] = {
        {0x103, 0, 0, 0, 0, 996, false},
        {0x103, 0, 1, 0, 1, 0xAA, true},
        {0x103, 0x48000020, 1, 258, 0, 996, true},
        {0x103, 0x48000020, 1, 0xFFFFFFFF, 0, 0xAA, true},
        {0, 0, 0, 0, 1, 0xAA, false},
        {0xC0000011, 0, 0, 0, 0, 38, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.internal << " " << c.wait_flag << " " << c.wait_result);
        const uint32_t overlapped = heap(20), done = heap(4);
        wr32(overlapped, c.internal);
        wr32(overlapped + 4, 13);
        wr32(overlapped + 16, c.event);
        // A wait that ends well finds the request complete.
        FakeFn wait(0x000F8F05, 8);
        // The routine looks at the record again after the wait, so a successful wait has to clear
        // the pending mark here; a timed-out or failed one leaves it.
        wait.returns_eax(c.wait_result).body([&](const FakeCall&) {
            if (c.wait_result == 0) wr32(overlapped, 0);
        });
        set_last_error(0xAA);
        wr32(done, 0x99);
        EXPECT_EQ(GuestCall(kOverlappedResult).args({0x48000001, overlapped, done, c.wait_flag}).pops(16)
                      .result(Result::Eax).run().eax, c.result);
        EXPECT_EQ(last_error(), c.error);
        EXPECT_EQ(wait.calls.size(), c.waited ? 1u : 0u);
        if (c.waited) {
            // The event in the record is waited on if there is one, otherwise the file handle.
            EXPECT_EQ(wait.calls[0].arg(0), c.event ? c.event : 0x48000001u);
            EXPECT_EQ(wait.calls[0].arg(1), 0xFFFFFFFFu);
            EXPECT_EQ(wait.calls[0].ra, 0x000FA03Fu);
        }
        // The count is stored once the request is no longer pending, even when it failed: the
        // end-of-file case returns 0 with error 38 but still stores 13. The cases that stay
        // pending keep the 0x99.
        EXPECT_EQ(rd32(done), (c.result || c.internal != 0x103) ? 13u : 0x99u);
    }
}

// Method 0 needs no query (class 0 in the table), method 2 asks for the file size through class
// 34, and other methods ask for the position through class 14. A result above 32 bits is refused
// with 87 when the caller gave no place for the high half.
TEST_F(Files, PointerMovesAgainstFakePositions) {
    struct Case {
        uint32_t low, high_word;
        bool high_pointer;
        uint32_t method;
        uint64_t base;
        uint32_t cls, result, error, high_after;
        bool set;
    } cases[] = {
        {0xFFFFFFFF, 0, true, 0, 0, 0, 0xFFFFFFFF, 0, 0, true},         // a position that looks like failure
        {0, 0, false, 1, 0x100000000ull, 14, 0xFFFFFFFF, 87, 0, false},  // beyond what the caller sees
        {0, 0, true, 1, 0x100000000ull, 14, 0, 0xAA, 1, true},
        {4, 0, false, 2, 10, 34, 14, 0xAA, 0, true},
        {4, 0, false, 7, 10, 14, 14, 0xAA, 0, true},
        {0xFFFFFFF0, 0xFFFFFFFF, true, 2, 0x10, 34, 0, 0xAA, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.low << " " << c.method << " " << c.base);
        SlotFake query(kQuery, 20), set(kSet, 20);
        uint32_t cls = 0;
        query.returns_eax(0).body([&](const FakeCall& call) {
            cls = call.arg(4);
            // Class 34 answers with a larger structure that has the file size at +40; class 14
            // answers with just the position at +0.
            wr64(call.arg(2) + (cls == 34 ? 40 : 0), c.base);
        });
        uint64_t stored = 0;
        set.returns_eax(0).body([&](const FakeCall& call) { stored = rd64(call.arg(2)); });
        uint32_t high = 0;
        if (c.high_pointer) {
            high = heap(4);
            wr32(high, c.high_word);
        }
        set_last_error(0xAA);
        EXPECT_EQ(seek(0x48000001, c.low, high, c.method), c.result);
        EXPECT_EQ(last_error(), c.error);
        EXPECT_EQ(cls, c.cls);
        EXPECT_EQ(set.calls.size(), c.set ? 1u : 0u);
        if (c.set) { EXPECT_EQ(set.calls[0].arg(4), 14u); }
        if (c.high_pointer) { EXPECT_EQ(rd32(high), c.high_after); }
        // The new 64-bit position goes to the kernel while the caller gets its low half:
        // 0x100000000 returns 0 with 1 stored as the high word. A low half of 0xFFFFFFFF is told
        // from failure by a last error of 0.
        if (c.set) { EXPECT_EQ(static_cast<uint32_t>(stored), c.result); }
    }
}

// Method 0 goes straight to the set call, so both early failures come from there. Moves from the
// current position and cutting the file begin with a query, and once that fails the count of set
// calls must stay at 2.
TEST_F(Files, FailedPositionSetsReportTheKernel) {
    SlotFake set(kSet, 20);
    set.returns_eax(0xC0000008);
    const uint32_t high = heap(4);
    EXPECT_EQ(seek(0x48000001, 5, high, 0), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(high), 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 6u);
    EXPECT_EQ(GuestCall(kSetFilePointerEx).args({0x48000001, 5, 0, 0, 0}).pops(20).result(Result::Eax).run().eax, 0u);
    SlotFake query(kQuery, 20);
    query.returns_eax(0xC0000008);
    EXPECT_EQ(seek(0x48000001, 5, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(GuestCall(kSetEndOfFile).args({0x48000001}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(set.calls.size(), 2u) << "a failed query sets nothing";
}

// A size of 0xFFFFFFFF looks like the failure value, so the routine clears the last error to tell
// the two apart. With a failing query the same return value comes with error 6.
TEST_F(Files, SizeOfExactlyTheFailureValue) {
    SlotFake query(kQuery, 20);
    query.returns_eax(0).body([](const FakeCall& call) { wr64(call.arg(2) + 40, 0xFFFFFFFFull); });
    set_last_error(0xAA);
    const uint32_t high = heap(4);
    wr32(high, 0x55);
    EXPECT_EQ(GuestCall(kGetFileSize).args({0x48000001, high}).pops(8).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 0u);
    EXPECT_EQ(rd32(high), 0u);
    // The whole 56-byte class 34 structure is requested, though the size is just the eight bytes
    // at +40.
    EXPECT_EQ(query.calls[0].arg(3), 56u);
    EXPECT_EQ(query.calls[0].arg(4), 34u);
    EXPECT_TRUE(called(0x000F9A58, kGetFileSizeEx));
    query.returns_eax(0xC0000008);
    EXPECT_EQ(GuestCall(kGetFileSize).args({0x48000001, 0}).pops(8).result(Result::Eax).run().eax, 0xFFFFFFFFu);
    EXPECT_EQ(last_error(), 6u);
}

// The kernel's status becomes a FALSE result and a Win32 error: 0xC0000008 gives 6 and 0xC0000022
// gives 5. The handle must reach the kernel unchanged in both calls.
TEST_F(Files, CloseAndFlushFailures) {
    SlotFake closing(kClose, 4);
    closing.returns_eax(0xC0000008);
    set_last_error(0xAA);
    EXPECT_EQ(close(0x48000077), 0u);
    EXPECT_EQ(last_error(), 6u);
    EXPECT_EQ(closing.calls[0].arg(0), 0x48000077u);
    SlotFake flush(0x00170044, 8);
    flush.returns_eax(0xC0000022);
    EXPECT_EQ(GuestCall(kFlush).args({0x48000077}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(last_error(), 5u);
    EXPECT_EQ(flush.calls[0].arg(0), 0x48000077u);
}

}  // namespace
