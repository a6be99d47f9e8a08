// The troll battle records file: offers and what beats a record, the read
// once per run with its malformed lines, the whole-file write and its
// failure.
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "mods/versus/vs_troll_records.h"
#include "platform/settings_files.h"
#include "runtime/env.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "versus_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Gives each test a records file of its own: SetUp points g_exe_dir at a temporary directory, and
// TearDown puts back the text it held before.
class VsTrollRecords : public VersusTest {
protected:
    void SetUp() override {
        VersusTest::SetUp();
        // The copy has to come before the next line overwrites the buffer; saved_exe_dir_ has the
        // size of g_exe_dir, so nothing is cut.
        std::snprintf(saved_exe_dir_, sizeof saved_exe_dir_, "%s", g_exe_dir);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program_.path().string().c_str());
    }
    void TearDown() override {
        // Cleared here too, so that a test left early cannot pass its failing rename on to the
        // next one.
        plat_set_rename_hook(nullptr);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir_);
        VersusTest::TearDown();
    }
    std::filesystem::path file() const { return program_.path() / "troll_records.txt"; }
    std::string text() const { return read_all(file()); }
    // Passing null for the tag and the date asks for the value alone; 0 stands for no record.
    static long value(int i) { return mk_troll_record_get(i, nullptr, nullptr); }
    // The file's lines with each date replaced by "D".
    std::string undated() const {
        // The pattern needs the newline, so only a date that ends a line is replaced; a date
        // written as "-" would stay.
        return std::regex_replace(text(), std::regex(R"(\d\d/\d\d/\d\d\n)"), "D\n");
    }

    TempDir program_;
    char saved_exe_dir_[sizeof g_exe_dir] = {};
};

// Index 1 holds a time, where lower wins. Players are counted from 0, so player 1 is written as P2
// and player 3 as P4.
TEST_F(VsTrollRecords, TheFastestKnockoutIsBeatenOnlyByALowerTime) {
    {
        LogLines log;
        EXPECT_EQ(mk_troll_record(1, 9000, 1), 1) << "the first is a record";
        EXPECT_TRUE(log.has("[VS] Troll Battle record 1: 9000 by P2\n")) << log.text();
    }
    EXPECT_EQ(undated(), "1 9000 P2 D\n");
    EXPECT_EQ(mk_troll_record(1, 9000, 0), 0) << "equal is not better";
    EXPECT_EQ(mk_troll_record(1, 9001, 0), 0);
    // A value of 1 would beat 9000, so only the player number can be the reason for the refusal.
    EXPECT_EQ(mk_troll_record(1, 1, 4), 0) << "no player 5";
    EXPECT_EQ(mk_troll_record(1, 1, -1), 0);
    EXPECT_EQ(mk_troll_record(1, 8999, 3), 1);
    const char* tag = nullptr;
    const char* date = nullptr;
    EXPECT_EQ(mk_troll_record_get(1, &tag, &date), 8999);
    EXPECT_STREQ(tag, "P4");
    // The day of the run is unknown, so only the date's shape is checked; a lone "-" also passes.
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d/\d\d/\d\d|-)"))) << date;
    // The 9000 line is gone: a new record replaces the old line and is not added after it.
    EXPECT_EQ(undated(), "1 8999 P4 D\n");
}

TEST_F(VsTrollRecords, SmashAndDamageAreBeatenOnlyByAHigherValue) {
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mk_troll_record(i, 500, 0), 1);
        EXPECT_EQ(mk_troll_record(i, 500, 1), 0);
        EXPECT_EQ(mk_troll_record(i, 499, 1), 0);
        EXPECT_EQ(mk_troll_record(i, 501, 1), 1);
        EXPECT_EQ(value(i), 501);
    }
    // Both records stand in index order, so the writes for index 2 carried record 0 along.
    EXPECT_EQ(undated(), "0 501 P2 D\n2 501 P2 D\n");
}

TEST_F(VsTrollRecords, BadIndexesValuesAndPlayersAreRefused) {
    struct Case {
        int index;
        int32_t value;
        int player;
    };
    // Each case has one thing wrong: indexes outside 0 to 2, values of 0 or less, players outside
    // 0 to 3. A time of 0 matters most, since no lower time could ever beat it.
    for (const Case& c : {Case{3, 100, 0}, Case{-1, 100, 0}, Case{0, 0, 0}, Case{2, -5, 0}, Case{1, 0, 0},
                          Case{0, 100, 4}, Case{0, 100, -1}}) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value << " " << c.player);
        EXPECT_EQ(mk_troll_record(c.index, c.value, c.player), 0);
    }
    // A refused offer does not even create the file.
    EXPECT_FALSE(std::filesystem::exists(file()));
    const char* tag = "kept";
    EXPECT_EQ(mk_troll_record_get(3, &tag, nullptr), 0);
    EXPECT_EQ(mk_troll_record_get(-1, &tag, nullptr), 0);
    EXPECT_STREQ(tag, "kept") << "other indexes set nothing";
}

TEST_F(VsTrollRecords, AFileWithOnlyTheLastRecordKeepsItOnTheNextWrite) {
    // Has to be in place before the first call that asks for a record, because the file is read
    // once.
    write_all(file(), "2 4200 P3 06/14/25\n");
    EXPECT_EQ(value(0), 0);
    EXPECT_EQ(value(1), 0);
    const char* tag = nullptr;
    const char* date = nullptr;
    EXPECT_EQ(mk_troll_record_get(2, &tag, &date), 4200);
    EXPECT_STREQ(tag, "P3");
    EXPECT_STREQ(date, "06/14/25");
    // This write replaces the whole file, so record 2 survives only because it was loaded into
    // memory first.
    EXPECT_EQ(mk_troll_record(0, 700, 0), 1);
    EXPECT_EQ(undated(), "0 700 P1 D\n2 4200 P3 D\n");
    EXPECT_NE(text().find("2 4200 P3 06/14/25\n"), std::string::npos) << "the old date kept";
}

TEST_F(VsTrollRecords, MalformedLinesAreIgnoredAndLaterLinesWin) {
    write_all(file(),
              "0 100 P1 01/01/20\n"
              "0 150 P2 02/02/20\n"        // later wins
              "1 -5 P1 06/14/25\n"         // a negative time would never be beaten
              "0 9999999999 P1 06/14/25\n" // beyond 32 bits
              "2 2147483648 P1 06/14/25\n" // one past the largest
              "3 100 P1 06/14/25\n"
              "-1 100 P1 06/14/25\n"
              "1 300 P1\n"                 // three fields
              "x 1 P1 06/14/25\n"
              "\n"
              "2 2147483647 P4 06/14/25\n");
    // A bad line is skipped by itself and leaves the earlier value alone: 9999999999 comes after
    // 150, yet 150 stands. Index 1 has only bad lines and stays 0, and 2147483647 is the largest
    // value taken.
    EXPECT_EQ(value(0), 150);
    EXPECT_EQ(value(1), 0);
    EXPECT_EQ(value(2), 2147483647);
}

TEST_F(VsTrollRecords, FieldsAndLinesAreReadWithTheirBounds) {
    // A tag of more than 3 characters gives its rest to the date; a line
    // longer than 159 characters is read as the first 159 and the rest.
    write_all(file(), "0 5 P123 06/14/25\n" + std::string(159, 'x') + "1 50 P2 12/31/99 trailing words\n" +
                          "2 60 P3 123456789012345\n");
    const char* tag = nullptr;
    const char* date = nullptr;
    // "P123" is split: the tag takes "P12", the date takes the "3" left over, and 06/14/25 is not
    // read.
    EXPECT_EQ(mk_troll_record_get(0, &tag, &date), 5);
    EXPECT_STREQ(tag, "P12");
    EXPECT_STREQ(date, "3");
    // The 159 x's fill one read exactly, so "1 50 P2 ..." starts the next read and counts as a
    // line of its own.
    EXPECT_EQ(mk_troll_record_get(1, &tag, &date), 50);
    EXPECT_STREQ(date, "12/31/99");
    EXPECT_EQ(mk_troll_record_get(2, &tag, &date), 60);
    EXPECT_STREQ(date, "12345678901") << "11 characters";
}

TEST_F(VsTrollRecords, TheFileIsReadOncePerRun) {
    write_all(file(), "0 100 P1 01/01/20\n");
    EXPECT_EQ(value(0), 100);
    // Changed behind the program's back: the 900 is never seen, so the offer of 200 below has only
    // the 100 in memory to beat, and its write replaces the 900.
    write_all(file(), "0 900 P1 01/01/20\n");
    EXPECT_EQ(value(0), 100);
    EXPECT_EQ(mk_troll_record(0, 200, 1), 1);
    EXPECT_EQ(undated(), "0 200 P2 D\n");
}

// The file is read up to 64 KB; one byte more and it is refused whole, with a line.
TEST_F(VsTrollRecords, AFileLargerThan64KbIsRefusedWithALine) {
    const std::string first = "0 100 P1 01/01/20\n", last = "2 60 P3 02/02/20\n";
    for (const size_t size : {size_t{65536}, size_t{65537}}) {
        SCOPED_TRACE(size);
        // Without the reset the second size would be answered from the first one's read.
        vs_troll_records_reset_for_tests();
        // Blank lines fill the middle, 65501 of them for 65536 bytes, so the last record ends on
        // the file's final byte and shows whether the whole file was read.
        write_all(file(), first + std::string(size - first.size() - last.size(), '\n') + last);
        ASSERT_EQ(std::filesystem::file_size(file()), size);
        LogLines log;
        const bool read = size <= 65536;
        EXPECT_EQ(value(0), read ? 100 : 0);
        EXPECT_EQ(value(2), read ? 60 : 0) << "the last line too";
        EXPECT_EQ(log.has("[VS] troll_records.txt is larger than 65536 bytes: not read\n"), !read);
    }
}

TEST_F(VsTrollRecords, AFailedWriteKeepsTheOldFileAndTheRecordInMemory) {
    write_all(file(), "0 100 P1 01/01/20\n");
    // Makes the rename that puts the new file in place fail. The offer still returns 1, because
    // the record counts in memory.
    plat_set_rename_hook([](const char*, const char*) { return false; });
    EXPECT_EQ(mk_troll_record(0, 300, 1), 1);
    EXPECT_EQ(text(), "0 100 P1 01/01/20\n");
    EXPECT_EQ(value(0), 300);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(program_.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file left";
    plat_set_rename_hook(nullptr);
    // The next write that succeeds holds everything in memory, so the 300 that failed to reach the
    // disk is saved along with the new record.
    EXPECT_EQ(mk_troll_record(1, 8000, 0), 1);
    EXPECT_EQ(undated(), "0 300 P2 D\n1 8000 P1 D\n");
}

TEST_F(VsTrollRecords, TheParserReadsNothingPastItsLength) {
    TrollRecord records[kTrollRecords] = {};
    const std::string text = "1 77 P2 05/05/05\n0 12";
    trec_parse(text.data(), text.size() - 1, records);  // "0 1": two fields only
    EXPECT_EQ(records[1].value, 77);
    EXPECT_EQ(records[0].value, 0);
    // The array still holds the first call's result, so the date going from 05/05/05 to "05" shows
    // that the entry was written again.
    trec_parse(text.data(), 10, records);  // "1 77 P2 05": the date cut short still counts
    EXPECT_STREQ(records[1].date, "05");
}

}  // namespace VAVODO_TEST_FILE
