// Reads and writes through the bridges: offsets and the file position, the end
// of the file, guest buffer checks, asynchronous answers, completion routines
// and events.
#include "file_fixture.h"
#include "kernel/bridges_threads.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Moves bytes between small host files and guest memory through the read and write bridges, then
// compares the returned status, the status block and the bytes on both sides. Tests get a handle
// from open_data and go through the fixture's read and write, whose last argument, when false,
// leaves the offset out. Where an event, a completion routine or a bad pointer matters, they call
// the bridge itself with its eight arguments. The guest routines record into the shared s_routine,
// so a test clears it before its first call. An environment switch takes effect only after
// mk_env_reset_for_tests, and has to be put back the same way.
class FileIo : public FileFixture {
protected:
    // The file has to exist first, because kOpen creates nothing. Passing options 0 gives an
    // asynchronous handle. A failed open is only recorded, since a gtest ASSERT cannot leave a
    // function that returns a value.
    uint32_t open_data(const std::string& content, uint32_t options = kSynchronousIo) {
        write_file(game / "data.bin", content);
        Opened o = create("D:\\data.bin", kGenericRead | kGenericWrite, kOpen, options, 0, 7);
        EXPECT_EQ(o.status, XSTATUS_SUCCESS);
        return o.handle;
    }
};

TEST_F(FileIo, EndOfFile) {
    uint32_t h = open_data("0123456789");
    uint32_t buffer = alloc(32);
    Transfer beyond = read(h, buffer, 16, 100);
    EXPECT_EQ(beyond.status, XSTATUS_END_OF_FILE);
    EXPECT_EQ(beyond.io_status, XSTATUS_END_OF_FILE);
    EXPECT_EQ(beyond.information, 0u);
    // A zero length succeeds even at offset 100 of a ten-byte file, so length is decided before
    // the end of the file.
    Transfer nothing = read(h, buffer, 0, 100);
    EXPECT_EQ(nothing.status, XSTATUS_SUCCESS);
    EXPECT_EQ(nothing.information, 0u);
    // A short read is a success: from offset 6 only 10 - 6 = 4 of the 16 bytes asked for exist.
    Transfer tail = read(h, buffer, 16, 6);
    EXPECT_EQ(tail.status, XSTATUS_SUCCESS);
    EXPECT_EQ(tail.information, 4u);
    EXPECT_EQ(guest_bytes(buffer, 4), "6789");
}

TEST_F(FileIo, OffsetsAndThePosition) {
    uint32_t h = open_data("0123456789");
    uint32_t buffer = alloc(32);
    // An explicit offset also moves the position: 4 bytes from offset 2 leave it at 6, where the
    // next read starts.
    EXPECT_EQ(read(h, buffer, 4, 2).information, 4u);
    EXPECT_EQ(guest_bytes(buffer, 4), "2345");
    // A negative offset and no offset both read on from the position.
    EXPECT_EQ(read(h, buffer, 3, -2).information, 3u);
    EXPECT_EQ(guest_bytes(buffer, 3), "678");
    // The position is 9 here, so one byte is left of the eight asked for. The read after it starts
    // at 10 and finds the end.
    EXPECT_EQ(read(h, buffer, 8, 0, false).information, 1u);
    EXPECT_EQ(guest_bytes(buffer, 1), "9");
    EXPECT_EQ(read(h, buffer, 8, 0, false).status, XSTATUS_END_OF_FILE);
    // Writes move the same position.
    EXPECT_EQ(write(h, "ab", 0).information, 2u);
    // "ab" at offset 0 left the position at 2, so "cd" lands on 2 and 3 and "XY" on 4 and 5. Bytes
    // 6 to 9 keep their old content.
    EXPECT_EQ(write(h, "cd", -1).information, 2u);
    EXPECT_EQ(write(h, "XY", 0, false).information, 2u);
    close(h);
    EXPECT_EQ(read_file(game / "data.bin"), "abcdXY6789");
}

TEST_F(FileIo, GuestBufferChecks) {
    uint32_t h = open_data("0123456789");
    EXPECT_EQ(read(h, 0x1000, 0, 0).status, XSTATUS_SUCCESS);  // a zero length passes anywhere above page 0
    testing::internal::CaptureStderr();
    Transfer bad = read(h, 0, 1, 0);
    EXPECT_EQ(bad.status, XSTATUS_ACCESS_VIOLATION);
    EXPECT_EQ(bad.io_status, XSTATUS_ACCESS_VIOLATION);
    EXPECT_EQ(bad.information, 0u);
    EXPECT_EQ(read(h, 0x03FFFFF0, 0x20, 0).status, XSTATUS_ACCESS_VIOLATION);  // runs off the end of RAM
    // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, so a check that compared only the end address with the
    // size of RAM would let this pass.
    EXPECT_EQ(read(h, 0xFFFFFFF0, 0x20, 0).status, XSTATUS_ACCESS_VIOLATION);  // wraps
    uint32_t io = alloc(8);
    // Called directly to pass buffer 0 with length 1, which the write helper, taking its bytes as
    // a string, has no way to express.
    EXPECT_EQ(call(bridge_NtWriteFile, {h, 0, 0, 0, io, 0, 1, 0}), XSTATUS_ACCESS_VIOLATION);
    EXPECT_EQ(call(bridge_NtWriteFile, {h, 0, 0, 0, io, 0, 1, 0}), XSTATUS_ACCESS_VIOLATION);
    std::string log = testing::internal::GetCapturedStderr();
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) n++;
        return n;
    };
    // Three reads and two writes were refused, yet each bridge logged one line: repeats stay
    // silent.
    EXPECT_EQ(count("NtReadFile: buffer"), 1u);
    EXPECT_EQ(count("NtWriteFile: buffer"), 1u);
    EXPECT_EQ(read_file(game / "data.bin"), "0123456789");
    // The contiguous window is guest memory too.
    EXPECT_EQ(read(h, 0x80001000, 4, 0).status, XSTATUS_SUCCESS);
    EXPECT_EQ(guest_bytes(0x80001000, 4), "0123");
}

TEST_F(FileIo, HandlesThatNameNoFile) {
    uint32_t buffer = alloc(8);
    EXPECT_EQ(read(0x48000123, buffer, 4, 0).status, XSTATUS_INVALID_HANDLE);
    // Opening the DVD device does hand out this handle, but there is no file behind it to read.
    EXPECT_EQ(read(GUEST_HANDLE_DVD_DEVICE, buffer, 4, 0).status, XSTATUS_INVALID_HANDLE);
    EXPECT_EQ(read(0x00000004, buffer, 4, 0).status, XSTATUS_INVALID_HANDLE);  // never a raw host value
    EXPECT_EQ(write(0x48000123, "x", 0).status, XSTATUS_INVALID_HANDLE);
}

TEST_F(FileIo, AsynchronousHandlesAnswerPendingWithTheResultInPlace) {
    mk_setenv("VAVODO_ASYNC_IO", "1");
    mk_env_reset_for_tests();
    uint32_t async = open_data("0123456789", 0);
    Opened sync = create("D:\\data.bin", kGenericRead, kOpen, kSynchronousIo);
    uint32_t buffer = alloc(16);
    // The transfer is already finished when the call returns: only the return value says pending,
    // while the status block and the buffer hold the final result.
    Transfer a = read(async, buffer, 4, 1);
    EXPECT_EQ(a.status, XSTATUS_PENDING);
    EXPECT_EQ(a.io_status, XSTATUS_SUCCESS);
    EXPECT_EQ(a.information, 4u);
    EXPECT_EQ(guest_bytes(buffer, 4), "1234");
    EXPECT_EQ(read(sync.handle, buffer, 4, 1).status, XSTATUS_SUCCESS);
    mk_setenv("VAVODO_ASYNC_IO", nullptr);
    mk_env_reset_for_tests();
    // The same handle now answers success, so the switch is looked at for each read and not fixed
    // when the file is opened.
    EXPECT_EQ(read(async, buffer, 4, 1).status, XSTATUS_SUCCESS);
}

struct RoutineCall {
    int calls;
    uint32_t return_address, args[3];
    uint32_t esp_at_entry;
};
RoutineCall s_routine;
// Guest addresses under which tests register the routines. 0x00060000 is kept out of the tables to
// play the unknown routine.
const uint32_t kRoutine = 0x00050000, kSloppyRoutine = 0x00050010, kUserRoutine = 0x00050020;

// A console completion routine: stdcall, three arguments.
void completion_routine() {
    s_routine.calls++;
    s_routine.esp_at_entry = g_esp;
    s_routine.return_address = rd32(g_esp);
    for (int i = 0; i < 3; i++) s_routine.args[i] = rd32(g_esp + 4 + 4 * i);
    // Stdcall leaves the cleanup to the callee: 4 bytes of return address and 3 * 4 of arguments
    // make 16.
    g_esp += 16;
}

// One that pops nothing at all.
void sloppy_routine() {
    s_routine.calls++;
}

TEST_F(FileIo, CompletionRoutineRunsWithTheStackRestored) {
    DispatchTable table({{kRoutine, 0, completion_routine}, {kSloppyRoutine, 0, sloppy_routine}});
    uint32_t h = open_data("0123456789");
    uint32_t buffer = alloc(16), io = alloc(8), offset = alloc(8);
    s_routine = {};
    uint32_t esp = g_esp;
    EXPECT_EQ(call(bridge_NtReadFile, {h, 0, kRoutine, 0xC0FFEE, io, buffer, 4, offset}), XSTATUS_SUCCESS);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(s_routine.calls, 1);
    EXPECT_EQ(s_routine.return_address, 0u);
    EXPECT_EQ(s_routine.args[0], 0xC0FFEEu);
    EXPECT_EQ(s_routine.args[1], io);
    EXPECT_EQ(s_routine.args[2], 0u);
    EXPECT_EQ(rd32(io + 4), 4u);  // the status block was final when it ran
    // This routine leaves its 16 bytes on the stack, so esp matches afterwards only if the bridge
    // puts back the value it saved itself.
    EXPECT_EQ(call(bridge_NtWriteFile, {h, 0, kSloppyRoutine, 0, io, buffer, 4, offset}), XSTATUS_SUCCESS);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(s_routine.calls, 2);
    // An unknown routine is reported and skipped.
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_NtReadFile, {h, 0, 0x00060000, 0, io, buffer, 4, offset}), XSTATUS_SUCCESS);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("file I/O APC 0x00060000 unresolved"), std::string::npos);
}

// The game's own completion routine behind the dispatcher: (status,
// information, status block), stdcall.
void user_routine() {
    s_routine.calls++;
    for (int i = 0; i < 3; i++) s_routine.args[i] = rd32(g_esp + 4 + 4 * i);
    g_esp += 16;
}

TEST_F(FileIo, ApcDispatcherCallsTheGamesRoutine) {
    DispatchTable table({{kUserRoutine, 0, user_routine}});
    uint32_t io = alloc(8);
    // No file takes part: the status goes at offset 0 of the block and the information at offset
    // 4, and the dispatcher has to load both from there.
    wr32(io, 0xC0000011);
    wr32(io + 4, 7);
    s_routine = {};
    EXPECT_EQ(call(bridge_NtUserIoApcDispatcher, {kUserRoutine, io, 0}), 0u);
    EXPECT_EQ(s_routine.calls, 1);
    EXPECT_EQ(s_routine.args[0], 0xC0000011u);
    EXPECT_EQ(s_routine.args[1], 7u);
    EXPECT_EQ(s_routine.args[2], io);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_NtUserIoApcDispatcher, {0x00060000, io, 0}), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not in dispatch"), std::string::npos);
    EXPECT_EQ(s_routine.calls, 1);
}

TEST_F(FileIo, EventIsSignalled) {
    uint32_t event_out = alloc(4), timeout = alloc(8);
    ASSERT_EQ(call(bridge_NtCreateEvent, {event_out, 0, 0, 0}), XSTATUS_SUCCESS);
    uint32_t event = rd32(event_out);
    wr64(timeout, 0);  // poll
    // 0x102 is the timeout status. It proves that the event starts unsignalled, so the successful
    // wait further down can only come from the read.
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {event, 0, timeout}), 0x102u);
    uint32_t h = open_data("0123456789");
    uint32_t buffer = alloc(16), io = alloc(8);
    EXPECT_EQ(call(bridge_NtReadFile, {h, event, 0, 0, io, buffer, 4, 0}), XSTATUS_SUCCESS);
    EXPECT_EQ(call(bridge_NtWaitForSingleObject, {event, 0, timeout}), 0u);
    // A value that is not a guest handle signals nothing and harms nothing.
    EXPECT_EQ(call(bridge_NtReadFile, {h, 0x00000010, 0, 0, io, buffer, 4, 0}), XSTATUS_SUCCESS);
}

TEST_F(FileIo, ReadObserverSeesReadsAtOffsets) {
    // The observer is a plain function pointer, and a lambda converts to one only without
    // captures. Hence static variables, cleared here for a repeated run.
    static int calls;
    static uint64_t seen_offset;
    static uint32_t seen_length;
    calls = 0;
    xbox_read_observer = [](uint32_t, uint64_t offset, uint32_t length) {
        calls++;
        seen_offset = offset;
        seen_length = length;
    };
    uint32_t h = open_data("0123456789");
    uint32_t buffer = alloc(16);
    read(h, buffer, 3, 5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen_offset, 5u);
    EXPECT_EQ(seen_length, 3u);
    // A read on from the position is not reported, so the count stays at 1.
    read(h, buffer, 3, 0, false);
    EXPECT_EQ(calls, 1);
}

}  // namespace
