// Installing from a disc image (XDVDFS) or a folder, and the check of
// default.xbe's digest.
#include <set>

#include "launcher_fixture.h"
#include "platform/sha256_hash.h"
#include "support/xdvdfs_writer.h"

using vavodo_test::XdvdfsNode;
using vavodo_test::XdvdfsOptions;

namespace VAVODO_TEST_FILE {
using namespace launcher_test;

// The content is arbitrary, because SetUp makes the digest of exactly these bytes the expected
// one. A test gets an accepted disc by storing them unchanged and a refused one by altering any
// bit.
const std::string kXbe = "XBEH this stands in for the release's executable image";
const std::u16string kRefused = u"Error: this ISO is not the USA retail The Marrowgate disc this port supports.";

std::vector<std::string> paths(const std::vector<IsoFile>& files) {
    std::vector<std::string> v;
    for (const IsoFile& f : files) v.push_back(f.path);
    return v;
}

// Writes a disc image to disc.iso in the program folder, runs the scanner or the whole
// installation on it, and reads the outcome from the fake window and from game_files. All helpers
// share that one image path, so a second `write` in a test replaces the image the next `scan` or
// `install` sees.
class Installer : public LauncherTest {
protected:
    // The base SetUp must run first: it saves the real digest that TearDown restores. Overwriting
    // the digest earlier would save the test's value as the original and carry it into later
    // tests.
    void SetUp() override {
        LauncherTest::SetUp();
        g_expectedDigest = sha256Hex(std::vector<uint8_t>(kXbe.begin(), kXbe.end()));
        start();
    }
    fs::path image() { return dir.path() / "disc.iso"; }
    fs::path game() { return dir.path() / "game_files"; }
    // A failed ASSERT returns from this helper only. The test is marked as failed, but its body
    // goes on with whatever image is there.
    void write(const XdvdfsNode& root, const XdvdfsOptions& o = {},
               std::vector<vavodo_test::XdvdfsPlaced>* placed = nullptr) {
        ASSERT_TRUE(vavodo_test::write_xdvdfs(image(), root, o, placed));
    }
    // Each call starts with an empty list and an empty message, and `*error` is overwritten even
    // when there is nothing to report. One `error` variable can therefore serve several scans
    // without keeping an old text.
    std::vector<IsoFile> scan(std::string* error = nullptr) {
        std::vector<IsoFile> files;
        std::string e;
        scanIso(image(), files, e);
        if (error) *error = e;
        return files;
    }
    // Runs the worker as pickIso would start it and hands its messages to the window.
    void install() {
        // Calling extractIso directly skips pickIso, so the busy flag is set by hand; handling the
        // done message is what clears it again. The worker runs on the test's own thread, and its
        // messages wait in the queue until `pump`.
        g_busy = true;
        extractIso(image());
        ui.pump();
    }
    // default.xbe comes first and `more` follows in the given order, which is also the order the
    // tests expect from the scan. The root's own name is empty and appears in no path.
    static XdvdfsNode disc(std::vector<XdvdfsNode> more = {}) {
        std::vector<XdvdfsNode> kids{XdvdfsNode::file("default.xbe", kXbe)};
        for (auto& k : more) kids.push_back(std::move(k));
        return XdvdfsNode::dir("", std::move(kids));
    }
    std::u16string status() { return ui.text(g_status); }
    // Requires exactly one done message since the test began, as `posted` is never cleared. A
    // worker that reported twice, or a second `install` in the same test, would make this false.
    bool succeeded() {
        auto d = ui.done_posted();
        return d.size() == 1 && d[0].first == 1 && d[0].second == kDoneInstall;
    }
    // Not the opposite of `succeeded`: with no done message, or with two, both are false. Tests of
    // refusals therefore check this one instead of negating the other.
    bool failed() {
        auto d = ui.done_posted();
        return d.size() == 1 && d[0].first == 0 && d[0].second == kDoneInstall;
    }
    // Every file or folder under the program folder, relative to it.
    std::set<std::string> tree() {
        std::set<std::string> s;
        // The default-constructed iterator marks the end. Folder links are listed but not entered,
        // which is the standard behaviour without an extra option.
        for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it)
            s.insert(ultra_build::path_utf8(fs::relative(it->path(), dir.path())));
        return s;
    }
};

TEST_F(Installer, DescriptorFoundAtEachCandidateStart) {
    for (uint64_t start : {uint64_t(0), uint64_t(0x18300000), uint64_t(0x0FD90000), uint64_t(0x02080000)}) {
        XdvdfsOptions o;
        o.partition_start = start;
        write(disc({XdvdfsNode::file("data.bin", "payload")}), o);
        std::string error;
        const auto files = scan(&error);
        EXPECT_EQ(error, "") << start;
        ASSERT_EQ(paths(files), (std::vector<std::string>{"default.xbe", "data.bin"})) << start;
        // Listed offsets count from the start of the image, not of the partition. For a start of
        // 0x02080000 the data must lie at 0x02090000 or later, so an offset that left out the
        // start would fall short.
        EXPECT_GE(files[1].offset, start + 0x10000);
    }
    // The far start: data read from 64-bit offsets.
    install();
    EXPECT_TRUE(succeeded());
    EXPECT_EQ(read_file(game() / "data.bin"), "payload");
}

TEST_F(Installer, ScanErrors) {
    std::string error;
    EXPECT_TRUE(scan(&error).empty());
    EXPECT_EQ(error, "Cannot open the ISO.");
    // Makes a folder called disc.iso, so that the path exists but cannot be read as an image. It
    // has to be removed again before a file can take its place.
    fs::create_directories(image());
    EXPECT_TRUE(scan(&error).empty());
    EXPECT_EQ(error, "The disc image is not a regular file.");
    fs::remove(image());
    // Nine bytes end long before 0x10000, where the descriptor would be. The answer is the same as
    // for a wrong magic, not the truncation message further down.
    write_file(image(), "too short");
    scan(&error);
    EXPECT_EQ(error, "This is not an original Xbox disc image.");
    XdvdfsOptions bad;
    bad.bad_magic = true;
    write(disc(), bad);
    scan(&error);
    EXPECT_EQ(error, "This is not an original Xbox disc image.");
    // A valid descriptor with an empty root is an error of its own, so a caller never gets an
    // empty list without a reason.
    write(XdvdfsNode::dir("", {}));
    scan(&error);
    EXPECT_EQ(error, "The disc image has no files.");
    // A root directory too small for its first entry.
    XdvdfsOptions tiny;
    // An entry takes 14 bytes before its name, so default.xbe needs 14 + 11 = 25 bytes. A table
    // said to be 20 bytes long ends inside it.
    tiny.root_size_field = 20;
    write(disc(), tiny);
    EXPECT_TRUE(scan(&error).empty());
    EXPECT_EQ(error,
              "The folder (the root folder) cannot be read (an entry runs past the end of its table): the disc image "
              "looks damaged or truncated.");
    // Cut inside the volume descriptor's root fields.
    XdvdfsOptions cut;
    // The descriptor begins at 0x10000 with a 20-byte magic. Keeping 22 bytes leaves the magic
    // whole and cuts the root sector field in half, so the image is recognised first and only then
    // found to be truncated.
    cut.cut_at = 0x10000 + 22;
    write(disc(), cut);
    EXPECT_TRUE(scan(&error).empty());
    EXPECT_EQ(error, "The disc image looks truncated: it ends inside its volume descriptor.");
}

TEST_F(Installer, ErrorsReachTheStatusLine) {
    install();
    EXPECT_EQ(status(), u"Error: Cannot open the ISO.");
    EXPECT_TRUE(failed());
    EXPECT_FALSE(g_busy.load());
    // No game files exist here, so the window has to become usable again without offering to play.
    EXPECT_FALSE(ui.enabled(g_play));
}

TEST_F(Installer, NestedFoldersInTreeOrder) {
    auto root = [] {
        return disc({XdvdfsNode::dir("Data", {XdvdfsNode::file("a.bin", "A"),
                                             XdvdfsNode::dir("Levels", {XdvdfsNode::file("l1.lvl", "L1"),
                                                                        XdvdfsNode::file("l2.lvl", "L2")}),
                                             XdvdfsNode::file("z.bin", "Z")}),
                     XdvdfsNode::dir("Empty", {}), XdvdfsNode::file("readme.txt", "hello")});
    };
    // A folder comes before its contents, and all of these come before its next sibling:
    // Data/z.bin follows both level files, and Empty follows everything in Data.
    const std::vector<std::string> want{"default.xbe", "Data",   "Data/a.bin", "Data/Levels", "Data/Levels/l1.lvl",
                                        "Data/Levels/l2.lvl", "Data/z.bin", "Empty", "readme.txt"};
    // Only the links between the entries differ between the two layouts. The listing must be the
    // same, or the order of extraction would depend on how a disc was mastered.
    for (bool balanced : {false, true}) {
        XdvdfsOptions o;
        o.balanced = balanced;
        write(root(), o);
        EXPECT_EQ(paths(scan()), want) << balanced;
    }
    install();
    EXPECT_TRUE(succeeded());
    EXPECT_EQ(read_file(game() / "Data/Levels/l2.lvl"), "L2");
    // No file lies in this folder whose extraction would create it, so it can only come from its
    // own entry in the listing.
    EXPECT_TRUE(fs::is_directory(game() / "Empty"));
    EXPECT_EQ(read_file(game() / "default.xbe"), kXbe);
}

TEST_F(Installer, CyclicLinksEnd) {
    XdvdfsNode d = XdvdfsNode::dir("d", {XdvdfsNode::file("1", "1"), XdvdfsNode::file("2", "2"),
                                         XdvdfsNode::file("3", "3")});
    // Must be set before `disc({d})`, which copies the node. The links then lead back both in the
    // subfolder's table and in the root's, and each entry may still be listed only once.
    d.cycle_back = true;
    XdvdfsNode root = disc({d});
    root.cycle_back = true;
    write(root);
    EXPECT_EQ(paths(scan()), (std::vector<std::string>{"default.xbe", "d", "d/1", "d/2", "d/3"}));
}

TEST_F(Installer, LinksIntoPaddingStopThatBranch) {
    XdvdfsNode a = XdvdfsNode::file("a", "a");
    // Links count in units of 4 bytes, so 0x100 means 0x100 * 4 = 1024. The value replaces the
    // link that led from a to b, which leaves b unreachable and a as the whole listing.
    a.right_field = 0x100;  // offset 1024: the directory's 0xFF fill
    write(XdvdfsNode::dir("", {a, XdvdfsNode::file("b", "b")}));
    EXPECT_EQ(paths(scan()), std::vector<std::string>{"a"});
}

TEST_F(Installer, LongChainsDoNotExhaustTheStack) {
    std::vector<XdvdfsNode> many;
    // In the default layout the entries form one long chain, so a walk that called itself for
    // every link would go thousands of levels deep. Empty contents keep the image small.
    for (int i = 0; i < 6000; i++) many.push_back(XdvdfsNode::file("f" + std::to_string(i), ""));
    write(XdvdfsNode::dir("", many));
    EXPECT_EQ(scan().size(), 6000u);
}

TEST_F(Installer, ThirtyTwoNestedFoldersAreRead) {
    XdvdfsNode node = XdvdfsNode::file("deepest", "d");
    // Builds from the inside out: the first pass wraps the file in d31 and the last wraps
    // everything in d0, so the number in a name is the folder's depth below the root.
    for (int i = 31; i >= 0; i--) node = XdvdfsNode::dir("d" + std::to_string(i), {node});
    write(disc({node}));
    const auto files = scan();
    // d0 .. d31 and the file in d31, whose table is read at depth 32.
    ASSERT_EQ(files.size(), 1u + 32u + 1u);
    // "deepest" has 7 characters. The ASSERT above also makes sure that the list is not empty
    // before its last element is used.
    EXPECT_EQ(files.back().path.substr(files.back().path.size() - 7), "deepest");
}

TEST_F(Installer, HostileNamesNeverListedNorEscape) {
    // Covers separators and parent steps, trailing dots and spaces that Windows drops, control
    // characters, characters Windows forbids, and device names in any case and with any extension.
    // The name with a zero byte needs its length of 5 given, or the string would end after "nul".
    const std::string hostile[] = {
        "",     ".",    "..",      "a\\b",   "c:x",     "a/b",   "..\\..\\evil", "../evil", "...",
        ".. ",  "x.",   "y ",      "tab\tx", std::string("nul\0x", 5), "\x01", "CON", "con", "nul.txt",
        "Aux",  "PRN",  "COM1",    "lpt9.dat", "CON .txt", "a<b", "a>b", "a\"b", "a|b", "a?b", "a*b",
    };
    // Near misses that must pass: only a single digit after COM or LPT makes a device name, and
    // "console" merely begins like one. The last literal is split because the e would otherwise be
    // read as a further hex digit of \x9F.
    const std::string fine[] = {"COM10", "console", "a.b", ".hidden", "LPT", "Gr\xC3\xBC\xC3\x9F" "e.txt"};
    std::vector<XdvdfsNode> kids{XdvdfsNode::file("default.xbe", kXbe)};
    // Each bad name appears both as a folder and as a file. Skipping such a folder must also skip
    // the file inside it, so "inner" may not turn up anywhere.
    for (const std::string& n : hostile) {
        kids.push_back(XdvdfsNode::dir(n, {XdvdfsNode::file("inner", "i")}));
        kids.push_back(XdvdfsNode::file(n, "h"));
    }
    for (const std::string& n : fine) kids.push_back(XdvdfsNode::file(n, "ok"));
    XdvdfsOptions o;
    o.balanced = true;  // hostile entries with good ones in their subtrees
    write(XdvdfsNode::dir("", kids), o);
    std::vector<std::string> want{"default.xbe"};
    for (const std::string& n : fine) want.push_back(n);
    EXPECT_EQ(paths(scan()), want);
    for (const std::string& n : hostile) EXPECT_FALSE(safeDiscName(n)) << n;
    for (const std::string& n : fine) EXPECT_TRUE(safeDiscName(n)) << n;

    // Taken after the image is written, so disc.iso counts as already there.
    const auto before = tree();
    install();
    EXPECT_TRUE(succeeded());
    for (const std::string& p : tree()) {
        // Whatever is new must have a path beginning with game_files, except for the settings file
        // and the log, which the launcher writes beside it. `rfind` with position 0 tests only the
        // beginning of the path.
        if (!before.count(p) && p != "marrowgate_vavodo.ini" && p != kLauncherLogName) {
            EXPECT_EQ(p.rfind("game_files", 0), 0u) << p;
        }
    }
    EXPECT_EQ(read_file(game() / ultra_build::utf8_path("Gr\xC3\xBC\xC3\x9F" "e.txt")), "ok");
}

// Links in game_files or in the staging folder that lead outside are never
// written through: the copy goes into a fresh folder, and the links are
// removed, not followed.
TEST_F(Installer, NothingWrittenThroughALinkOutOfGameFiles) {
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    write_file(outside / "mine.txt", "mine");
    fs::create_directories(game());
    std::error_code ec;
    // Creating links can need a special right on Windows, so a failure here skips the test. Once
    // the first link has worked, the second is required to work too.
    fs::create_directory_symlink(outside, game() / "Data", ec);
    if (ec) GTEST_SKIP() << "no folder links here: " << ec.message();
    fs::create_directory_symlink(outside, dir.path() / kStagingFolder, ec);
    ASSERT_FALSE(ec);
    // The folder on the disc has the same name as the link in game_files. Writing through that
    // link would put x.bin into `outside`, and writing through the staging link would put
    // default.xbe there.
    write(disc({XdvdfsNode::dir("Data", {XdvdfsNode::file("x.bin", "x")})}));
    install();
    EXPECT_TRUE(succeeded());
    EXPECT_EQ(read_file(game() / "Data/x.bin"), "x");
    EXPECT_FALSE(fs::is_symlink(game() / "Data"));
    EXPECT_EQ(read_file(outside / "mine.txt"), "mine");
    EXPECT_FALSE(fs::exists(outside / "x.bin"));
    EXPECT_FALSE(fs::exists(outside / "default.xbe"));
}

TEST_F(Installer, DefaultXbeOnlyAtTheRoot) {
    // The nested file has the right name and the right digest, so only its place can be the reason
    // for the refusal. The refusal must also come before game_files is created.
    write(XdvdfsNode::dir("", {XdvdfsNode::dir("sub", {XdvdfsNode::file("default.xbe", kXbe)})}));
    install();
    EXPECT_EQ(status(), u"Error: the disc has no default.xbe.");
    EXPECT_TRUE(failed());
    EXPECT_FALSE(fs::exists(game()));
}

TEST_F(Installer, UpperCaseDefaultXbeAccepted) {
    write(XdvdfsNode::dir("", {XdvdfsNode::file("DEFAULT.XBE", kXbe)}));
    install();
    EXPECT_TRUE(succeeded());
    // The name is matched without regard to case but written as the disc spells it; where file
    // names are case-sensitive, this read would otherwise find nothing.
    EXPECT_EQ(read_file(game() / "DEFAULT.XBE"), kXbe);
}

TEST_F(Installer, DigestGate) {
    std::string changed = kXbe;
    // Flipping one bit keeps the name and the size, so nothing but the digest can reveal the
    // change.
    changed[10] ^= 1;
    write(XdvdfsNode::dir("", {XdvdfsNode::file("default.xbe", changed), XdvdfsNode::file("a", "a")}));
    auto before = tree();
    before.insert(kLauncherLogName);
    install();
    EXPECT_EQ(status(), kRefused);
    EXPECT_TRUE(failed());
    EXPECT_EQ(tree(), before);  // nothing on disk changed but the launcher's log
}

TEST_F(Installer, AbsurdXbeSizeRefusedBeforeReading) {
    XdvdfsNode xbe = XdvdfsNode::file("default.xbe", kXbe);
    // Claims almost 4 GiB for a file of a few dozen bytes. The size must be checked against the
    // end of the image before anything is read or hashed, which the message about truncation
    // shows.
    xbe.size_field = 0xFFFFFFFF;
    write(XdvdfsNode::dir("", {xbe}));
    install();
    EXPECT_EQ(status(), u"Error: The file default.xbe lies past the end of the disc image: the image looks truncated.");
    EXPECT_FALSE(fs::exists(game()));
}

TEST_F(Installer, HasherFailureIsItsOwnError) {
    write(disc());
    // The hook is global, so it is removed straight after the run and before any check, or hashing
    // would go on failing in later tests. The bytes are correct here, so the message must not
    // blame the disc.
    plat_sha256_set_hook([] { return false; });
    install();
    plat_sha256_set_hook(nullptr);
    EXPECT_EQ(status(), u"Error: the digest of default.xbe could not be computed (the system's hashing failed).");
    EXPECT_TRUE(failed());
    EXPECT_FALSE(fs::exists(game()));
}

TEST_F(Installer, ProgressStatusesAndGameDirCleared) {
    set(u"Paths", u"game_dir", u"C:\\old");
    // 5 MiB is enough for more than one chunk, so progress can be seen to move within a single
    // file.
    write(disc({XdvdfsNode::file("empty.bin", ""), XdvdfsNode::file("big.bin", std::string(5 << 20, 'x'))}));
    write_file(game() / "left alone.txt", "mine");
    install();
    EXPECT_TRUE(succeeded());
    const auto progress = ui.progress_posted();
    // default.xbe, then two chunks of big.bin; the empty file posts none.
    ASSERT_EQ(progress.size(), 3u);
    EXPECT_EQ(progress.back(), 1000u);
    EXPECT_LT(progress[0], progress[1]);
    std::vector<std::u16string> extracting;
    // The status line also shows other texts during an installation, so only those with this
    // beginning are compared. The empty file has to appear among them although it posts no
    // progress.
    for (const auto& s : ui.statuses)
        if (s.rfind(u"Extracting ", 0) == 0) extracting.push_back(s);
    EXPECT_EQ(extracting, (std::vector<std::u16string>{u"Extracting default.xbe", u"Extracting empty.bin",
                                                        u"Extracting big.bin"}));
    EXPECT_EQ(fs::file_size(game() / "empty.bin"), 0u);
    // A missing key would give the default "?", so the empty result means that the key is still
    // there with its value cleared.
    EXPECT_EQ(iniGet(u"Paths", u"game_dir", u"?"), u"");
    // game_files holds the disc and nothing else.
    EXPECT_FALSE(fs::exists(game() / "left alone.txt"));
    EXPECT_EQ(ui.window(g_progress)->pos, 1000);
    EXPECT_EQ(status(), u"Game files ready:  " + game().u16string());
    EXPECT_TRUE(ui.enabled(g_play));
    EXPECT_FALSE(g_busy.load());
}

TEST_F(Installer, PickIsoStartsTheWorker) {
    write(disc());
    // No file is chosen yet, so the dialog counts as cancelled. The next call has a file but finds
    // the launcher busy; only the third meets both conditions and may start a thread.
    pickIso();
    EXPECT_EQ(ui.threads_started, 0);
    ui.file_choice = image().u16string();
    g_busy = true;
    pickIso();
    EXPECT_EQ(ui.threads_started, 0);
    g_busy = false;
    pickIso();
    EXPECT_EQ(ui.threads_started, 1);
    EXPECT_TRUE(g_busy.load());
    EXPECT_FALSE(ui.enabled(g_play));
    // The fake runs the worker to its end inside pickIso, but the worker's messages are still
    // queued. The window therefore shows the state from before the work, and stays busy, until
    // `pump` delivers them.
    EXPECT_EQ(ui.statuses.back(), u"Checking disc...");
    ui.pump();
    EXPECT_TRUE(succeeded());
    EXPECT_FALSE(g_busy.load());
}

TEST_F(Installer, PickIsoThreadFailureLeavesNotBusy) {
    ui.file_choice = image().u16string();
    ui.threads_fail = true;
    pickIso();
    // Without a worker no done message will ever arrive to clear the flag, so pickIso must do it
    // itself or the launcher would stay locked.
    EXPECT_FALSE(g_busy.load());
    EXPECT_EQ(status(), u"The installation could not be started.");
}

// Adds nothing of its own; it groups the tests of folders under another name while keeping the
// digest set up by Installer.
class FolderCheck : public Installer {};

TEST_F(FolderCheck, XbeOkCases) {
    const fs::path f = dir.path() / "extracted";
    // Starts with a marker to show that success leaves the caller's message alone.
    std::string msg = "untouched";
    write_file(f / "DEFAULT.XBE", kXbe);
    EXPECT_TRUE(xbeOk(f, msg));
    EXPECT_EQ(msg, "untouched");

    // A match deeper down does not count: the file must lie directly in the chosen folder.
    const fs::path sub = dir.path() / "only sub";
    write_file(sub / "inner/default.xbe", kXbe);
    EXPECT_FALSE(xbeOk(sub, msg));
    EXPECT_EQ(msg, "default.xbe was not found in that folder.");
    EXPECT_FALSE(xbeOk(dir.path() / "missing", msg));
    EXPECT_EQ(msg, "default.xbe was not found in that folder.");

    std::string changed = kXbe;
    changed.back() ^= 0x40;
    const fs::path off = dir.path() / "off";
    write_file(off / "default.xbe", changed);
    EXPECT_FALSE(xbeOk(off, msg));
    EXPECT_EQ(msg, "That default.xbe is not the USA retail release this port was built from.");

    // A folder named default.xbe counts as found but cannot match the digest, so it gets the
    // message about the wrong release and not the one about a missing file.
    const fs::path folderNamed = dir.path() / "folder named";
    fs::create_directories(folderNamed / "default.xbe");
    EXPECT_FALSE(xbeOk(folderNamed, msg));
    EXPECT_EQ(msg, "That default.xbe is not the USA retail release this port was built from.");

    // `f` was accepted at the start of this test, so the refusal can only come from the failing
    // hash.
    plat_sha256_set_hook([] { return false; });
    EXPECT_FALSE(xbeOk(f, msg));
    plat_sha256_set_hook(nullptr);
    EXPECT_EQ(msg, "The digest of default.xbe could not be computed (the system's hashing failed).");
}

TEST_F(FolderCheck, PickFolder) {
    const fs::path good = dir.path() / "good";
    write_file(good / "default.xbe", kXbe);
    const fs::path bad = dir.path() / "bad";
    write_file(bad / "default.xbe", "other");

    pickFolder();  // cancelled
    EXPECT_EQ(ini(), "");
    ui.folder_choice = bad.u16string();
    pickFolder();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, lui_box::Warning);
    EXPECT_EQ(ui.boxes[0].caption, u"The Marrowgate Vavodoiled");
    EXPECT_EQ(ui.boxes[0].text, u"That default.xbe is not the USA retail release this port was built from.");
    EXPECT_EQ(iniGet(u"Paths", u"game_dir", u"unset"), u"unset");

    // Refused while a worker runs: an installation would clear the choice later.
    ui.folder_choice = good.u16string();
    g_busy = true;
    pickFolder();
    EXPECT_EQ(iniGet(u"Paths", u"game_dir", u"unset"), u"unset");
    g_busy = false;

    // Goes through the window's command handling instead of calling pickFolder, so it also proves
    // that the button is connected.
    ui.click(g_hwnd, kIdDir);
    EXPECT_EQ(iniGet(u"Paths", u"game_dir", u""), good.u16string());
    EXPECT_EQ(status(), u"Game files ready:  " + good.u16string());
    EXPECT_TRUE(ui.enabled(g_play));
}

}  // namespace
