// Save directory names and the metadata file: the hash text, the byte-order
// check, the value reader, the name check and the directory touch, over real
// files through the kernel and through recording fakes.
#include <gtest/gtest.h>

#include <string>

#include "kernel_file_fakes.h"
#include "xapi_disk_fixture.h"

using namespace vavodo_test;
namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

// Fixture that runs the library's naming and metadata routines on real files while KernelFileFakes
// records their calls. A test can therefore check both the answer and how it was reached.
class SaveNames : public XapiDiskTest {
protected:
    void SetUp() override {
        XapiDiskTest::SetUp();
        files = std::make_unique<KernelFileFakes>();
        // The key, the line end and the file name are planted in guest memory. The cases below
        // spell the same strings out, so both sides have to change together.
        ImagePlanter().wstr(0x00184E14, u"Name").wstr(0x00184E64, u"\r\n").cstr(0x00184DAC, "\\SaveMeta.xbx");
    }
    void TearDown() override {
        // The fakes go before the base fixture is torn down, the reverse of the order in SetUp.
        files.reset();
        XapiDiskTest::TearDown();
    }

    // The metadata file's bytes: little-endian units, the byte-order mark
    // first unless told otherwise.
    static std::string utf16(const std::u16string& text, bool mark = true) {
        // U+FEFF in little-endian units becomes the bytes FF FE, the order that ByteOrderCheck
        // expects to be accepted.
        return utf16le(mark ? u"\xFEFF" + text : text);
    }

    // Runs the hash on a buffer filled with 0xEE. Twelve digits and a terminator take bytes 0 to
    // 12, so byte 13 must still hold the filler.
    std::string hash(const std::u16string& name) {
        const uint32_t out = heap(16);
        vavodo_fill(out, 0xEE, 16);
        GuestCall(0x000FAD99).args({wide(name), out, 0}).pops(12).run();
        EXPECT_EQ(rd8(out + 13), 0xEEu) << "thirteen bytes written";
        return guest_text(out);
    }
    // Opens a file of the save folder for reading, and asks a file's
    // position, through the library's routines (faked over the kernel).
    uint32_t open_file(const std::string& console_path) {
        // The handle comes back in g_eax. Callers compare it with 0xFFFFFFFF, the answer of a
        // failed open.
        vavodo_call_args(sub_000F9A92, 0x00012345, {text(console_path), 0x80000000, 1, 0, 3, 0x80, 0});
        return g_eax;
    }
    // Moves by 0 from the current position, so asking leaves the position as it was.
    static uint32_t position(uint32_t handle) {
        vavodo_call_args(sub_000F9830, 0x00012345, {handle, 0, 0, 1});
        return g_eax;
    }
    // With rewind nonzero the file goes back to its start before the two bytes are read; with 0
    // they are read from the current position. Both ways leave the position after what was read.
    uint32_t bom(uint32_t handle, uint32_t rewind) {
        return GuestCall(0x000FAE2B).args({handle, rewind}).pops(8).result(Result::Eax).run().eax;
    }
    // The room is given in 16-bit units, not bytes, and includes the terminator: 4 units hold
    // "Hel".
    uint32_t value(uint32_t handle, uint32_t out, uint32_t units, const std::u16string& key = u"Name") {
        return GuestCall(0x000FAE73).args({handle, wide(key), out, units}).pops(16).result(Result::Eax).run().eax;
    }
    // The reader run on a metadata file made of `text` (after its mark).
    struct Read {
        uint32_t result;
        std::u16string value;
        uint32_t position, reads;
    };
    // Runs the reader as it is meant to follow the mark check: the check leaves the file at byte
    // 2, where the text starts. The result is gathered before the handle is closed, since the
    // position can be asked only while it is open.
    Read read_value(const std::u16string& text, uint32_t units = 128) {
        write_all(user_data() / "m.bin", utf16(text));
        const uint32_t h = open_file("U:\\m.bin");
        EXPECT_NE(h, 0xFFFFFFFFu);
        EXPECT_EQ(bom(h, 1), 1u);
        // Counted after the mark check, whose own read must not appear in Read::reads.
        const size_t reads_before = files->read.calls.size();
        // The buffer is 64 bytes larger than the room given to the reader.
        const uint32_t out = heap(2 * units + 64);
        vavodo_fill(out, 0xEE, 2 * units + 64);
        Read r;
        r.result = value(h, out, units);
        // After a failure the buffer still holds filler and no terminator, so it is not read as
        // text.
        r.value = r.result ? guest_wide(out) : u"";
        if (!r.result) {
            EXPECT_EQ(rd16(out), 0xEEEEu) << "nothing written";
        }
        r.position = position(h);
        r.reads = static_cast<uint32_t>(files->read.calls.size() - reads_before);
        close_handle(h);
        return r;
    }

    std::unique_ptr<KernelFileFakes> files;
};

// The hash keeps a running remainder modulo 2^48 - 59, shifting it left by 16 bits and adding the
// next unit. For "abcd" the 0x61 is shifted out above bit 47 and comes back as 0x61 x 59 = 0x165B;
// adding 0x64 gives the final 16BF. Names of up to three small units show through unchanged, as
// "abc" does.
TEST_F(SaveNames, HashText) {
    struct Case {
        std::u16string name;
        const char* digits;
    } cases[] = {
        {u"abc", "006100620063"},
        {u"\xFFFF\xFFFF\xFFFF", "00000000003A"},  // 2^48 - 1 reduced
        {u"", "000000000000"},
        {u"abcd", "0062006316BF"},                // the first reduction: 0x61 x 59 + the rest
        {u"\x0001", "000000000001"},
    };
    for (const Case& c : cases) EXPECT_EQ(hash(c.name), c.digits);
    EXPECT_TRUE(called(0x000FAD9A, 0x00101390));
}

TEST_F(SaveNames, TheRemainderGoesThroughTheGuestRuntime) {
    // Sixteen bytes of arguments are two 64-bit numbers, the dividend and the divisor, each with
    // its low half first. The result returns in edx:eax.
    FakeFn remainder(0x00101390, 16);
    std::vector<uint64_t> dividends;
    remainder.body([&](const FakeCall& c) {
        dividends.push_back(c.arg(0) | uint64_t{c.arg(1)} << 32);
        EXPECT_EQ(c.arg(2) | uint64_t{c.arg(3)} << 32, 0xFFFFFFFFFFC5ull);
        // Not the true remainder of either dividend, so the text can only match if the routine
        // uses what it was given back.
        g_eax = 0x9ABCDEF0;
        g_edx = 0x1234;
    });
    EXPECT_EQ(hash(u"ab"), "12349ABCDEF0");
    // One call for each unit, even for 0x61, which is already below the divisor.
    ASSERT_EQ(dividends.size(), 2u);
    EXPECT_EQ(dividends[0], 0x61u);
    // The first answer, 0x12349ABCDEF0, moved up by 16 bits with 0x62 in the freed place. A
    // remainder below 2^48 leaves exactly that much room in 64 bits.
    EXPECT_EQ(dividends[1], 0x12349ABCDEF00062ull);
}

// 9 and 10 are the two sides of the step from decimal digits to capital letters.
TEST_F(SaveNames, Digits) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0, '0'}, {9, '9'}, {10, 'A'}, {15, 'F'}};
    for (auto [v, d] : cases) EXPECT_EQ(GuestCall(0x000FAD85).args({v}).pops(4).result(Result::Eax).run().eax, d);
}

TEST_F(SaveNames, ByteOrderCheck) {
    struct Case {
        // The first case splits its literal before the "a", because a hex escape would otherwise
        // take that letter as another digit.
        std::string bytes;
        uint32_t result;
    } cases[] = {
        {"\xFF\xFE" "a", 1}, {"\xFF\xFE", 1}, {"\xFE\xFF", 0}, {"\xFF", 0}, {"", 0}, {"ab", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        write_all(user_data() / "b.bin", c.bytes);
        const uint32_t h = open_file("U:\\b.bin");
        ASSERT_NE(h, 0xFFFFFFFFu);
        EXPECT_EQ(bom(h, 0), c.result);
        // Files shorter than the mark leave the position at their end: 1 for the single byte, 0
        // for the empty file.
        EXPECT_EQ(position(h), std::min<size_t>(2, c.bytes.size())) << "after what was read";
        // Taken after position() has run, so that only the rewind of the next check is counted.
        const size_t seeks = files->seek.calls.size();
        EXPECT_EQ(bom(h, 1), c.result) << "rewound";
        EXPECT_EQ(files->seek.calls.size(), seeks + 1) << "the rewind";
        close_handle(h);
    }
    // The last recorded read belongs to the last case, checked with rewind 1.
    const FakeCall& read = files->read.calls.back();
    EXPECT_EQ(read.ra, 0x000FAE2Du);
    // The two bytes land in the routine's own argument slot, at offset 2 of the four-byte rewind
    // value. A two-byte read fills that half exactly, and the argument must have been tested
    // before it is overwritten.
    EXPECT_EQ(read.arg(1), 0x0119FFF0u - 4 + 2) << "the upper half of the rewind argument";
    EXPECT_EQ(read.arg(2), 2u);
    EXPECT_EQ(read.arg(4), 0u);
    const FakeCall& seek = files->seek.calls.back();
    EXPECT_EQ(seek.ra, 0x000FAE2Cu);
    // All three are zero: a move to offset 0 counted from the start of the file, where position()
    // passes 1 to count from the current place.
    EXPECT_EQ(seek.arg(1) | seek.arg(2) | seek.arg(3), 0u);
}

TEST_F(SaveNames, ValueReader) {
    // 150 units do not fit in the reader's window of 140, so such a line has to be skipped across
    // reads.
    const std::u16string longer(150, u'x');
    // 146 units of further text, so that a read made after a skipped line still brings something.
    const std::u16string pad = u"Pad=" + std::u16string(140, u'y') + u"\r\n";
    struct Case {
        std::u16string text;
        uint32_t units;
        uint32_t result;
        std::u16string value;
        uint32_t position;  // in units after the mark
    } cases[] = {
        {u"", 128, 0, u"", 0},
        {u"Name=Hello\r\n", 128, 1, u"Hello", 12},
        {u"Name=Hello\r\nOther=1\r\n", 128, 1, u"Hello", 12},     // the position goes back
        {u"Other=1\r\nName=Hello\r\nMore=2\r\n", 128, 1, u"Hello", 21},
        {u"xxName=V\r\n", 128, 1, u"V", 10},                      // found anywhere in the window
        {u"Name=Hello\r\n", 4, 1, u"Hel", 12},                     // cut and terminated
        {u"Name=Hello", 128, 0, u"", 10},                          // no line end
        {u"Names=1\r\nName=2\r\n", 128, 0, u"", 17},               // the first match decides its line
        // After a skipped line the rest of the window is searched only when a
        // read brings more: at the end of the file it is not.
        {u"Name:1\r\nName=2\r\n", 128, 0, u"", 16},
        {u"Name:1\r\nName=2\r\n" + pad, 128, 1, u"2", 16},
        {u"Name=" + longer + u"\r\nName=Short\r\n" + pad, 128, 1, u"Short", 169},  // a line longer than the window
        {u"A=" + longer + u"\r\nName=Far\r\n" + pad, 128, 1, u"Far", 164},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()).substr(0, 40));
        const Read r = read_value(c.text, c.units);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.value, c.value);
        // Two bytes of mark and two for each unit: the 12 units of "Name=Hello" with its line end
        // leave the file at byte 26.
        EXPECT_EQ(r.position, 2 + 2 * c.position);
    }
    EXPECT_EQ(read_value(u"").reads, 1u) << "a file of only the mark: one read of 0 bytes";
    EXPECT_TRUE(called(0x000FAE74, 0x000F95E9));
    EXPECT_TRUE(called(0x000FAE77, 0x00101442));
    EXPECT_TRUE(called(0x000FAE78, 0x00101442));
    EXPECT_TRUE(called(0x000FAE79, 0x00101405));
    EXPECT_TRUE(called(0x000FAE7A, 0x000F9830));
    EXPECT_TRUE(called(0x000FAE75, 0x00101442));
    EXPECT_TRUE(called(0x000FAE76, 0x00100F50));
}

TEST_F(SaveNames, AShortReadDoesNotSeeAnEarlierWindow) {
    // The first window is one long line without the key; the second ends
    // that line exactly at its end and holds the key's text inside the
    // value; the third, short, read holds no key: what lies past it in the
    // window is the second window's text and must not count.
    const std::u16string first = u"A=" + std::u16string(138, u'x');
    const std::u16string second = std::u16string(128, u'x') + u"Name=Stale\r\n";
    ASSERT_EQ(first.size(), 140u);
    ASSERT_EQ(second.size(), 140u);
    const Read r = read_value(first + second + u"Q=1\r\n");
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.value, u"");
    // The same layout with the key in the short read is found, which shows that the reader does
    // get that far and the first result is not an early stop.
    const Read ok = read_value(first + second + u"Name=Real\r\n");
    EXPECT_EQ(ok.result, 1u);
    EXPECT_EQ(ok.value, u"Real");
}

class SaveNameCheck : public SaveNames {
protected:
    // Answers an error code rather than a flag: 0 for the same name, 1169 (no match) for a
    // different or unreadable one, or the error of the open.
    uint32_t check(const std::string& path, const std::u16string& name) {
        return GuestCall(0x000FB100).args({text(path), wide(name)}).pops(8).result(Result::Eax).run().eax;
    }
};

// The names differ by case and by length in both directions, so neither a caseless compare nor a
// prefix compare passes. An empty stored name is a valid one and equals an empty argument.
TEST_F(SaveNameCheck, ComparesTheStoredNameExactly) {
    fs::create_directories(user_data() / "s");
    const fs::path meta = user_data() / "s" / "SaveMeta.xbx";
    struct Case {
        std::string bytes;
        std::u16string name;
        uint32_t result;
    } cases[] = {
        {utf16(u"Name=Hello\r\n"), u"Hello", 0},
        {utf16(u"Name=Hello\r\n"), u"hello", 1169},
        {utf16(u"Name=Hello\r\n"), u"Hell", 1169},
        {utf16(u"Name=Hell\r\n"), u"Hello", 1169},
        {utf16(u"Name=Hello\r\n", false), u"Hello", 1169},  // no mark
        {utf16(u"Other=Hello\r\n"), u"Hello", 1169},
        {utf16(u"Name=\r\n"), u"", 0},
    };
    for (const Case& c : cases) {
        write_all(meta, c.bytes);
        EXPECT_EQ(check("U:\\s\\SaveMeta.xbx", c.name), c.result);
    }
    const FakeCall& open = files->create.calls.back();
    EXPECT_EQ(open.ra, 0x000FB101u);
    EXPECT_EQ(open.arg(1), 0x80100000u);
    EXPECT_EQ(open.arg(2), 0u);
    EXPECT_EQ(open.arg(3), 0u);
    // Disposition 4 opens the file or creates it if it is missing, which is why a check on a bare
    // directory leaves an empty file behind.
    EXPECT_EQ(open.arg(4), 4u);
    EXPECT_EQ(open.arg(5), 4u);
    EXPECT_EQ(open.arg(6), 0u);
    EXPECT_EQ(files->close.calls.back().ra, 0x000FB105u);
    EXPECT_TRUE(called(0x000FB103, 0x000FAE2B));
    EXPECT_TRUE(called(0x000FB104, 0x000FAE73));
}

// The newly created file has no mark, so the check ends in 1169 like any other mismatch. Without
// the directory nothing can be created and the open's error, 3, is the answer.
TEST_F(SaveNameCheck, AMissingFileIsCreatedEmptyAndAMissingDirectoryFails) {
    fs::create_directories(user_data() / "s");
    EXPECT_EQ(check("U:\\s\\SaveMeta.xbx", u"Hello"), 1169u);
    EXPECT_TRUE(fs::exists(user_data() / "s" / "SaveMeta.xbx"));
    EXPECT_EQ(fs::file_size(user_data() / "s" / "SaveMeta.xbx"), 0u);
    const size_t closes = files->close.calls.size();
    // Cleared so that the 3 cannot be left over from an earlier call.
    set_last_error(0);
    EXPECT_EQ(check("U:\\none\\SaveMeta.xbx", u"Hello"), 3u);
    EXPECT_EQ(files->close.calls.size(), closes) << "nothing to close";
    EXPECT_TRUE(called(0x000FB102, 0x000F9FD1));
}

TEST_F(SaveNameCheck, TouchSetsOnlyTheLastWriteTime) {
    SlotFake time(0x0016FFC4, 4), set(0x00170038, 20);
    time.body([](const FakeCall& c) { wr64(c.arg(0), 0x01D9000011112222ull); });
    // The five 64-bit fields are creation, last access, last write and change time, then the
    // attributes. They are copied during the call, while the guest's buffer is certain to be
    // valid.
    std::vector<uint64_t> record(5);
    set.returns_eax(0).body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 5; i++) record[i] = rd64(c.arg(2) + 8 * i);
        EXPECT_EQ(c.arg(3), 40u);
        EXPECT_EQ(c.arg(4), 4u);
    });
    fs::create_directories(user_data() / "s");
    GuestCall(0x000FB180).args({text("U:\\s")}).pops(4).run();
    const FakeCall& open = files->create.calls.at(0);
    EXPECT_EQ(open.ra, 0x000FB181u);
    EXPECT_EQ(open.arg(1), 0xC0000000u);
    EXPECT_EQ(open.arg(2), 3u);
    EXPECT_EQ(open.arg(4), 3u);
    // The flag that a Win32-style open needs before it accepts a directory.
    EXPECT_EQ(open.arg(5), 0x02000000u);
    ASSERT_EQ(set.calls.size(), 1u) << "the directory opened";
    EXPECT_EQ(set.calls[0].ra, 0x000FB183u);
    EXPECT_EQ(time.calls.at(0).ra, 0x000FB182u);
    // A zero time or attribute field tells the kernel to keep the present value, so only the last
    // write time changes.
    EXPECT_EQ(record, (std::vector<uint64_t>{0, 0, 0x01D9000011112222ull, 0, 0}));
    EXPECT_EQ(files->close.calls.at(0).ra, 0x000FB184u);

    GuestCall(0x000FB180).args({text("U:\\none")}).pops(4).run();
    EXPECT_EQ(set.calls.size(), 1u) << "a failed open ends it";
}

TEST_F(SaveNameCheck, TouchMovesARealDirectorysTime) {
    fs::create_directories(user_data() / "s");
    // One day in units of 100 ns: 86400 x 10,000,000.
    const uint64_t day = 864000000000ull;
    const uint64_t old = folder_time("U:\\s") - 2 * day;
    ASSERT_EQ(folder_time("U:\\s", old), old);
    GuestCall(0x000FB180).args({text("U:\\s")}).pops(4).run();
    // The time was set back two days and must now be more than one day later, which leaves a wide
    // margin for clock differences.
    EXPECT_GT(folder_time("U:\\s"), old + day);
}

}  // namespace
