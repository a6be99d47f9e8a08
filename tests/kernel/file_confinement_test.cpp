// No console path reaches outside the game and save folders: climbing names,
// host and network paths, link targets and names below open folders, for
// opens, creates, deletes, attribute queries and folder searches.
#include "file_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Plants sentinel files just outside the mapped folders and sends climbing or foreign names
// through the file bridges, checking both the returned status and that the sentinels keep their
// text. SetUp adds the sentinels to the fixture's folders, and expect_refused runs the full set of
// operations on one name. Tests that keep a handle open make their own calls, since that helper
// demands an empty handle table. Some tests also include a plain name that must succeed, so that
// refusing everything would not pass.
class Confinement : public FileFixture {
protected:
    fs::path sentinel;

    void SetUp() override {
        // The base must run first: it assigns outside and creates that folder, and write_file does
        // not create missing parents.
        FileFixture::SetUp();
        // Where "D:\..\x" and its kin would land if they were obeyed.
        sentinel = dir.path() / "x";
        write_file(sentinel, "sentinel");
        write_file(outside / "x", "sentinel");
    }

    // Every operation on `name` is refused and the files outside stay as they were.
    void expect_refused(const std::string& name, uint32_t root = 0) {
        SCOPED_TRACE(name);
        Opened r = open(name, kGenericRead, kSynchronousIo, root);
        EXPECT_EQ(r.status, XSTATUS_NAME_NOT_FOUND);
        EXPECT_EQ(r.handle, 0u);
        // Supersede and overwrite-if would empty an existing sentinel, while open-if and create
        // could make a new file where none exists.
        for (uint32_t disposition : {kSupersede, kOverwriteIf, kOpenIf, kCreate}) {
            Opened w = create(name, kGenericWrite, disposition, kSynchronousIo, root);
            EXPECT_EQ(w.status, XSTATUS_NAME_NOT_FOUND) << disposition;
        }
        Opened folder = create(name, kGenericRead, kOpenIf, kDirectoryFile | kSynchronousIo, root);
        EXPECT_EQ(folder.status, XSTATUS_NAME_NOT_FOUND);
        EXPECT_EQ(call(bridge_NtDeleteFile, {put_oa(name, root)}), XSTATUS_NAME_NOT_FOUND);
        uint32_t record = alloc(56);
        EXPECT_EQ(call(bridge_NtQueryFullAttributesFile, {put_oa(name, root), record}), XSTATUS_NAME_NOT_FOUND);
        // Comparing the text catches truncation as well as deletion, because read_file gives an
        // empty string for a missing file.
        EXPECT_EQ(read_file(sentinel), "sentinel");
        EXPECT_EQ(read_file(outside / "x"), "sentinel");
        // Opened reports handle 0 on any failure, so an entry left behind in the table shows only
        // here. Callers must therefore hold no open handle.
        EXPECT_EQ(xbox_bridge_handles_used(), 0u);
    }
};

TEST_F(Confinement, ClimbingNames) {
    // Each list entry tries another spelling. T: maps to save/TitleData, so "T:\..\..\x" would
    // climb through save to the sentinel beside it; "D:\a\..\..\x" spends its first climb on
    // leaving a.
    for (const char* name : {"D:\\..\\x", "D:\\a\\..\\..\\x", "T:\\..\\..\\x", "C:\\..\\..\\x", "D:\\..\\outside\\x",
                             "\\??\\D:\\..\\x", "d:/../x", "\\Device\\CdRom0\\..\\x",
                             "\\Device\\Harddisk0\\Partition1\\UDATA\\..\\..\\..\\x", "U:\\..\\..\\..\\x"})
        expect_refused(name);
}

TEST_F(Confinement, HostAndNetworkPaths) {
    for (const char* name : {"\\\\server\\share\\f", "/etc/passwd", "\\etc\\passwd", "..\\x"}) expect_refused(name);
#ifdef _WIN32
    // A host drive path reads as a console drive path: if a rule knows the
    // letter it lands in one of the two folders.
    std::u16string host;
    if (xbox_translate_path_status(utf8(sentinel).c_str(), &host) == XSTATUS_SUCCESS) {
        EXPECT_TRUE(xbox_path_confined(host));
    }
    // Only failure is required, since the exact status depends on whether the drive letter is
    // mapped.
    EXPECT_NE(open(utf8(sentinel)).status, XSTATUS_SUCCESS);
    EXPECT_NE(call(bridge_NtDeleteFile, {put_oa(utf8(sentinel))}), XSTATUS_SUCCESS);
    EXPECT_EQ(read_file(sentinel), "sentinel");
#else
    expect_refused(utf8(sentinel));
#endif
}

TEST_F(Confinement, LinkTargetsThatClimb) {
    // Creating the link succeeds even though its target climbs; the refusal is due when a name is
    // resolved through it.
    uint32_t link = call(bridge_IoCreateSymbolicLink,
                         {put_counted("\\??\\U:"), put_counted("\\Device\\Harddisk0\\Partition1\\..")});
    ASSERT_EQ(link, XSTATUS_SUCCESS);
    expect_refused("U:\\x");
    expect_refused("\\??\\U:\\x");
}

TEST_F(Confinement, NamesBelowAnOpenFolder) {
    fs::create_directories(game / "sub");
    Opened folder = open("D:\\sub", kGenericRead, kDirectoryFile | kSynchronousIo);
    ASSERT_EQ(folder.status, XSTATUS_SUCCESS);
    // From game/sub, "..\..\x" would reach the sentinel. "..\x" would stay inside the game folder,
    // yet it is refused too, because it leaves the folder the handle stands for.
    for (const char* name : {"..\\..\\x", "..\\x", "a\\..\\..\\..\\x", "../../x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(open(name, kGenericRead, kSynchronousIo, folder.handle).status, XSTATUS_NAME_NOT_FOUND);
        EXPECT_EQ(create(name, kGenericWrite, kSupersede, kSynchronousIo, folder.handle).status,
                  XSTATUS_NAME_NOT_FOUND);
        EXPECT_EQ(call(bridge_NtDeleteFile, {put_oa(name, folder.handle)}), XSTATUS_NAME_NOT_FOUND);
    }
    EXPECT_EQ(read_file(sentinel), "sentinel");
    // Plain names below it still work.
    EXPECT_EQ(create("inside.bin", kGenericWrite, kCreate, kSynchronousIo, folder.handle).status, XSTATUS_SUCCESS);
    EXPECT_TRUE(fs::exists(game / "sub" / "inside.bin"));
}

TEST_F(Confinement, FolderSearchMasksStayInTheFolder) {
    fs::create_directories(game / "sub");
    // Gives the folder an entry, so a mask wrongly reduced to "*" would find it and return
    // success.
    write_file(game / "sub" / "in.bin", "x");
    Opened folder = open("D:\\sub", kGenericRead, kDirectoryFile | kSynchronousIo);
    ASSERT_EQ(folder.status, XSTATUS_SUCCESS);
    for (const char* mask : {"..\\*", "..\\..\\*", "../*", "..", "C:*", "\\*"}) {
        SCOPED_TRACE(mask);
        uint32_t io = alloc(8), buffer = alloc(0x200);
        uint32_t status =
            call(bridge_NtQueryDirectoryFile, {folder.handle, 0, 0, 0, io, buffer, 0x200, 1, put_counted(mask), 1});
        EXPECT_NE(status, XSTATUS_SUCCESS);
    }
}

TEST_F(Confinement, SaveFolderIsReachableAndOnlyIt) {
    EXPECT_EQ(create("T:\\ok.bin", kGenericWrite, kCreate).status, XSTATUS_SUCCESS);
    EXPECT_TRUE(fs::exists(save / "TitleData" / "ok.bin"));
    // The two climbs cancel t and UDATA, leaving Partition1\x, which is above the save area.
    EXPECT_EQ(create("\\Device\\Harddisk0\\Partition1\\UDATA\\t\\..\\..\\x", kGenericWrite, kSupersede).status,
              XSTATUS_NAME_NOT_FOUND);
    EXPECT_EQ(read_file(sentinel), "sentinel");
}

}  // namespace
