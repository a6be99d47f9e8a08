// Console paths to host paths: the rule table, drive letters through links,
// partition images, the redirect hook, the save folder set up at start and
// the one-time migration of old saves.
#include <cstring>

#include "file_fixture.h"
#include "platform/host_files.h"
#include "platform/settings_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class PathMapping : public FileFixture {
protected:
    std::u16string translate(const char* path, uint32_t* status) {
        std::u16string host;
        *status = xbox_translate_path_status(path, &host);
        return host;
    }

    uint32_t link(const std::string& name, const std::string& target) {
        return call(bridge_IoCreateSymbolicLink, {put_counted(name), put_counted(target)});
    }
    uint32_t unlink(const std::string& name) { return call(bridge_IoDeleteSymbolicLink, {put_counted(name)}); }
};

struct RuleCase {
    const char* path;
    char root;  // 'G' game folder, 'S' save folder
    const char16_t* rest;
    bool remembered;  // becomes the thread's last host path
};

TEST_F(PathMapping, RuleTableRowsAndExamples) {
    const RuleCase cases[] = {
        {"\\Device\\CdRom0\\default.xbe", 'G', u"\\default.xbe", true},
        {"\\device\\cdrom0\\Data\\x.bin", 'G', u"\\Data\\x.bin", true},
        {"\\Device\\Harddisk0\\Partition1\\UDATA", 'S', u"\\UDATA", true},
        {"\\Device\\Harddisk0\\Partition1\\UDATA\\", 'S', u"\\UDATA", true},
        {"\\Device\\Harddisk0\\Partition1\\UDATA/", 'S', u"\\UDATA", true},
        {"\\Device\\Harddisk0\\Partition1\\UDATA\\4d530001\\save.dat", 'S', u"\\UDATA\\4d530001\\save.dat", true},
        {"\\Device\\Harddisk0\\Partition1\\UDATAX\\f", 'G', u"\\UDATAX\\f", true},
        {"\\Device\\Harddisk0\\Partition1\\TDATA\\4d530001\\t", 'S', u"\\TDATA\\4d530001\\t", true},
        {"\\Device\\Harddisk0\\Partition1\\music\\a.wma", 'G', u"\\music\\a.wma", true},
        {"\\Device\\Harddisk0\\Partition2\\x", 'G', u"\\x", true},
        {"\\Device\\Harddisk0\\Partition2", 'S', u"\\Partition2.img", false},
        {"\\Device\\Harddisk0\\Partition2\\", 'S', u"\\Partition2.img", false},
        {"\\Device\\Harddisk0\\Partition2/", 'S', u"\\Partition2.img", false},
        {"\\Device\\Harddisk0\\Partition0", 'S', u"\\Partition0.img", false},
        {"\\Device\\Harddisk0\\Partition5", 'S', u"\\Partition5.img", false},
        {"\\Device\\Harddisk0\\Partition2x", 'S', u"\\SystemData\\x", true},
        {"\\Device\\Harddisk0\\Partition3\\x", 'S', u"\\Cache\\\\x", true},
        {"\\Device\\Harddisk0\\Partition4\\y", 'S', u"\\Cache\\\\y", true},
        {"\\Device\\Harddisk0\\Partition5\\z", 'S', u"\\Cache\\\\z", true},
        {"C:\\x", 'G', u"\\x", true},
        {"\\??\\C:\\x", 'G', u"\\x", true},
        {"D:\\data\\level.bin", 'G', u"\\data\\level.bin", true},
        {"d:\\A/b/c", 'G', u"\\A\\b\\c", true},
        {"D:\\", 'G', u"", true},
        {"D:\\media\\", 'G', u"\\media", true},
        {"Y:\\y", 'G', u"\\y", true},
        {"y:\\y", 'G', u"\\y", true},
        {"T:\\", 'S', u"\\TitleData", true},
        {"t:\\a.dat", 'S', u"\\TitleData\\a.dat", true},
        {"U:\\save.dat", 'S', u"\\UserData\\save.dat", true},
        {"Z:\\c", 'S', u"\\Cache\\c", true},
        {"\\??\\D:\\x", 'G', u"\\x", true},
        {"\\??\\Y:\\x", 'G', u"\\x", true},
        {"\\??\\y:\\x", 'G', u"\\x", true},
        {"\\??\\T:\\x", 'S', u"\\TitleData\\x", true},
    };
    for (const RuleCase& c : cases) {
        uint32_t status;
        translate("D:\\previous", &status);  // a known last host path
        std::u16string expected = (c.root == 'G' ? xbox_game_root() : xbox_save_root()) + c.rest;
        std::u16string host = translate(c.path, &status);
        EXPECT_EQ(status, XSTATUS_SUCCESS) << c.path;
        EXPECT_EQ(host, expected) << c.path;
        std::u16string last = xbox_LastHostPath();
        EXPECT_EQ(last, c.remembered ? expected : xbox_game_root() + u"\\previous") << c.path;
    }
}

TEST_F(PathMapping, SaveRowsCreateTheirFolders) {
    fs::remove_all(save / "UserData");
    uint32_t status;
    translate("U:\\a\\b.dat", &status);
    EXPECT_TRUE(fs::is_directory(save / "UserData"));
    EXPECT_FALSE(fs::exists(save / "UserData" / "a"));  // one level only
}

TEST_F(PathMapping, UnrecognisedPathsFailAndKeepTheLastHostPath) {
    uint32_t status;
    translate("D:\\previous", &status);
    std::u16string host = translate("E:\\x", &status);
    EXPECT_EQ(status, XSTATUS_PATH_NOT_FOUND);
    EXPECT_TRUE(host.empty());
    EXPECT_EQ(std::u16string(xbox_LastHostPath()), xbox_game_root() + u"\\previous");
    char16_t buffer[XBOX_PATH_CHARS];
    buffer[0] = u'z';
    EXPECT_EQ(xbox_translate_path("E:\\x", buffer, XBOX_PATH_CHARS), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(xbox_translate_path("relative\\x", buffer, XBOX_PATH_CHARS), 0);
}

TEST_F(PathMapping, TranslateIntoACallersBuffer) {
    char16_t buffer[XBOX_PATH_CHARS];
    ASSERT_EQ(xbox_translate_path("D:\\a.bin", buffer, XBOX_PATH_CHARS), 1);
    EXPECT_EQ(std::u16string(buffer), xbox_game_root() + u"\\a.bin");
    EXPECT_EQ(xbox_translate_path(nullptr, buffer, XBOX_PATH_CHARS), 0);
    EXPECT_EQ(xbox_translate_path("D:\\a.bin", nullptr, XBOX_PATH_CHARS), 0);
    EXPECT_EQ(xbox_translate_path("D:\\a.bin", buffer, 0), 0);
    // A result that does not fit is refused rather than cut.
    uint32_t just_short = static_cast<uint32_t>(xbox_game_root().size() + 6);
    EXPECT_EQ(xbox_translate_path("D:\\a.bin", buffer, just_short), 0);
    EXPECT_EQ(xbox_translate_path("D:\\a.bin", buffer, just_short + 1), 1);
}

TEST_F(PathMapping, DriveLettersThroughLinks) {
    uint32_t status;
    EXPECT_EQ(translate("U:\\save.dat", &status), xbox_save_root() + u"\\UserData\\save.dat");
    ASSERT_EQ(link("\\??\\U:", "\\Device\\Harddisk0\\Partition1\\UDATA\\4d530001"), XSTATUS_SUCCESS);
    EXPECT_EQ(translate("U:\\save.dat", &status), xbox_save_root() + u"\\UDATA\\4d530001\\save.dat");
    EXPECT_EQ(translate("u:save.dat", &status), xbox_save_root() + u"\\UDATA\\4d530001\\save.dat");
    EXPECT_EQ(translate("\\??\\U:\\save.dat", &status), xbox_save_root() + u"\\UDATA\\4d530001\\save.dat");
    // A target no rule knows is ignored: the drive letter goes on to the rules.
    ASSERT_EQ(link("\\??\\D:", "\\Device\\Unknown0"), XSTATUS_SUCCESS);
    EXPECT_EQ(translate("D:\\x", &status), xbox_game_root() + u"\\x");
    EXPECT_EQ(status, XSTATUS_SUCCESS);
    // A link to a drive letter that names itself again ends.
    ASSERT_EQ(link("\\??\\T:", "T:\\loop"), XSTATUS_SUCCESS);
    std::u16string looped = translate("T:\\f", &status);
    EXPECT_EQ(status, XSTATUS_SUCCESS);
    EXPECT_EQ(looped.rfind(xbox_save_root() + u"\\TitleData\\loop", 0), 0u);
}

TEST_F(PathMapping, LinkTable) {
    EXPECT_EQ(link("\\??\\Q:", "\\Device\\CdRom0"), XSTATUS_SUCCESS);
    EXPECT_EQ(link("\\??\\Q:", "\\Device\\CdRom0"), XSTATUS_NAME_COLLISION);
    EXPECT_STREQ(xbox_LookupSymbolicLink("\\??\\Q:"), "\\Device\\CdRom0");
    EXPECT_EQ(xbox_LookupSymbolicLink("\\??\\q:"), nullptr);  // names are case-sensitive
    EXPECT_EQ(unlink("\\??\\q:"), XSTATUS_NAME_NOT_FOUND);
    EXPECT_EQ(unlink("\\??\\Q:"), XSTATUS_SUCCESS);
    EXPECT_EQ(unlink("\\??\\Q:"), XSTATUS_NAME_NOT_FOUND);
    EXPECT_EQ(xbox_LookupSymbolicLink("\\??\\Q:"), nullptr);
    EXPECT_EQ(xbox_LookupSymbolicLink(nullptr), nullptr);
    for (int i = 0; i < 32; i++) EXPECT_EQ(link("\\??\\L" + std::to_string(i), "\\Device\\CdRom0"), XSTATUS_SUCCESS);
    EXPECT_EQ(link("\\??\\L32", "\\Device\\CdRom0"), XSTATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(unlink("\\??\\L7"), XSTATUS_SUCCESS);
    EXPECT_EQ(link("\\??\\L32", "\\Device\\CdRom0"), XSTATUS_SUCCESS);  // the freed entry
    EXPECT_EQ(call(bridge_IoCreateSymbolicLink, {0, put_counted("x")}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(call(bridge_IoDeleteSymbolicLink, {0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(link("", "\\Device\\CdRom0"), XSTATUS_INVALID_PARAMETER);
}

const char* s_hook_seen;
int s_hook_write_flag;
const char* hook(const char* path) {
    s_hook_seen = path;
    s_hook_write_flag = xbox_file_open_write;
    if (strcmp(path, "D:\\hooked.bin") == 0) return "/mods/hooked.bin";
    if (strcmp(path, "D:\\climb.bin") == 0) return "/mods/../../etc/passwd";
    return nullptr;
}

TEST_F(PathMapping, RedirectHookWinsOverRulesButNotOverPartitions) {
    xbox_path_redirect = hook;
    uint32_t status;
    EXPECT_EQ(translate("D:\\hooked.bin", &status), std::u16string(u"/mods/hooked.bin"));
    EXPECT_EQ(std::u16string(xbox_LastHostPath()), u"/mods/hooked.bin");
    EXPECT_EQ(translate("D:\\other.bin", &status), xbox_game_root() + u"\\other.bin");  // declined
    s_hook_seen = nullptr;
    EXPECT_EQ(translate("\\Device\\Harddisk0\\Partition1", &status), xbox_save_root() + u"\\Partition1.img");
    EXPECT_EQ(s_hook_seen, nullptr);
    translate("D:\\climb.bin", &status);
    EXPECT_EQ(status, XSTATUS_NAME_NOT_FOUND);
}

// Answers that are not absolute host paths (a marker that names no file, a
// bare name, a drive-relative name) would land in the current folder.
const char* relative_hook(const char* path) {
    if (strcmp(path, "D:\\marker.bin") == 0) return "::MK_TEST_MODE_SAVE_DISABLED::";
    if (strcmp(path, "D:\\bare.bin") == 0) return "bare.bin";
    if (strcmp(path, "D:\\drive.bin") == 0) return "C:drive.bin";
    if (strcmp(path, "D:\\sub.bin") == 0) return "heroes/sub.bin";
    return nullptr;
}

TEST_F(PathMapping, RedirectAnswersThatAreNotAbsoluteAreRefused) {
    xbox_path_redirect = relative_hook;
    for (const char* path : {"D:\\marker.bin", "D:\\bare.bin", "D:\\drive.bin", "D:\\sub.bin"}) {
        uint32_t status;
        EXPECT_TRUE(translate(path, &status).empty()) << path;
        EXPECT_EQ(status, XSTATUS_NAME_NOT_FOUND) << path;
        Opened w = create(path, kGenericWrite, kOpenIf);
        EXPECT_NE(w.status, XSTATUS_SUCCESS) << path;
    }
    // Nothing was made in the current folder.
    EXPECT_FALSE(plat_file_exists("::MK_TEST_MODE_SAVE_DISABLED::"));
    EXPECT_FALSE(plat_file_exists("bare.bin"));
    EXPECT_FALSE(plat_file_exists("heroes/sub.bin"));
}

TEST(HostPathAbsolute, SeparatorOrDriveLetterColonSeparator) {
    const struct {
        const char16_t* path;
        bool absolute;
    } cases[] = {
        {u"/x", true},       {u"\\x", true},      {u"\\\\server\\s", true}, {u"C:\\x", true},
        {u"z:/x", true},     {u"C:x", false},       {u"C:", false},           {u"x", false},
        {u"", false},        {u"::M::", false},     {u"1:\\x", false},        {u"heroes/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(xbox_host_path_absolute(c.path), c.absolute);
}

TEST_F(PathMapping, HookSeesWhetherAnOpenMayWrite) {
    xbox_path_redirect = hook;
    write_file(game / "r.bin", "r");
    Opened r = open("D:\\r.bin");
    EXPECT_EQ(r.status, XSTATUS_SUCCESS);
    EXPECT_EQ(s_hook_write_flag, 0);
    Opened w = create("D:\\w.bin", kGenericWrite, kOpenIf);
    EXPECT_EQ(w.status, XSTATUS_SUCCESS);
    EXPECT_EQ(s_hook_write_flag, 1);
    EXPECT_EQ(xbox_file_open_write, 0);  // cleared after the translation
}

TEST_F(PathMapping, ClimbingAndForeignPathsAreRefused) {
    const char* refused[] = {
        "D:\\..\\x", "D:\\a\\..\\..\\x", "T:\\..\\..\\x", "C:\\..\\..\\x", "\\??\\D:\\..\\x",
        "\\Device\\CdRom0\\..\\x", "\\Device\\Harddisk0\\Partition1\\UDATA\\..\\..\\x", "D:/a/../../x",
        "\\\\server\\share\\f", "/etc/passwd", "..\\x", "\\Device\\Other\\x",
    };
    for (const char* path : refused) {
        uint32_t status;
        std::u16string host = translate(path, &status);
        EXPECT_EQ(status, XSTATUS_NAME_NOT_FOUND) << path;
        EXPECT_TRUE(host.empty()) << path;
        char16_t buffer[XBOX_PATH_CHARS];
        EXPECT_EQ(xbox_translate_path(path, buffer, XBOX_PATH_CHARS), 0) << path;
    }
    // Names that only look like climbing stay inside.
    uint32_t status;
    EXPECT_EQ(translate("D:\\..a\\b..", &status), xbox_game_root() + u"\\..a\\b..");
    EXPECT_EQ(status, XSTATUS_SUCCESS);
}

TEST_F(PathMapping, LinkTargetsThatClimbAreRefused) {
    ASSERT_EQ(link("\\??\\U:", "\\Device\\Harddisk0\\Partition1\\..\\..\\..\\outside"), XSTATUS_SUCCESS);
    uint32_t status;
    EXPECT_TRUE(translate("U:\\f", &status).empty());
    EXPECT_EQ(status, XSTATUS_NAME_NOT_FOUND);
}

TEST_F(PathMapping, ConfinementCheckOfHostPaths) {
    EXPECT_TRUE(xbox_path_confined(xbox_game_root()));
    EXPECT_TRUE(xbox_path_confined(xbox_game_root() + u"\\a"));
    EXPECT_TRUE(xbox_path_confined(xbox_save_root() + u"\\UDATA\\x"));
    EXPECT_FALSE(xbox_path_confined(xbox_game_root() + u"x\\a"));  // a sibling with a longer name
    EXPECT_FALSE(xbox_path_confined(xbox_game_root() + u"\\..\\x"));
    EXPECT_FALSE(xbox_path_confined(u"/etc/passwd"));
    EXPECT_TRUE(xbox_path_has_parent_ref(u"a/../b"));
    EXPECT_TRUE(xbox_path_has_parent_ref(u".."));
    EXPECT_FALSE(xbox_path_has_parent_ref(u"a/.../b"));
}

// --- start-up -----------------------------------------------------------------

std::vector<uint8_t> expected_partition_table() {
    std::vector<uint8_t> t(512, 0);
    memcpy(t.data(), "****PARTINFO****", 16);
    struct {
        const char* name;
        uint32_t first, count;
    } rows[] = {{"XBOX_PART_X", 0x400, 0x177000},
                {"XBOX_PART_Y", 0x177400, 0x177000},
                {"XBOX_PART_Z", 0x2EE400, 0x177000},
                {"XBOX_PART_C", 0x465400, 0xFA000},
                {"XBOX_PART_E", 0x55F400, 0x465400}};
    for (int i = 0; i < 5; i++) {
        uint8_t* e = t.data() + 48 + 32 * i;
        memset(e, ' ', 16);
        memcpy(e, rows[i].name, strlen(rows[i].name));
        uint32_t words[4] = {0x80000000u, rows[i].first, rows[i].count, 0};
        for (int w = 0; w < 4; w++)
            for (int b = 0; b < 4; b++) e[16 + 4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    }
    return t;
}

TEST_F(PathMapping, SaveFolderLayoutAndPartitionImages) {
    for (const char* sub : {"TitleData", "UserData", "Cache", "SystemData"}) EXPECT_TRUE(fs::is_directory(save / sub));
    std::string table = read_file(save / "Partition0.img");
    ASSERT_GE(table.size(), 2560u);
    std::vector<uint8_t> expected = expected_partition_table();
    EXPECT_EQ(std::vector<uint8_t>(table.begin() + 2048, table.begin() + 2560), expected);
    const uint64_t sizes[6] = {0, 2359820288ull, 524288000ull, 786432000ull, 786432000ull, 786432000ull};
    for (int n = 1; n <= 5; n++) {
        fs::path p = save / ("Partition" + std::to_string(n) + ".img");
        EXPECT_EQ(fs::file_size(p), sizes[n]) << n;
        uint32_t error;
        plat_file* f = plat_file_open(p.u16string().c_str(), kGenericRead, 7, PLAT_OPEN_EXISTING, 0, &error);
        ASSERT_NE(f, nullptr);
        uint64_t allocated = ~uint64_t{0};
        EXPECT_TRUE(plat_file_allocated_bytes(f, &allocated, &error));
        EXPECT_LT(allocated, uint64_t{1} << 20) << n;
        plat_file_close(f);
    }
}

TEST_F(PathMapping, PartitionTableIsRewrittenAndTheRestKept) {
    {
        std::fstream f(save / "Partition0.img", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f << "KEEP";
        f.seekp(2048);
        f << "XXXXXXXXXXXXXXXX";
    }
    xbox_path_init(utf8(game).c_str(), utf8(save).c_str());
    std::string table = read_file(save / "Partition0.img");
    EXPECT_EQ(table.substr(0, 4), "KEEP");
    EXPECT_EQ(table.substr(2048, 16), "****PARTINFO****");
}

TEST_F(PathMapping, AnAssignmentRecordInTheTableBlockIsKept) {
    // The system library's cache-partition record where the table block lies
    // (its table device may be the raw disk): kept when whole, else the
    // table is written again.
    struct Case {
        uint32_t magic, version, signature;
        bool kept;
    } cases[] = {
        {0x97315286u, 2, 0xAA550000u, true},
        {0x97315286u, 3, 0xAA550000u, false},
        {0x97315287u, 2, 0xAA550000u, false},
        {0x97315286u, 2, 0xAA550001u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string record(512, '\0');
        auto put = [&](size_t at, uint32_t v) {
            for (int b = 0; b < 4; b++) record[at + b] = static_cast<char>(v >> (8 * b));
        };
        put(0, c.magic);
        put(4, c.version);
        put(8, 0x4D470017);
        put(504, c.signature);
        {
            std::fstream f(save / "Partition0.img", std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(2048);
            f.write(record.data(), 512);
        }
        xbox_path_init(utf8(game).c_str(), utf8(save).c_str());
        std::string table = read_file(save / "Partition0.img");
        if (c.kept) { EXPECT_EQ(table.substr(2048, 512), record); }
        else EXPECT_EQ(table.substr(2048, 16), "****PARTINFO****");
    }
}

TEST_F(PathMapping, OldSavesAreCopiedOnceAndKept) {
    fs::path fresh = dir.path() / "fresh_save";
    fs::create_directories(game / "UDATA" / "4d530001");
    write_file(game / "UDATA" / "4d530001" / "save.dat", "progress");
    fs::create_directories(game / "TDATA");
    write_file(game / "TDATA" / "t.bin", "title");
    xbox_path_init(utf8(game).c_str(), utf8(fresh).c_str());
    EXPECT_EQ(read_file(fresh / "UDATA" / "4d530001" / "save.dat"), "progress");
    EXPECT_EQ(read_file(fresh / "TDATA" / "t.bin"), "title");
    EXPECT_FALSE(fs::exists(fresh / "UDATA.migrating"));
    EXPECT_TRUE(fs::exists(game / "UDATA" / "4d530001" / "save.dat"));  // the source is kept
    // A destination that exists is never touched again.
    write_file(game / "UDATA" / "4d530001" / "save.dat", "newer");
    write_file(game / "UDATA" / "extra.dat", "extra");
    xbox_path_init(utf8(game).c_str(), utf8(fresh).c_str());
    EXPECT_EQ(read_file(fresh / "UDATA" / "4d530001" / "save.dat"), "progress");
    EXPECT_FALSE(fs::exists(fresh / "UDATA" / "extra.dat"));
}

TEST_F(PathMapping, NoMigrationWhenBothRootsAreOneFolder) {
    fs::create_directories(game / "UDATA");
    write_file(game / "UDATA" / "s.dat", "s");
    xbox_path_init(utf8(game).c_str(), utf8(game).c_str());
    EXPECT_FALSE(fs::exists(game / "UDATA.migrating"));
    EXPECT_EQ(read_file(game / "UDATA" / "s.dat"), "s");
}

}  // namespace
