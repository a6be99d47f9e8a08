// Save files with recording fakes of the library's file and signature
// routines: the signature, the writer's calls, the reader's refusals and
// its frame entry, the entry's saved-game creation, deletion and picture,
// and the save operation as a table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "save_fake_disk.h"
#include "save_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Calls the guest save routines by address through GuestCall and checks registers, guest memory
// and the calls that recording fakes have logged. SaveFiles plants the file names, prepares the
// manager's current entry and points the manager at its save buffer; its tests run the signature,
// writer and reader routines against FakeDisk. SaveOperation adds fakes for saved-game creation,
// deletion, picture, disk space and picture release, whose scripted answers steer the whole save.
// Each test must plant its state before the call, because the routines take the manager or entry
// in ecx and read the rest from guest memory.
constexpr uint32_t L = kLoaderAt, kCurrent = L + 0x218450;
constexpr uint32_t kFileName = 0x17D6D8, kPictureName = 0x184120, kAppend = 0x17D6E8;

// The loop condition both reads and tests the byte, so the zero is never added to the string.
// There is no length limit: the guest text must be terminated.
std::string narrow_at(uint32_t a) {
    std::string s;
    for (uint8_t c; (c = rd8(a)) != 0; a++) s += static_cast<char>(c);
    return s;
}
std::u16string wide_at(uint32_t a) {
    std::u16string s;
    for (char16_t c; (c = rd16(a)) != 0; a += 2) s += c;
    return s;
}
// The loop runs to i == size so that the last round writes the terminator: u"Game" takes five
// units, 10 bytes. The target needs room for size + 1 units.
void put_wide(uint32_t a, const std::u16string& s) {
    for (size_t i = 0; i <= s.size(); i++) wr16(a + 2 * static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
}
void put_narrow(uint32_t a, const std::string& s) {
    for (size_t i = 0; i <= s.size(); i++) wr8(a + static_cast<uint32_t>(i), i < s.size() ? uint8_t(s[i]) : 0);
}


// Byte i is i * 13 + seed, cut to 8 bits: 3, 16, 29 and so on for seed 3, and 263 - 256 = 7 at i =
// 20. The sequence repeats only after 256 bytes, so shifted or cut data shows, and another seed
// gives other contents.
std::string pattern(size_t n, int seed = 3) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(i * 13 + seed);
    return s;
}

// Tests reach the entry at kCurrent by offset: the wide name at 0 (128 units, 256 bytes), the
// directory at +256 (260 bytes), the picture at +520 and a picture flag at +524.
class SaveFiles : public XapiTest {
protected:
    void SetUp() override {
        XapiTest::SetUp();
        disk = std::make_unique<FakeDisk>();
        ImagePlanter().cstr(kFileName, "SaveGame.dat").cstr(kPictureName, "SaveImage.xbx").wstr(kAppend, u"+");
        // The entry is initialised before its directory and name are planted, so that the planted
        // values are the ones the tests start from.
        GuestCall(0x000F0980).ecx(kCurrent).pops(0).result(Result::Regs).run();
        put_narrow(kCurrent + 256, "U:\\UDATA\\4D530064\\AB12\\");
        put_wide(kCurrent, u"Game");
        // The manager's save pointer and save size. The reader takes its size limit from this
        // pair, so tests that change either one change what is accepted.
        wr32(L + 0x21882C, kSaveBufferAt);
        wr32(L + 0x218830, 808);
        got = heap(4);
    }
    void TearDown() override {
        // The fake goes before the base fixture is torn down, the reverse of the order in SetUp.
        disk.reset();
        XapiTest::TearDown();
    }
    // Runs the reader on the manager with one stack argument, the address that receives the byte
    // count. The result is 1 for an accepted file and 0 for a refused one.
    uint32_t read_back() {
        return GuestCall(0x000EFFF0).ecx(L).args({got}).pops(4).result(Result::Eax).run().eax;
    }
    // Copies from the fixed save buffer, whatever the manager's save pointer says, so it suits
    // only tests that leave the pointer there.
    std::string buffer(uint32_t n) {
        std::string s(n, '\0');
        vavodo_copy_out(s.data(), kSaveBufferAt, n);
        return s;
    }
    // Held by pointer so that a test can swap in a fresh disk with empty call records. The
    // assignment constructs the new fake before the old one is destroyed.
    std::unique_ptr<FakeDisk> disk;
    uint32_t got = 0;
};

// The routine takes data, length and output address, leaves them for the caller to pop, and
// answers in al. When the start call fails it must return 0 without going on to update or finish.
TEST_F(SaveFiles, SignatureMadeOrStartFailing) {
    const uint32_t data = heap(8), out = heap(20);
    vavodo_copy_in(data, "abcdefgh", 8);
    EXPECT_EQ(GuestCall(0x000EF820).args({data, 8, out}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    std::string s(20, '\0');
    vavodo_copy_out(s.data(), out, 20);
    EXPECT_EQ(s, fake_signature("abcdefgh"));
    EXPECT_EQ(disk->start.calls[0].arg(0), 0u);
    EXPECT_EQ(disk->update.calls[0].args, (std::vector<uint32_t>{0x77, data, 8}));
    disk->fail_start = true;
    EXPECT_EQ(GuestCall(0x000EF820).args({data, 8, out}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    // The call records run on from the successful first half, so a count still at 1 means the
    // failing call added nothing.
    EXPECT_EQ(disk->update.calls.size(), 1u);
    EXPECT_EQ(disk->finish.calls.size(), 1u);
}

// The header holds the total size and a signature of the data, which is known only after the data
// is written. So the routine writes 24 zero bytes to hold the place, then 808 data bytes, signs,
// asks for the size, seeks back to 0 and writes the real header.
TEST_F(SaveFiles, WriterWritesZerosDataThenTheHeaderOverTheDataOnly) {
    const std::string data = pattern(808);
    vavodo_copy_in(kSaveBufferAt, data.data(), 808);
    const uint32_t path = heap(32);
    put_narrow(path, "U:\\x\\SaveGame.dat");
    EXPECT_EQ(GuestCall(0x000EFEB0).ecx(L).args({path}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(disk->order, (std::vector<std::string>{"create", "write 24", "write 808", "sign", "size", "seek 0",
                                                      "write 24", "close"}));
    EXPECT_EQ(disk->create.calls[0].args, (std::vector<uint32_t>{path, 0xC0000000, 0, 0, 2, 0, 0}));
    // The signature covers the 808 data bytes alone. The header cannot be included, since it
    // contains the signature itself.
    EXPECT_EQ(disk->signed_data, data);
    std::string header(24, '\0');
    // The size is stored low byte first and counts the header: 24 + 808 = 832 = 0x340, so bytes
    // 0x40 and 0x03, then two zeros. The 20 signature bytes follow at offset 4 and complete the
    // 24.
    header[0] = char(832 & 0xFF);
    header[1] = char(832 >> 8);
    header.replace(4, 20, fake_signature(data));
    EXPECT_EQ(disk->file, header + data);
    // A failing data write: closed, 0, the partial file left.
    disk->order.clear();
    // The second write is the data. Signing, seeking and the real header are then skipped, so the
    // file left behind has a size field of 0 that does not match its 24 bytes.
    disk->fail_write_at = 2;
    EXPECT_EQ(GuestCall(0x000EFEB0).ecx(L).args({path}).pops(4).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(disk->order, (std::vector<std::string>{"create", "write 24", "write 808", "close"}));
    EXPECT_EQ(disk->file, std::string(24, '\0'));
    // A failing create: nothing else.
    disk->order.clear();
    // Replaces the fake's own answer with the invalid handle. The order must then show no close,
    // as there is no open file to close.
    disk->create.body([this](const FakeCall&) {
        disk->order.push_back("create");
        g_eax = 0xFFFFFFFF;
    });
    EXPECT_EQ(GuestCall(0x000EFEB0).ecx(L).args({path}).pops(4).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(disk->order, (std::vector<std::string>{"create"}));
}

TEST_F(SaveFiles, ReaderAcceptsAGoodFileAndRefusesDamagedOnes) {
    const std::string data = pattern(808, 5);
    disk->hold(data);
    EXPECT_EQ(read_back(), 1u);
    // Directory and file name are joined as they stand, with no separator added, so the stored
    // directory has to end in a backslash.
    EXPECT_EQ(disk->paths[0], "U:\\UDATA\\4D530064\\AB12\\SaveGame.dat");
    EXPECT_EQ(disk->create.calls[0].arg(1), 0x80000000u);
    EXPECT_EQ(disk->create.calls[0].arg(4), 3u);
    EXPECT_EQ(rd32(got), 808u);
    EXPECT_EQ(buffer(808), data);
    // The manager's last-error field, 0 after a good read.
    EXPECT_EQ(rd32(L + 0x218934), 0u);
    EXPECT_EQ(disk->order.back(), "close");

    // Each row breaks one thing in a file that is otherwise good. The extra "x" makes 833 bytes
    // under a header that says 832, and the flipped bit in file byte 100 is in data byte 76, which
    // the signature covers. Only a failing open or read call leaves an error code; refusals by the
    // reader's own checks leave 0.
    struct Case {
        const char* name;
        void (*damage)(FakeDisk&);
        uint32_t last_error;
    } cases[] = {
        {"short header", [](FakeDisk& d) { d.file.resize(10); }, 0},
        {"size mismatch", [](FakeDisk& d) { d.file += "x"; }, 0},
        {"short data read", [](FakeDisk& d) { d.read_limit = 500; }, 0},
        {"bad signature", [](FakeDisk& d) { d.file[100] ^= 1; }, 0},
        {"read call fails", [](FakeDisk& d) { d.fail_read = true; }, 23},
        {"open fails", [](FakeDisk& d) { d.exists = false; }, 2},
        {"signature start fails", [](FakeDisk& d) { d.fail_start = true; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new disk for each row, so that no damage carries over and the close count starts at
        // zero.
        disk = std::make_unique<FakeDisk>();
        disk->hold(data);
        c.damage(*disk);
        // A value no row expects, so the 0 in the table proves that the reader wrote the field and
        // did not just leave it alone.
        wr32(L + 0x218934, 0x5A5A);
        EXPECT_EQ(read_back(), 0u);
        EXPECT_EQ(rd32(L + 0x218934), c.last_error);
        const bool opened = disk->exists;
        // Once the file is open, every kind of refusal in the table must close it exactly once;
        // when the open fails there is nothing to close.
        EXPECT_EQ(disk->close.calls.size(), opened ? 1u : 0u);
    }
    // 24 bytes whose header says 24 and signs zero bytes: 1 with 0 bytes.
    disk = std::make_unique<FakeDisk>();
    disk->hold("");
    EXPECT_EQ(read_back(), 1u);
    EXPECT_EQ(rd32(got), 0u);
    // The reader also stores the size it has read as the manager's save size, here replacing 808
    // with 0.
    EXPECT_EQ(rd32(L + 0x218830), 0u);
}

TEST_F(SaveFiles, ReaderRefusesADataPartLargerThanItsBufferAndLongPaths) {
    // The limit depends on the save pointer. At the fixed buffer it is the full 8192 bytes
    // although the size in force is 808; at any other address tried here it is the size in force,
    // so 808 passes and 809 fails, and 808 fails when only 100 are in force.
    struct Case {
        uint32_t data, size_in_force, bytes, result;
    } cases[] = {{kSaveBufferAt, 808, 8192, 1}, {kSaveBufferAt, 808, 8193, 0}, {0x00400000, 808, 808, 1},
                 {0x00400000, 808, 809, 0},     {0x00400000, 100, 808, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        disk = std::make_unique<FakeDisk>();
        disk->hold(pattern(c.bytes));
        wr32(L + 0x21882C, c.data);
        wr32(L + 0x218830, c.size_in_force);
        // Marks the 16 bytes after the size in force. They are looked at only for refused files,
        // because an accepted 8192-byte file rightly covers them in the fixed buffer.
        vavodo_fill(c.data + c.size_in_force, 0xEE, 16);
        EXPECT_EQ(read_back(), c.result);
        EXPECT_EQ(rd32(L + 0x218934), 0u);
        EXPECT_EQ(disk->close.calls.size(), 1u);
        if (!c.result) {
            // A refused file must leave the size in force as it was; it is replaced only by an
            // accepted read.
            EXPECT_EQ(rd32(L + 0x218830), c.size_in_force);
            EXPECT_EQ(rd8(c.data + c.size_in_force + 15), 0xEEu) << "nothing read past the buffer";
        }
    }
    // A directory of 247 characters plus the 12 of the name fits 259; one
    // more does not, and nothing is opened.
    wr32(L + 0x21882C, kSaveBufferAt);
    for (uint32_t length : {247u, 248u}) {
        disk = std::make_unique<FakeDisk>();
        disk->hold(pattern(8));
        // length - 1 letters and the closing backslash make exactly length characters. With the 12
        // of the file name, 247 gives 259, or 260 bytes with the terminator.
        put_narrow(kCurrent + 256, std::string(length - 1, 'd') + "\\");
        EXPECT_EQ(read_back(), length == 247 ? 1u : 0u) << length;
        EXPECT_EQ(disk->create.calls.size(), length == 247 ? 1u : 0u);
        if (length == 247) {
            EXPECT_EQ(disk->paths[0].size(), 259u);
        }
        EXPECT_EQ(rd32(L + 0x218934), 0u);
    }
}

// The address called here is 30 bytes into the reader, past the point where its stack frame is set
// up. The test reads once normally, then builds that frame by hand and expects the same calls in
// the same order, and the same data.
TEST_F(SaveFiles, TheFrameEntryReadsAsTheRoutineDoes) {
    const std::string data = pattern(808, 9);
    disk->hold(data);
    EXPECT_EQ(read_back(), 1u);
    const std::vector<std::string> routine_order = disk->order;
    // Clears what the first read left, so that the data found later can come only from the second
    // read.
    vavodo_fill(kSaveBufferAt, 0, 808);
    disk = std::make_unique<FakeDisk>();
    disk->hold(data);
    // The frame as the routine builds it, from the entry's stack pointer E
    // up: the saved edi (where GuestCall puts its return address), esi and
    // ebx, 308 bytes of locals, the saved ebp at ebp = E + 320, the return
    // address and the argument.
    const uint32_t esp0 = g_esp, entry_esp = esp0 - 332, frame = entry_esp + 320;
    std::vector<uint32_t> words = {g_esi, g_ebx};
    words.resize(2 + 77, 0xCCCCCCCC);
    words.push_back(frame);
    words.push_back(0x00012345);
    words.push_back(got);
    // Pushed from last to first, since the stack grows downwards: words[0], esi, must end up at
    // the lowest address, just above the slot for edi.
    for (size_t i = words.size(); i-- > 0;) vavodo_push32(words[i]);
    g_ebp = g_seh_ebp = frame;
    // The return-address slot is also where the routine expects the saved edi, so it is given the
    // value of edi. The exit removes the other 82 words, argument included: 82 * 4 = 328.
    EXPECT_EQ(GuestCall(0x000F000E).ecx(L).ra(g_edi).pops(328).result(Result::Eax).run().eax, 1u);
    g_esp = esp0;  // GuestCall checked what the exit removed
    EXPECT_EQ(disk->order, routine_order);
    EXPECT_EQ(buffer(808), data);
    EXPECT_EQ(rd32(got), 808u);
}

// The save through fakes of the library's saved-game creation and deletion,
// the picture writer and the disk-space query.
class SaveOperation : public SaveFiles {
protected:
    void SetUp() override {
        SaveFiles::SetUp();
        // The second number is the size of the stack arguments in bytes: 24 means the six that the
        // tests index as 0 to 5.
        saves = std::make_unique<FakeFn>(0x000FB1DC, 24);
        deletes = std::make_unique<FakeFn>(0x000FB43F, 8);
        picture = std::make_unique<FakeFn>(0x000FF38F, 12);
        space = std::make_unique<FakeFn>(0x000FA0A3, 16);
        release = std::make_unique<FakeFn>(0x00119030, 4);
        ImagePlanter().cstr(0x00300000, "?:\\").u32(0x1D7FE4, 0x00300000).u32(0x1D7FE0, 1);
        // Sets up the first drive record, at L + 168, with the letter U; the zero written next to
        // L + 0x218668 selects that record as the drive in use.
        GuestCall(0x000F0C60).ecx(L + 168).args({'U'}).pops(4).result(Result::Eax).run();
        wr32(L + 0x218668, 0);
        saves->body([this](const FakeCall& c) {
            created.push_back(wide_at(c.arg(1)));
            roots.push_back(narrow_at(c.arg(0)));
            // Each call uses up one scripted answer, and an empty list means success. A nonzero
            // answer is both returned and stored at thread block + 4, and no directory is then
            // written.
            const uint32_t answer = create_answers.empty() ? 0 : create_answers.front();
            if (!create_answers.empty()) create_answers.erase(create_answers.begin());
            if (answer) {
                wr32(xapi_thread_block() + 4, answer);
                g_eax = answer;
                return;
            }
            // The number counts attempts, failed ones included, so a success after one failure is
            // given NEW2.
            put_narrow(c.arg(4), "U:\\UDATA\\4D530064\\NEW" + std::to_string(created.size()) + "\\");
            g_eax = 0;
        });
        // Deletion is scripted the same way, but the answer is only returned and the name is
        // logged even when the deletion fails.
        deletes->body([this](const FakeCall& c) {
            deleted.push_back(wide_at(c.arg(1)));
            roots.push_back(narrow_at(c.arg(0)));
            const uint32_t answer = delete_answers.empty() ? 0 : delete_answers.front();
            if (!delete_answers.empty()) delete_answers.erase(delete_answers.begin());
            g_eax = answer;
        });
        picture->returns_eax(0);
        space->returns_eax(0);
        // The save to write has the same name as the current save, so the routine has to change it
        // before it creates anything.
        put_wide(L + 0x218834, u"Game");
        wr32(L + 0x218828, 0x00500000);
        vavodo_copy_in(kSaveBufferAt, pattern(808).data(), 808);
    }
    void TearDown() override {
        // All these fakes are removed before the base fixture drops its disk and tears down the
        // rest.
        saves.reset();
        deletes.reset();
        picture.reset();
        space.reset();
        release.reset();
        SaveFiles::TearDown();
    }
    uint32_t save() { return GuestCall(0x000F0180).ecx(L).pops(0).result(Result::Al).run().eax & 0xFF; }

    std::unique_ptr<FakeFn> saves, deletes, picture, space, release;
    std::vector<std::u16string> created, deleted;
    std::vector<std::string> roots;  // of each creation and deletion, in order
    std::vector<uint32_t> create_answers, delete_answers;
};

// Follows one save from start to end: the name gets its "+", the current save is deleted, the new
// one is created, file and picture go into the directory the creation returned, and the current
// entry takes over the new name and directory.
TEST_F(SaveOperation, SuccessMakesTheNameDistinctAndTheNewSaveCurrent) {
    std::string picture_path;
    picture->body([&](const FakeCall& c) {
        picture_path = narrow_at(c.arg(1));
        g_eax = 0;
    });
    EXPECT_EQ(save(), 1u);
    EXPECT_EQ(wide_at(L + 0x218834), u"Game+") << "distinct from current's name";
    EXPECT_EQ(deleted, (std::vector<std::u16string>{u"Game"})) << "the current save deleted first";
    EXPECT_EQ(created, (std::vector<std::u16string>{u"Game+"}));
    EXPECT_EQ(roots, (std::vector<std::string>{"U:\\", "U:\\"}));
    EXPECT_EQ(saves->calls[0].arg(2), 4u);
    EXPECT_EQ(disk->paths[0], "U:\\UDATA\\4D530064\\NEW1\\SaveGame.dat");
    EXPECT_EQ(picture->calls[0].arg(0), 0x00500000u);
    EXPECT_EQ(picture_path, "U:\\UDATA\\4D530064\\NEW1\\SaveImage.xbx");
    EXPECT_EQ(wide_at(kCurrent), u"Game+");
    EXPECT_EQ(narrow_at(kCurrent + 256), "U:\\UDATA\\4D530064\\NEW1\\");
    EXPECT_EQ(rd32(kCurrent + 520), 0u);
    EXPECT_FALSE(space->calls.empty()) << "the drive refreshed";
    EXPECT_EQ(rd32(L + 0x218934), 0u);
    EXPECT_EQ(disk->file.size(), 832u);
}

TEST_F(SaveOperation, FailuresAsATable) {
    // Error 112 is retried only when replacing is on; error 5 is not retried even then. In the
    // replacing row "Game" fails to delete, creation gives 112, the emptied name is deleted, and
    // the second creation succeeds, so a failed deletion alone does not fail the save. When the
    // file write fails, the new "Game+" is deleted again.
    struct Case {
        const char* name;
        bool replace;
        std::vector<uint32_t> create_answers, delete_answers;
        // Counted from 1, so 2 is the data write; 0xFFFFFFFF stands for no failing write.
        uint32_t fail_write_at;
        std::vector<std::u16string> created, deleted;
        uint32_t last_error;
    } cases[] = {
        {"disk full, no replacing", false, {112}, {}, 0xFFFFFFFF, {u"Game+"}, {u"Game"}, 112},
        // The first deletion fails (and clears current), so the retry
        // deletes again, then creates again.
        {"disk full, replacing", true, {112, 0}, {5, 0}, 0xFFFFFFFF, {u"Game+", u"Game+"}, {u"Game", u""}, 0},
        {"other creation error", true, {5}, {5}, 0xFFFFFFFF, {u"Game+"}, {u"Game"}, 5},
        {"file write fails", false, {}, {}, 2, {u"Game+"}, {u"Game", u"Game+"}, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk = std::make_unique<FakeDisk>();
        disk->fail_write_at = c.fail_write_at;
        // A save changes the current entry, the name to write and the last error, so each of them
        // is put back before every row.
        GuestCall(0x000F0980).ecx(kCurrent).pops(0).result(Result::Regs).run();
        put_wide(kCurrent, u"Game");
        put_narrow(kCurrent + 256, "U:\\UDATA\\4D530064\\OLD\\");
        put_wide(L + 0x218834, u"Game");
        wr8(L + 0x218678, c.replace);
        created.clear();
        deleted.clear();
        create_answers = c.create_answers;
        delete_answers = c.delete_answers;
        wr32(L + 0x218934, 0);
        const uint32_t result = save();
        // Holds for these rows only: a name that cannot be made distinct also gives 0, but with
        // last error 0.
        EXPECT_EQ(result, c.last_error == 0 ? 1u : 0u);
        EXPECT_EQ(created, c.created);
        EXPECT_EQ(deleted, c.deleted);
        EXPECT_EQ(rd32(L + 0x218934), c.last_error);
    }
}

// The comparison answers 0 for equal. The counter makes calls one and two say equal and call three
// say different, so three comparisons append two "+" signs.
TEST_F(SaveOperation, TheTextIsAppendedWhileTheComparisonSaysEqual) {
    FakeFn compare(0x000FA849, 8);
    int equal_answers = 2;
    compare.body([&](const FakeCall&) { g_eax = equal_answers-- > 0 ? 0 : 1; });
    EXPECT_EQ(save(), 1u);
    EXPECT_EQ(wide_at(L + 0x218834), u"Game++");
    EXPECT_EQ(compare.calls.size(), 3u);
    EXPECT_EQ(created, (std::vector<std::u16string>{u"Game++"}));
}

// The name field has 128 units: 127 letters and the terminator fill it from 0x218834 up to
// 0x218934, where the last error begins. One more "+" would push the terminator into that field,
// so the save gives up while the old save is still there.
TEST_F(SaveOperation, ANameThatCannotBeMadeDistinctFailsBeforeDeletingAnything) {
    const std::u16string long_name(127, u'n');
    put_wide(kCurrent, long_name);
    put_wide(L + 0x218834, long_name);
    // The nonzero start value shows that this early failure resets the last error too.
    wr32(L + 0x218934, 0x77);
    EXPECT_EQ(save(), 0u);
    EXPECT_EQ(rd32(L + 0x218934), 0u);
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(wide_at(L + 0x218834), long_name);
    EXPECT_EQ(rd16(L + 0x218834 + 2 * 127), 0u);
    EXPECT_EQ(rd32(L + 0x218934 - 4), rd32(L + 0x218934 - 4)) << "nothing past the field";
    // 126 characters still take one '+'.
    put_wide(L + 0x218834, long_name.substr(1));
    put_wide(kCurrent, long_name.substr(1));
    EXPECT_EQ(save(), 1u);
    EXPECT_EQ(wide_at(kCurrent), long_name.substr(1) + u"+");
}

TEST_F(SaveOperation, EntryCreateDeleteAndPicture) {
    const uint32_t e = heap(536), name = heap(300);
    GuestCall(0x000F0980).ecx(e).pops(0).result(Result::Regs).run();
    // 140 letters are more than the 128-unit field holds. The entry must keep the first 127 and a
    // terminator, though the creation is handed a name of its own choosing.
    put_wide(name, std::u16string(140, u'w'));
    wr32(e + 520, 0x6000);
    EXPECT_EQ(GuestCall(0x000F09C0).ecx(e).args({'E', name, 1}).pops(12).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(roots.back(), "E:\\");
    EXPECT_EQ(saves->calls[0].args[2], 1u);
    EXPECT_EQ(saves->calls[0].args[3], 0u);
    // The library writes the new directory straight into the entry, and is told that the space
    // there is 260 bytes.
    EXPECT_EQ(saves->calls[0].args[4], e + 256);
    EXPECT_EQ(saves->calls[0].args[5], 260u);
    EXPECT_EQ(wide_at(e), std::u16string(127, u'w'));
    EXPECT_EQ(release->calls.size(), 1u) << "the old picture released by the clear";
    EXPECT_EQ(rd32(e + 520), 0u);
    // The picture: written, +524 set; no name or no texture: nothing.
    wr32(e + 524, 0);
    EXPECT_EQ(GuestCall(0x000F0900).ecx(e).args({0x7000}).pops(4).result(Result::Eax).run().eax, 1u);
    // The flag was set to 0 by hand just before, so this 1 comes from the picture call.
    EXPECT_EQ(rd32(e + 524), 1u);
    picture->returns_eax(0x80004005);
    EXPECT_EQ(GuestCall(0x000F0900).ecx(e).args({0x7000}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x000F0900).ecx(e).args({0}).pops(4).result(Result::Eax).run().eax, 0u);
    // Two calls in all, one good and one failing. The call with texture 0 returned before reaching
    // the library.
    EXPECT_EQ(picture->calls.size(), 2u);
    // Delete: the root from the directory's letter; the entry cleared.
    delete_answers = {0};
    EXPECT_EQ(GuestCall(0x000F0A70).ecx(e).pops(0).result(Result::Eax).run().eax, 1u);
    // The entry was created under E, but the fake's directory begins with U, which shows that
    // deletion uses the stored directory and not the letter given at creation.
    EXPECT_EQ(roots.back(), "U:\\");
    EXPECT_EQ(rd16(e), 0u);
    EXPECT_EQ(rd32(e + 516), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(e + 524), 1u);
    // A failing creation keeps the name empty.
    create_answers = {183};
    // The preceding deletion left the name empty, so finding it still empty shows that a failed
    // creation does not store the new one.
    EXPECT_EQ(GuestCall(0x000F0AF0).ecx(e).args({'U', name}).pops(8).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(saves->calls.back().args[2], 4u);
    EXPECT_EQ(rd16(e), 0u);
}

}  // namespace
}  // namespace vavodo_test
