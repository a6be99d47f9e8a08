// The settings-file functions. One table of cases runs on every host: on
// Windows against the system's profile functions, elsewhere against the
// module that stands in for them, so both must agree.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "platform/settings_files.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

// Picks the function a table row exercises, and with it how that row's `arg` and `expect` are
// read.
enum class op { get_string, get_int, get_section, write };

// One row of the table. The pointers are to string literals, so a row can be copied freely. A
// listing has no key or default and leaves both null.
struct profile_case {
    const char* name;
    const char* file;  // null: no file
    op kind;
    const char* section;
    const char* key;
    // get_string: the default; get_int: the default in decimal; write: the value.
    const char* arg;
    // get_string: the value; get_int: the number in decimal; get_section: the
    // entries joined by "|"; write: the file's non-blank lines afterwards,
    // blanks around "=" removed, joined by "|".
    const char* expect;
    // Last, so that a row may leave it out. The cut case sets 4: of "abcdef" the buffer then takes
    // "abc" and the terminator.
    size_t size = 260;  // buffer size for get_string and get_section
};

// A comment above each of two places, blanks around one "=" and a blank line between the sections:
// a write that rebuilt the file from its keys alone would lose some of these.
constexpr const char* kLayout =
    "; top comment\r\n"
    "[Alpha]\r\n"
    "; about one\r\n"
    "one = 1\r\n"
    "\r\n"
    "[Beta]\r\n"
    "two=2\r\n";

// Each name becomes part of a test's name, so it must be unique and hold only letters, digits and
// underscores. In the integer rows `arg` and `expect` go through std::stoi, which throws on text
// without a number.
const profile_case kCases[] = {
    // Values.
    {"CaseInsensitiveNames", "[Display]\r\nWindow=1\r\n", op::get_string, "display", "WINDOW", "d", "1"},
    {"BlanksAroundKeyAndValue", "[A]\r\n  key \t=   some value  \t\r\n", op::get_string, "A", "key", "d",
     "some value"},
    {"DoubleQuotesStripped", "[A]\r\nk=\"quoted value\"\r\n", op::get_string, "A", "k", "d", "quoted value"},
    {"SingleQuotesStripped", "[A]\r\nk='x y'\r\n", op::get_string, "A", "k", "d", "x y"},
    {"QuotesInsideKept", "[A]\r\nk=a \"b\" c\r\n", op::get_string, "A", "k", "d", "a \"b\" c"},
    {"UnmatchedQuoteKept", "[A]\r\nk=\"half\r\n", op::get_string, "A", "k", "d", "\"half"},
    {"EmptyValueIsNotTheDefault", "[A]\r\nk=\r\n", op::get_string, "A", "k", "d", ""},
    {"MissingKeyGivesDefault", "[A]\r\nk=1\r\n", op::get_string, "A", "other", "dflt", "dflt"},
    {"MissingSectionGivesDefault", "[A]\r\nk=1\r\n", op::get_string, "B", "k", "dflt", "dflt"},
    {"MissingFileGivesDefault", nullptr, op::get_string, "A", "k", "dflt", "dflt"},
    {"KeyOfNextSectionNotSeen", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", op::get_string, "A", "y", "dflt", "dflt"},
    {"CommentIsNoKey", "[A]\r\n;k=1\r\n", op::get_string, "A", "k", "dflt", "dflt"},
    {"LineWithoutEqualsGivesDefault", "[A]\r\nk\r\n", op::get_string, "A", "k", "dflt", "dflt"},
    {"FirstOfDuplicateKeysWins", "[A]\r\nk=first\r\nK=second\r\n", op::get_string, "A", "k", "d", "first"},
    {"LineFeedsAlone", "[A]\nk=v\n[B]\nk=w\n", op::get_string, "B", "k", "d", "w"},
    {"NoFinalLineBreak", "[A]\r\nk=last", op::get_string, "A", "k", "d", "last"},
    {"ValueCutToBuffer", "[A]\r\nk=abcdef\r\n", op::get_string, "A", "k", "d", "abc", 4},
    // Integers.
    {"IntLeadingDigits", "[A]\r\nn=12abc\r\n", op::get_int, "A", "n", "99", "12"},
    {"IntNegative", "[A]\r\nn=-5\r\n", op::get_int, "A", "n", "99", "-5"},
    {"IntPlus", "[A]\r\nn=+3\r\n", op::get_int, "A", "n", "99", "3"},
    {"IntBlanks", "[A]\r\nn= 7 \r\n", op::get_int, "A", "n", "99", "7"},
    {"IntEmptyGivesDefault", "[A]\r\nn=\r\n", op::get_int, "A", "n", "42", "42"},
    {"IntTextGivesZero", "[A]\r\nn=abc\r\n", op::get_int, "A", "n", "42", "0"},
    {"IntQuoted", "[A]\r\nn=\"8\"\r\n", op::get_int, "A", "n", "42", "8"},
    {"IntMissingGivesDefault", "[A]\r\n", op::get_int, "A", "n", "-3", "-3"},
    {"IntMissingFileGivesDefault", nullptr, op::get_int, "A", "n", "10", "10"},
    // Section listing.
    {"SectionLines",
     "[Controls]\r\n; choices\r\nkb_a = K, Space\r\n\r\npad_b=B\r\nlonely\r\n[Next]\r\nx=1\r\n", op::get_section,
     "CONTROLS", nullptr, nullptr, "kb_a=K, Space|pad_b=B|lonely"},
    {"SectionQuotesKept", "[A]\r\nk=\"q\"\r\n", op::get_section, "A", nullptr, nullptr, "k=\"q\""},
    {"SectionMissing", "[A]\r\nk=1\r\n", op::get_section, "B", nullptr, nullptr, ""},
    {"SectionEmpty", "[A]\r\n[B]\r\nk=1\r\n", op::get_section, "A", nullptr, nullptr, ""},
    // Writes.
    {"WriteReplacesValueKeepsLayout", kLayout, op::write, "alpha", "ONE", "11",
     "; top comment|[Alpha]|; about one|one=11|[Beta]|two=2"},
    {"WriteNewKeyAtEndOfItsSection", kLayout, op::write, "Alpha", "three", "3",
     "; top comment|[Alpha]|; about one|one=1|three=3|[Beta]|two=2"},
    {"WriteNewSectionAtEnd", kLayout, op::write, "Gamma", "four", "4",
     "; top comment|[Alpha]|; about one|one=1|[Beta]|two=2|[Gamma]|four=4"},
    {"WriteFirstOfDuplicates", "[A]\r\nk=1\r\nk=2\r\n", op::write, "A", "k", "9", "[A]|k=9|k=2"},
    {"WriteCreatesFile", nullptr, op::write, "S", "k", "v", "[S]|k=v"},
    {"WriteKeyOfLastLineWithoutBreak", "[A]\r\nk=1", op::write, "A", "j", "2", "[A]|k=1|j=2"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `profile_case`. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const profile_case& c, std::ostream* os) {
    *os << c.name;
}

using vavodo_test::game_path;
using vavodo_test::lines_of;
using vavodo_test::read_all;
using vavodo_test::write_all;

// Brings a file to the form the write cases expect, so that spacing is not compared: `kLayout`
// becomes "; top comment|[Alpha]|; about one|one=1|[Beta]|two=2".
std::string normalised(const std::string& text) {
    std::string out;
    for (std::string line : lines_of(text)) {
        size_t b = line.find_first_not_of(" \t");
        // Must come before the cut below, as substr throws when its start is npos.
        if (b == std::string::npos) continue;
        line = line.substr(b, line.find_last_not_of(" \t") - b + 1);
        size_t eq = line.find('=');
        // Only the first "=" splits, so later ones stay in the value. A comment is kept as it
        // stands even if it holds one.
        if (eq != std::string::npos && line[0] != ';') {
            std::string k = line.substr(0, eq), v = line.substr(eq + 1);
            // With nothing before the "=", the search gives npos and adding 1 wraps to 0, which
            // erases nothing from an empty key.
            k.erase(k.find_last_not_of(" \t") + 1);
            // Only leading blanks are left to remove here: those at the end went when the whole
            // line was cut.
            v.erase(0, v.find_first_not_of(" \t") == std::string::npos ? v.size() : v.find_first_not_of(" \t"));
            line = k + "=" + v;
        }
        if (!out.empty()) out += "|";
        out += line;
    }
    return out;
}

#ifndef _WIN32
// Counts lines that are empty or hold only spaces and tabs, which `normalised` drops and so cannot
// check.
int blank_lines(const std::string& text) {
    int n = 0;
    for (const std::string& l : lines_of(text))
        if (l.find_first_not_of(" \t") == std::string::npos) n++;
    return n;
}
#endif

// Holds no state: each case makes its own folder in the test body, so the cases can run in any
// order.
class ProfileTable : public ::testing::TestWithParam<profile_case> {};

TEST_P(ProfileTable, BehavesLikeTheProfileFunctions) {
    const profile_case& c = GetParam();
    vavodo_test::TempDir dir("profile");
    fs::path file = dir.path() / "settings.ini";
    // A row without a file leaves the path unused, so reads must fall back to the default and a
    // write must create the file.
    if (c.file) write_all(file, c.file);
    std::string path = game_path(file);
    switch (c.kind) {
    case op::get_string: {
        // Filled with "#" so that a terminator found later was written by the call and not left
        // from a zeroed buffer.
        std::vector<char> buf(c.size, '#');
        size_t n = plat_profile_get_string(c.section, c.key, c.arg, buf.data(), buf.size(), path.c_str());
        EXPECT_STREQ(buf.data(), c.expect);
        // The returned length leaves out the terminator and counts what was stored, not what the
        // file holds: 3 for the value cut to a buffer of 4.
        EXPECT_EQ(n, strlen(c.expect));
        break;
    }
    case op::get_int:
        EXPECT_EQ(plat_profile_get_int(c.section, c.key, std::stoi(c.arg), path.c_str()), std::stoi(c.expect));
        break;
    case op::get_section: {
        std::vector<char> buf(c.size, '#');
        size_t n = plat_profile_get_section(c.section, buf.data(), buf.size(), path.c_str());
        std::string joined;
        // Steps from one terminated entry to the next until an empty string. An empty list must
        // therefore begin with a terminator, or the walk would run into the "#" filling.
        for (const char* p = buf.data(); *p; p += strlen(p) + 1) {
            if (p != buf.data()) joined += "|";
            joined += p;
        }
        EXPECT_EQ(joined, c.expect);
        // Every string is ended, and the list by one more terminator.
        size_t expect_n = joined.empty() ? 0 : joined.size() + 1;
        // Each "|" stands for the terminator between two entries, and the 1 added is the last
        // entry's. "kb_a=K, Space|pad_b=B|lonely" has 28 characters, so 29 is returned and
        // `buf[29]` holds the list's own terminator.
        EXPECT_EQ(n, expect_n);
        EXPECT_EQ(buf[expect_n], '\0');
        break;
    }
    case op::write: {
        // A std::string cannot be made from a null pointer, so a row without a file counts as
        // empty text.
        std::string before = c.file ? c.file : "";
        ASSERT_TRUE(plat_profile_write(c.section, c.key, c.arg, path.c_str()));
        std::string after = read_all(file);
        EXPECT_EQ(normalised(after), c.expect) << after;
#ifndef _WIN32
        // Windows keeps blank lines too, but Wine, on which the Windows tier
        // runs, rewrites the file without them.
        EXPECT_GE(blank_lines(after), blank_lines(before)) << after;
#endif
        char buf[64];
        // Reads the value back through the same interface. The default "missing" is no row's
        // written value, so a lost key shows.
        plat_profile_get_string(c.section, c.key, "missing", buf, sizeof buf, path.c_str());
        EXPECT_STREQ(buf, c.arg);
        // Nothing but the file remains in the folder.
        int entries = 0;
        // Anything but a regular file adds 100, so the sum is 1 only for exactly one file and no
        // folder.
        for (const auto& e : fs::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 100;
        EXPECT_EQ(entries, 1);
        break;
    }
    }
}

// The generator makes the row's name the end of the test's name, as in
// "Cases/ProfileTable.BehavesLikeTheProfileFunctions/IntPlus", so one row can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<profile_case>& info) { return std::string(info.param.name); });

// The whole list needs 13 bytes: two entries of 5 characters, a terminator after each and one for
// the list. With 8, six are left for content, just "aa=11" and its terminator, and the last two
// bytes end the list.
TEST(Profile, SectionListCutToBufferEndsWithTwoTerminators) {
    vavodo_test::TempDir dir("profile");
    fs::path file = dir.path() / "s.ini";
    write_all(file, "[A]\r\naa=11\r\nbb=22\r\n");
    char buf[8];
    memset(buf, '#', sizeof buf);
    // A result of the size less 2 is how a caller can tell that the list was cut.
    EXPECT_EQ(plat_profile_get_section("A", buf, sizeof buf, game_path(file).c_str()), sizeof buf - 2);
    EXPECT_STREQ(buf, "aa=11");
    EXPECT_EQ(buf[6], '\0');
    EXPECT_EQ(buf[7], '\0');
}

// Several writes in a row each see the one before (no stale cached copy).
TEST(Profile, SuccessiveWritesAccumulate) {
    vavodo_test::TempDir dir("profile");
    std::string path = game_path(dir.path() / "w.ini");
    // Alternating sections make most writes go into a section that already has keys, and those to
    // "Even" into one that another follows: `k2` belongs before "[Odd]", which `k1` made.
    for (int i = 0; i < 20; i++) {
        std::string key = "k" + std::to_string(i);
        ASSERT_TRUE(plat_profile_write(i % 2 ? "Odd" : "Even", key.c_str(), std::to_string(i).c_str(), path.c_str()));
    }
    for (int i = 0; i < 20; i++) {
        std::string key = "k" + std::to_string(i);
        // The sections are asked for in another case than they were written. The default -1 is
        // none of the values 0 to 19, so a lost key cannot pass.
        EXPECT_EQ(plat_profile_get_int(i % 2 ? "odd" : "even", key.c_str(), -1, path.c_str()), i);
    }
}

// Reports failure and touches neither path, so a write gets as far as its rename and no further.
bool refuse_rename(const char*, const char*) {
    return false;
}

TEST(Profile, FailedRenameLeavesTheFileAsItWas) {
    vavodo_test::TempDir dir("profile");
    fs::path file = dir.path() / "f.ini";
    write_all(file, kLayout);
    plat_set_rename_hook(refuse_rename);
    bool ok = plat_profile_write("Alpha", "one", "changed", game_path(file).c_str());
    // Cleared before the first check, so that the hook does not outlast this write and make later
    // renames fail.
    plat_set_rename_hook(nullptr);
    EXPECT_FALSE(ok);
    // Compared byte for byte, not through `normalised`: a failed write may not change even the
    // spacing.
    EXPECT_EQ(read_all(file), kLayout);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) entries += e.is_regular_file() ? 1 : 100;
    EXPECT_EQ(entries, 1) << "the temporary file was left behind";
}

// A write creates a missing file but not the folder it belongs in.
TEST(Profile, WriteIntoMissingFolderFails) {
    vavodo_test::TempDir dir("profile");
    std::string path = game_path(dir.path() / "absent" / "f.ini");
    EXPECT_FALSE(plat_profile_write("A", "k", "v", path.c_str()));
    EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

TEST(SettingsFiles, ReplaceExistsAndFolders) {
    vavodo_test::TempDir dir("files");
    std::string a = game_path(dir.path() / "a.txt"), b = game_path(dir.path() / "b.txt");
    // The length is passed apart from the text, so the three characters go in without a
    // terminator.
    ASSERT_TRUE(plat_file_write_replace(a.c_str(), "one", 3));
    ASSERT_TRUE(plat_file_write_replace(b.c_str(), "two", 3));
    EXPECT_TRUE(plat_file_exists(a.c_str()));
    // The target already exists: its "two" must give way to "one", and the source name must be
    // gone.
    EXPECT_TRUE(plat_file_rename_replace(a.c_str(), b.c_str()));
    EXPECT_FALSE(plat_file_exists(a.c_str()));
    EXPECT_EQ(read_all(dir.path() / "b.txt"), "one");
    std::string sub = game_path(dir.path() / "sub");
    EXPECT_TRUE(plat_make_folder(sub.c_str()));
    EXPECT_TRUE(plat_make_folder(sub.c_str()));  // already there
    EXPECT_FALSE(plat_file_exists(sub.c_str()));   // a folder is not a file
    EXPECT_TRUE(fs::is_directory(dir.path() / "sub"));
    // Moving a file over a folder fails and leaves both.
    ASSERT_TRUE(plat_file_write_replace(a.c_str(), "x", 1));
    // The source had to be written anew, since the earlier rename moved it away. The folder is
    // empty, and even so a file may not take its place.
    EXPECT_FALSE(plat_file_rename_replace(a.c_str(), sub.c_str()));
    EXPECT_TRUE(plat_file_exists(a.c_str()));
    EXPECT_TRUE(fs::is_directory(dir.path() / "sub"));
}

}  // namespace
