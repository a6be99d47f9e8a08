// Opening files through the open bridges: the DVD device, every disposition
// on existing and missing files, host errors, folders, the missing-file hook,
// movies and asynchronous handles.
#include "file_fixture.h"
#include "kernel/upper_hooks.h"
#include "platform/host_files.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/startup_failure.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Opens guest paths and checks the answer (status, status block, handle) against what then lies in
// the host folder behind D:. A test lays out files under game, then uses open, which goes through
// NtOpenFile and has no disposition, or create, which takes one. Opens can also reach hooks for
// missing files, skipped movies and the host's video player. Those hooks and the environment
// switches are global state: a switch needs mk_env_reset_for_tests after each change and is put
// back before the test ends.
class FileOpen : public FileFixture {};

TEST_F(FileOpen, DvdDeviceInAnyCase) {
    for (const char* name : {"\\Device\\CdRom0", "\\??\\Device\\CdRom0", "\\DEVICE\\CDROM0", "\\??\\device\\cdrom0"}) {
        Opened o = open(name);
        EXPECT_EQ(o.status, XSTATUS_SUCCESS) << name;
        // The device has one fixed handle, the same for each spelling, and takes no slot of its
        // own in the handle table.
        EXPECT_EQ(o.handle, GUEST_HANDLE_DVD_DEVICE) << name;
        EXPECT_EQ(o.io_status, 0u) << name;
        EXPECT_EQ(o.information, 1u) << name;
    }
    write_file(game / "default.xbe", "XBEH");
    // With a name after it the same prefix leads to an ordinary file, whose handle carries the
    // table's base in its top byte.
    Opened below = open("\\Device\\CdRom0\\default.xbe");
    EXPECT_EQ(below.status, XSTATUS_SUCCESS);
    EXPECT_EQ(below.handle & 0xFF000000u, GUEST_HANDLE_BASE);
}

// One row: the disposition, whether the file is there beforehand, and what must come out. In
// content an empty string and null differ: the first demands an empty file, the second that no
// file exists.
struct DispositionCase {
    uint32_t disposition;
    bool exists;
    uint32_t status, information;
    const char* content;  // afterwards; null: no file
};

TEST_F(FileOpen, DispositionsOnExistingAndMissingFiles) {
    // Six dispositions, each with and without the file. Information is 2 only where kCreate made a
    // file; kOpenIf, kSupersede and kOverwriteIf report 1 even when they had to create it. A row
    // ending in "old" is one that must not truncate.
    const DispositionCase cases[] = {
        {kSupersede, true, XSTATUS_SUCCESS, 1, ""},
        {kSupersede, false, XSTATUS_SUCCESS, 1, ""},
        {kOpen, true, XSTATUS_SUCCESS, 1, "old"},
        {kOpen, false, XSTATUS_NAME_NOT_FOUND, 0, nullptr},
        {kCreate, true, XSTATUS_NAME_COLLISION, 0, "old"},
        {kCreate, false, XSTATUS_SUCCESS, 2, ""},
        {kOpenIf, true, XSTATUS_SUCCESS, 1, "old"},
        {kOpenIf, false, XSTATUS_SUCCESS, 1, ""},
        {kOverwrite, true, XSTATUS_SUCCESS, 1, ""},
        {kOverwrite, false, XSTATUS_NAME_NOT_FOUND, 0, nullptr},
        {kOverwriteIf, true, XSTATUS_SUCCESS, 1, ""},
        {kOverwriteIf, false, XSTATUS_SUCCESS, 1, ""},
    };
    int n = 0;
    for (const DispositionCase& c : cases) {
        // Each row has a name of its own, so no row finds a file left by another. As n is raised
        // here, a failure message shows one more than the file's number: f0.bin reports 1.
        std::string name = "f" + std::to_string(n++) + ".bin";
        if (c.exists) write_file(game / name, "old");
        Opened o = create("D:\\" + name, kGenericRead | kGenericWrite, c.disposition);
        EXPECT_EQ(o.status, c.status) << n;
        EXPECT_EQ(o.io_status, c.status) << n;
        EXPECT_EQ(o.information, c.information) << n;
        // The handle is closed before the host looks at the file, so the content compared is what
        // the open left behind.
        if (o.handle) {
            EXPECT_EQ(close(o.handle), XSTATUS_SUCCESS);
        }
        EXPECT_EQ(fs::exists(game / name), c.content != nullptr) << n;
        if (c.content) {
            EXPECT_EQ(read_file(game / name), c.content) << n;
        }
    }
}

// Opens of a name that is (or, with "exists" false, is not yet) a folder.
TEST_F(FileOpen, FolderDispositionsAndOptions) {
    const uint32_t kNonDirectory = 0x40, kBackupIntent = 0x4000;
    struct {
        uint32_t options, disposition;
        bool exists;
        uint32_t status, information;
    } cases[] = {
        {kDirectoryFile, kCreate, true, XSTATUS_NAME_COLLISION, 0},
        {kDirectoryFile, kCreate, false, XSTATUS_SUCCESS, 2},
        {kDirectoryFile, kOpen, true, XSTATUS_SUCCESS, 1},
        {kDirectoryFile, kOpenIf, true, XSTATUS_SUCCESS, 1},
        {kDirectoryFile, kOpenIf, false, XSTATUS_SUCCESS, 1},
        // Backup intent alone opens an existing folder as a folder; with the
        // non-directory option, or without either, a folder is no file.
        {kBackupIntent, kOpen, true, XSTATUS_SUCCESS, 1},
        {kBackupIntent, kOpenIf, true, XSTATUS_SUCCESS, 1},
        {kBackupIntent | kNonDirectory, kOpen, true, XSTATUS_ACCESS_DENIED, 0},
        {0, kOpen, true, XSTATUS_ACCESS_DENIED, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Taken before n is raised, so the trace shows the same number as the folder's name.
        SCOPED_TRACE(n);
        const std::string name = "folder" + std::to_string(n++);
        if (c.exists) {
            fs::create_directories(game / name);
            // The entry shows that no disposition empties or replaces a folder that is already
            // there, even when the open is refused.
            write_file(game / name / "entry.bin", "kept");
        }
        Opened o = create("D:\\" + name, kGenericRead, c.disposition, c.options | kSynchronousIo);
        EXPECT_EQ(o.status, c.status);
        // Information is compared for successful opens only.
        if (o.status == XSTATUS_SUCCESS) {
            EXPECT_EQ(o.information, c.information);
            EXPECT_EQ(close(o.handle), XSTATUS_SUCCESS);
        }
        // A folder must be there after each row: either it existed before, or the open made it.
        EXPECT_EQ(fs::is_directory(game / name), c.exists || c.status == XSTATUS_SUCCESS);
        if (c.exists) {
            EXPECT_EQ(read_file(game / name / "entry.bin"), "kept");
        }
    }
}

TEST_F(FileOpen, HostErrorsAsConsoleStatus) {
    fs::create_directories(game / "folder");
    // Only the last name is missing here, which gives host error 2. In the next open the parent
    // folder is missing as well, which gives error 3 and a different console status.
    Opened missing = open("D:\\missing.bin");
    EXPECT_EQ(missing.status, XSTATUS_NAME_NOT_FOUND);
    EXPECT_EQ(xbox_LastFileError(), 2u);
    Opened no_parent = open("D:\\nofolder\\x.bin");
    EXPECT_EQ(no_parent.status, XSTATUS_PATH_NOT_FOUND);
    EXPECT_EQ(xbox_LastFileError(), 3u);
    Opened denied = open("D:\\folder");  // a folder opened as a file
    EXPECT_EQ(denied.status, XSTATUS_ACCESS_DENIED);
    EXPECT_EQ(denied.io_status, XSTATUS_ACCESS_DENIED);
    EXPECT_EQ(denied.information, 0u);
    // No folder stands behind this drive, so the path is what cannot be found, not the name.
    Opened unknown = open("E:\\x");
    EXPECT_EQ(unknown.status, XSTATUS_PATH_NOT_FOUND);
}

TEST_F(FileOpen, MissingNameAndMissingHandleVariable) {
    uint32_t io = alloc(8), handle = alloc(4);
    // Without object attributes there is no name at all. The failure still has to reach the status
    // block, not just the return value.
    EXPECT_EQ(call(bridge_NtOpenFile, {handle, kGenericRead, 0, io, 7, 0}), XSTATUS_PATH_NOT_FOUND);
    EXPECT_EQ(rd32(io), XSTATUS_PATH_NOT_FOUND);
    uint32_t oa = put_oa("D:\\x");
    // The object attributes hold the pointer to the name string at offset 4.
    wr32(oa + 4, 0);  // no name
    EXPECT_EQ(call(bridge_NtOpenFile, {handle, kGenericRead, oa, io, 7, 0}), XSTATUS_PATH_NOT_FOUND);
    // The file now exists, so the next open can fail only because there is nowhere to store its
    // handle.
    write_file(game / "x", "x");
    EXPECT_EQ(call(bridge_NtOpenFile, {0, kGenericRead, put_oa("D:\\x"), io, 7, 0}), XSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(xbox_bridge_handles_used(), 0u);  // nothing left open without a handle
    // A name whose buffer is not guest memory is no name.
    uint32_t bad = put_oa("D:\\x");
    // Two steps: offset 4 of the attributes leads to the string, and offset 4 of the string holds
    // its buffer address. That address is moved to page 0, while the string itself stays valid.
    wr32(rd32(bad + 4) + 4, 0x00000010);
    EXPECT_EQ(call(bridge_NtOpenFile, {handle, kGenericRead, bad, io, 7, 0}), XSTATUS_PATH_NOT_FOUND);
}

TEST_F(FileOpen, FoldersAndNamesBelowThem) {
    fs::create_directories(game / "data");
    write_file(game / "data" / "Level.bin", "level");
    Opened folder = open("D:\\data", kGenericRead, kDirectoryFile | kSynchronousIo);
    ASSERT_EQ(folder.status, XSTATUS_SUCCESS);
    // The name is relative to the folder's handle and differs in case from Level.bin on disk, so
    // it must be matched without regard to case even on a host that tells cases apart.
    Opened below = open("level.bin", kGenericRead, kSynchronousIo, folder.handle);
    ASSERT_EQ(below.status, XSTATUS_SUCCESS);
    uint32_t buffer = alloc(16);
    // Reading the content proves that the handle leads to the file meant, not merely that some
    // open succeeded.
    EXPECT_EQ(read(below.handle, buffer, 5, 0).status, XSTATUS_SUCCESS);
    EXPECT_EQ(guest_bytes(buffer, 5), "level");
    // Creating a folder with disposition "create".
    Opened made = create("D:\\made", kGenericRead, kCreate, kDirectoryFile | kSynchronousIo);
    EXPECT_EQ(made.status, XSTATUS_SUCCESS);
    EXPECT_EQ(made.information, 2u);
    EXPECT_TRUE(fs::is_directory(game / "made"));
    // A folder open of a partition image opens the folder holding it.
    Opened image = open("\\Device\\Harddisk0\\Partition1", kGenericRead, kDirectoryFile | kSynchronousIo);
    EXPECT_EQ(image.status, XSTATUS_SUCCESS);
}

// The hook is a plain function without a context argument, so the path it receives is copied into
// a global.
std::string s_missing;
void on_missing(const char* path) {
    s_missing = path;
}

TEST_F(FileOpen, MissingFileHookGetsTheHostPath) {
    xbox_on_missing_file = on_missing;
    s_missing.clear();
    Opened o = create("D:\\sub\\none.bin", kGenericRead, kOpen);
    EXPECT_EQ(o.status, XSTATUS_PATH_NOT_FOUND);
    EXPECT_TRUE(s_missing.empty());  // path not found is not a missing file
    // With the folder in place only the file itself is missing, and the same open now counts as a
    // missing file and reaches the hook.
    fs::create_directories(game / "sub");
    o = create("D:\\sub\\none.bin", kGenericRead, kOpen);
    EXPECT_EQ(o.status, XSTATUS_NAME_NOT_FOUND);
    std::u16string expected = xbox_game_root() + u"\\sub\\none.bin";
    // Each UTF-16 unit becomes one char, which gives the same text only while the path is ASCII.
    EXPECT_EQ(s_missing, std::string(expected.begin(), expected.end()));
    // The runtime keeps it too, named below the game folder, while no picture was shown.
    char name[64];
    const std::string before = g_game_dir, root = plat_utf16_to_utf8(xbox_game_root().c_str());
    // The name is reported relative to g_game_dir, so that has to point at this test's folder for
    // the root to be cut off and "sub" plus the file name to remain.
    std::snprintf(g_game_dir, sizeof g_game_dir, "%s", root.c_str());
    EXPECT_EQ(create("D:\\sub\\none.bin", kGenericRead, kOpen).status, XSTATUS_NAME_NOT_FOUND);
    ASSERT_TRUE(runtime_missing_game_file(name, sizeof name));
    EXPECT_EQ(std::string(name), std::string("sub") + PLAT_PATH_SEP + "none.bin");
    // Both are global: the old folder goes back, and the recorded missing file is cleared so that
    // it does not show up in a later test.
    std::snprintf(g_game_dir, sizeof g_game_dir, "%s", before.c_str());
    runtime_clear_startup_failure();
    // NtOpenFile does not ask the hook.
    s_missing.clear();
    EXPECT_EQ(open("D:\\sub\\other.bin").status, XSTATUS_NAME_NOT_FOUND);
    EXPECT_TRUE(s_missing.empty());
}

// What the skip hook answers, nonzero meaning skip. Changing it between opens switches the
// behaviour without installing the hook again.
int s_skip_answer;
int skip_cb() {
    return s_skip_answer;
}

TEST_F(FileOpen, MoviesAreRememberedWhileOpen) {
    write_file(game / "intro.BIK", "BIKi");
    EXPECT_EQ(xbox_MoviePlaying(), 0);
    // The upper-case extension has to count as a movie too.
    Opened movie = create("D:\\intro.BIK", kGenericRead, kOpen);
    ASSERT_EQ(movie.status, XSTATUS_SUCCESS);
    EXPECT_EQ(g_movie_handle, movie.handle);
    EXPECT_NE(xbox_MoviePlaying(), 0);
    // Closing the handle is what ends the movie: g_movie_handle returns to 0 and nothing plays any
    // more.
    close(movie.handle);
    EXPECT_EQ(g_movie_handle, 0u);
    EXPECT_EQ(xbox_MoviePlaying(), 0);
}

TEST_F(FileOpen, SkippedMoviesAreClosedButDeathIsNeverSkipped) {
    write_file(game / "intro.bik", "BIKi");
    write_file(game / "death.bik", "BIKi");
    xbox_movie_skip_cb = skip_cb;
    s_skip_answer = 1;
    uint32_t open_before = host_handles_open();
    // The file exists, but a skipped movie is answered as if it did not. Counting host handles
    // before and after shows that a file opened on the way is not left behind.
    Opened skipped = create("D:\\intro.bik", kGenericRead, kOpen);
    EXPECT_EQ(skipped.status, XSTATUS_NAME_NOT_FOUND);
    EXPECT_EQ(skipped.io_status, XSTATUS_NAME_NOT_FOUND);
    EXPECT_EQ(g_movie_handle, 0u);
    EXPECT_EQ(host_handles_open(), open_before);  // the host file went with it
    EXPECT_EQ(xbox_bridge_handles_used(), 0u);
    // The hook still answers 1 here, so only the name keeps this movie from being skipped.
    Opened death = create("D:\\death.bik", kGenericRead, kOpen);
    EXPECT_EQ(death.status, XSTATUS_SUCCESS);
    EXPECT_EQ(g_movie_handle, death.handle);
    close(death.handle);
    s_skip_answer = 0;
    Opened played = create("D:\\intro.bik", kGenericRead, kOpen);
    EXPECT_EQ(played.status, XSTATUS_SUCCESS);
    close(played.handle);
    // The switch wins without asking the hook.
    mk_setenv("MK_SKIPMOVIES", "1");
    mk_env_reset_for_tests();
    // s_skip_answer is 0 at this point, so the refusal can come only from the switch.
    EXPECT_EQ(create("D:\\intro.bik", kGenericRead, kOpen).status, XSTATUS_NAME_NOT_FOUND);
    EXPECT_EQ(create("D:\\death.bik", kGenericRead, kOpen).status, XSTATUS_SUCCESS);
    mk_setenv("MK_SKIPMOVIES", nullptr);
    mk_env_reset_for_tests();
}

TEST_F(FileOpen, HostPlayerStartsOnWmvOpensOnlyWhenAskedAndIdle) {
    write_file(game / "intro.WMV", "wmv");
    write_file(game / "intro.bin", "bin");
    // The counters are global and may hold calls from earlier tests.
    g_upper_hook_calls = {};
    Opened plain = create("D:\\intro.WMV", kGenericRead, kOpen);  // switch off
    EXPECT_EQ(g_upper_hook_calls.video_play_calls, 0);
    close(plain.handle);
    mk_setenv("VAVODO_FMV_HOST", "1");
    mk_env_reset_for_tests();
    Opened movie = create("D:\\intro.WMV", kGenericRead, kOpen);
    EXPECT_EQ(movie.status, XSTATUS_SUCCESS);  // the game's open still succeeds
    EXPECT_EQ(g_upper_hook_calls.video_play_calls, 1);
    EXPECT_NE(std::string(g_upper_hook_calls.video_path).find("intro.WMV"), std::string::npos);
    close(movie.handle);
    // Not a movie by its extension. Its count is not checked here: the comparison at the end,
    // still 1, covers both this open and the one made while a movie plays.
    Opened other = create("D:\\intro.bin", kGenericRead, kOpen);
    close(other.handle);
    g_upper_hook_calls.video_playing_polls = 1;  // a movie already plays
    Opened busy = create("D:\\intro.WMV", kGenericRead, kOpen);
    close(busy.handle);
    EXPECT_EQ(g_upper_hook_calls.video_play_calls, 1);
    mk_setenv("VAVODO_FMV_HOST", nullptr);
    mk_env_reset_for_tests();
}

TEST_F(FileOpen, TheHostPlayerGetsTheHostPathAsUtf8) {
    // A game folder named outside ASCII, as a user folder may be.
    game = dir.path() / fs::u8path("Vid\xC3\xA9os \xE6\x98\xA0\xE5\x83\x8F");
    fs::create_directories(game);
    // The fixture has already set up its paths with the first game folder, so that mapping is
    // dropped before the new folder is given.
    xbox_path_reset_for_tests();
    xbox_path_init(utf8(game).c_str(), utf8(save).c_str());
    write_file(game / "intro.wmv", "wmv");
    g_upper_hook_calls = {};
    mk_setenv("VAVODO_FMV_HOST", "1");
    mk_env_reset_for_tests();
    Opened movie = create("D:\\intro.wmv", kGenericRead, kOpen);
    EXPECT_EQ(movie.status, XSTATUS_SUCCESS);
    close(movie.handle);
    // Put back before the ASSERT below, which leaves the test at once when it fails and would
    // otherwise keep the switch on for later tests.
    mk_setenv("VAVODO_FMV_HOST", nullptr);
    mk_env_reset_for_tests();
    ASSERT_EQ(g_upper_hook_calls.video_play_calls, 1);
    const std::string handed = g_upper_hook_calls.video_path;
    EXPECT_NE(handed.find("Vid\xC3\xA9os \xE6\x98\xA0\xE5\x83\x8F"), std::string::npos) << handed;
    // What the player is handed names the file: it opens as the decoder opens it.
    uint32_t error = 0;
    // The path goes from UTF-8 back to UTF-16 and is opened for reading, existing files only, with
    // reading and writing shared. A path damaged on its way to the player would find no file.
    plat_file* f = plat_file_open(plat_utf8_to_utf16(handed.c_str()).c_str(), kGenericRead, 1 | 2,
                                  PLAT_OPEN_EXISTING, 0, &error);
    EXPECT_NE(f, nullptr) << error;
    // EXPECT lets the test go on after a failed open, so the pointer can be null here.
    if (f) plat_file_close(f);
}

TEST_F(FileOpen, AsynchronousHandlesAreNoted) {
    write_file(game / "a.bin", "a");
    Opened sync = create("D:\\a.bin", kGenericRead, kOpen, kSynchronousIo);
    // Leaving out kSynchronousIo is what makes a handle asynchronous; file and access are the same
    // as above.
    Opened async = create("D:\\a.bin", kGenericRead, kOpen, 0);
    ASSERT_EQ(async.status, XSTATUS_SUCCESS);
    int noted_sync = 0, noted_async = 0;
    // Each comparison adds 0 or 1, so the sums count entries. Exactly 1 also rules out a handle
    // noted twice.
    for (uint32_t h : g_async_handles) {
        noted_sync += h == sync.handle;
        noted_async += h == async.handle;
    }
    EXPECT_EQ(noted_sync, 0);
    EXPECT_EQ(noted_async, 1);
    close(async.handle);
    // Closing must take the entry out, or a later file given the same handle value would pass for
    // asynchronous.
    for (uint32_t h : g_async_handles) EXPECT_NE(h, async.handle);
}

TEST_F(FileOpen, ReadOnlyOpensShareReadingAndWriting) {
    write_file(game / "shared.bin", "s");
    // Share access 0, but nothing is written: others may still open the file.
    Opened first = create("D:\\shared.bin", kGenericRead, kOpen, kSynchronousIo, 0, 0);
    Opened second = create("D:\\shared.bin", kGenericRead, kOpen, kSynchronousIo, 0, 0);
    EXPECT_EQ(first.status, XSTATUS_SUCCESS);
    // The first handle is still open here. Had its share access of 0 reached the host unchanged,
    // this second open would be refused on a host that enforces sharing.
    EXPECT_EQ(second.status, XSTATUS_SUCCESS);
    EXPECT_EQ(read_file(game / "shared.bin"), "s");
}

TEST_F(FileOpen, IoCreateFileTakesItsOwnDisposition) {
    uint32_t handle = alloc(4), io = alloc(8);
    // Ten arguments, with the disposition eighth and the options ninth. The file does not exist
    // yet, so kCreate has to arrive as such: a plain open would find nothing.
    EXPECT_EQ(call(bridge_IoCreateFile,
                   {handle, kGenericWrite, put_oa("D:\\io.bin"), io, 0, 0x80, 0, kCreate, kSynchronousIo, 0}),
              XSTATUS_SUCCESS);
    // 2 means created, as with the other create bridge.
    EXPECT_EQ(rd32(io + 4), 2u);
    EXPECT_TRUE(fs::exists(game / "io.bin"));
}

}  // namespace
