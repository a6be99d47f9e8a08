// Disc images and folders that must never end in an install called ready:
// each row is installed into a program folder of its own, then the status
// line, the completion marker, what lies on disk and the Play button are
// checked.
#include <functional>
#include <set>

#include "launcher_fixture.h"
#include "support/xdvdfs_writer.h"

using vavodo_test::XdvdfsNode;
using vavodo_test::XdvdfsOptions;

namespace VAVODO_TEST_FILE {
using namespace launcher_test;

// Builds small disc images, many of them damaged on purpose, and installs them through the
// launcher's own worker. Each row prepares an image, extractIso unpacks it and posts messages, and
// the window handles them. The status line, the marker, the files and the Play button must then
// agree. Files are gathered in a staging folder and the old installation is set aside during the
// swap, so a failure must leave either the old installation or none. Later tests cover the log,
// shortened names, an interrupted swap and unusable folders.
const std::string kXbe = "XBEH the executable image the tests accept";
// Begins with the bracket that closes the reason, so a row's text up to it must contain the
// opening one.
const std::string kDamaged = "): the disc image looks damaged or truncated.";

// Puts an acceptable default.xbe first, so a row that fails does so because of the entries it
// added and not for want of the program.
XdvdfsNode disc(std::vector<XdvdfsNode> more = {}) {
    std::vector<XdvdfsNode> kids{XdvdfsNode::file("default.xbe", kXbe)};
    for (auto& k : more) kids.push_back(std::move(k));
    return XdvdfsNode::dir("", std::move(kids));
}

// Builds from the inside out, so d0 ends up outermost: nested(2) gives d0/d1/deepest.
XdvdfsNode nested(int levels) {
    XdvdfsNode node = XdvdfsNode::file("deepest", "d");
    for (int i = levels - 1; i >= 0; i--) node = XdvdfsNode::dir("d" + std::to_string(i), {node});
    return node;
}

// Gives the path of the first folders that nested makes, without the file: nestedPath(2) is
// "d0/d1".
std::string nestedPath(int levels) {
    std::string p;
    for (int i = 0; i < levels; i++) p += (i ? "/d" : "d") + std::to_string(i);
    return p;
}

class InstallFaults : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        // The digest in force is set to that of kXbe, so the discs made here pass the release
        // check without a real game image.
        g_expectedDigest = sha256Hex(std::vector<uint8_t>(kXbe.begin(), kXbe.end()));
        g_installFreeBytes = -1;
        start();
    }
    void TearDown() override {
        // The free-space figure is a global, so one left behind by a test would make later
        // installations look short of space.
        g_installFreeBytes = -1;
        LauncherTest::TearDown();
    }

public:  // the rows' steps use these
    // Derived from the program folder at each call, so after setExeDir both the image and the game
    // folder belong to the new place.
    fs::path image() const { return exeDir() / "disc.iso"; }
    fs::path game() const { return exeDir() / "game_files"; }
    void write(const XdvdfsNode& root, const XdvdfsOptions& o = {}) {
        // A failed ASSERT leaves just this function, not the test that called it. Callers that
        // must stop have to ask HasFatalFailure.
        ASSERT_TRUE(vavodo_test::write_xdvdfs(image(), root, o));
    }
    // The worker as pickIso starts it, then the window's handling of its messages.
    void install() {
        // Messages left from an earlier installation would otherwise be handled again by the pump
        // and could overwrite the new status.
        ui.posted.clear();
        g_busy = true;
        // Runs on the test's own thread, so the messages are all posted by the time the pump
        // handles them.
        extractIso(image());
        ui.pump();
    }
    // A working installation holding old.bin.
    void installGood() {
        write(disc({XdvdfsNode::file("old.bin", "old")}));
        install();
        ASSERT_TRUE(fs::exists(game() / kInstallMarker));
    }
    std::u16string status() { return ui.text(g_status); }
};

// One fault and the state it must leave. marker and play can both be true beside an error status,
// namely when an older installation survives a failed new one.
struct Row {
    const char* name;
    std::function<void(InstallFaults&)> prepare;  // writes the image (and may install first)
    std::string status;                           // the status line, whole (a trailing '*': its start)
    bool marker;                                  // game_files carries the installer's marker
    std::vector<std::string> present;             // in game_files afterwards
    std::vector<std::string> absent;
    bool play;
};

TEST_F(InstallFaults, EveryFaultEndsWithItsMessageAndNeverReadyWhenIncomplete) {
    auto past = [](XdvdfsNode n) {
        // Changes just the place recorded in the directory entry. With sectors of 2048 bytes,
        // 0x100000 points 2 GiB into an image of a few sectors.
        n.sector_field = 0x100000;  // beyond the image
        return n;
    };
    const Row rows[] = {
        {"folder table past the end",
         [&](InstallFaults& t) { t.write(disc({past(XdvdfsNode::dir("Data", {XdvdfsNode::file("x", "x")}))})); },
         "Error: The folder Data cannot be read (its table lies past the end of the image" + kDamaged, false, {},
         {"default.xbe"}, false},
        {"image cut inside a folder table",
         [&](InstallFaults& t) {
             XdvdfsOptions o;
             o.cut_at = 0x10800 + 2048 + 100;  // root table, default.xbe, then into Data's table
             t.write(disc({XdvdfsNode::dir("Data", {XdvdfsNode::file("x", "x")})}), o);
         },
         "Error: The folder Data cannot be read (its table lies past the end of the image" + kDamaged, false, {},
         {"default.xbe"}, false},
        {"root table cut off",
         [&](InstallFaults& t) {
             XdvdfsOptions o;
             // The root table starts at 0x10800, which is sector 33 of 2048 bytes, so the image
             // ends ten bytes into it.
             o.cut_at = 0x10800 + 10;
             t.write(disc(), o);
         },
         "Error: The folder (the root folder) cannot be read (its table lies past the end of the image" + kDamaged,
         false, {}, {"default.xbe"}, false},
        {"folder table over 64 MiB",
         [&](InstallFaults& t) {
             XdvdfsNode huge = XdvdfsNode::dir("huge", {XdvdfsNode::file("x", "x")});
             // One byte more than 64 MiB (0x4000000). The image itself is far smaller, yet the
             // message speaks of the size, so this limit is tested before the end of the image.
             huge.size_field = 0x4000001;
             t.write(disc({huge}));
         },
         "Error: The folder huge cannot be read (its table is larger than 64 MiB" + kDamaged, false, {}, {}, false},
        {"link past the end of a table",
         [&](InstallFaults& t) {
             XdvdfsNode a = XdvdfsNode::file("a", "a");
             // 0xFFF0 is 65,520, far beyond a table holding two short entries. Following the link
             // would read outside the table.
             a.right_field = 0xFFF0;
             t.write(disc({XdvdfsNode::dir("Data", {a, XdvdfsNode::file("b", "b")})}));
         },
         "Error: The folder Data cannot be read (a link in its table leads past its end" + kDamaged, false, {}, {},
         false},
        {"folders deeper than the limit",
         [&](InstallFaults& t) { t.write(disc({nested(34)})); },
         "Error: The folder " + shownName(nestedPath(33)) + " cannot be read (it lies deeper than 32 folders" + kDamaged, false,
         {}, {}, false},
        {"two folders share one table",
         [&](InstallFaults& t) {
             XdvdfsNode loop = XdvdfsNode::dir("loop", {});
             // Sector 33 is byte 0x10800, where the root table lies. Followed blindly, the folder
             // would contain itself without end.
             loop.sector_field = 33;  // the root's own table
             loop.size_field = 2048;
             t.write(disc({loop}));
         },
         "Error: The folder loop cannot be read (its table is shared with another folder" + kDamaged, false, {}, {},
         false},
        {"the disc's own marker is never taken",
         [&](InstallFaults& t) { t.write(disc({XdvdfsNode::file(".INSTALL_COMPLETE", "from the disc")})); },
         "Game files ready:  *", true, {"default.xbe"}, {}, true},
        {"the disc's marker and a file past the end",
         [&](InstallFaults& t) {
             // The disc's own marker must not make this failed installation look complete.
             // default.xbe is absent too, although it could be read, because nothing reaches the
             // game folder unless everything succeeds.
             t.write(disc({XdvdfsNode::file(kInstallMarker, "from the disc"), past(XdvdfsNode::file("far.bin", "f"))}));
         },
         "Error: The file far.bin lies past the end of the disc image: the image looks truncated.", false, {},
         {"default.xbe"}, false},
        {"names that collide when case is ignored",
         [&](InstallFaults& t) {
             // On a file system that ignores case the second file would overwrite the first, so
             // the disc is refused rather than installed with one of them missing.
             t.write(XdvdfsNode::dir("", {XdvdfsNode::file("default.xbe", kXbe), XdvdfsNode::file("DEFAULT.XBE", "x")}));
         },
         "Error: The disc holds two entries with the same name when case is ignored: default.xbe and DEFAULT.XBE.",
         false, {}, {"default.xbe"}, false},
        {"the same name twice in a folder",
         [&](InstallFaults& t) {
             t.write(disc({XdvdfsNode::dir("D", {XdvdfsNode::file("a.bin", "1"), XdvdfsNode::file("a.bin", "2")})}));
         },
         "Error: The disc holds two entries with the same name when case is ignored: D/a.bin and D/a.bin.", false, {},
         {}, false},
        {"files that share data",
         [&](InstallFaults& t) {
             XdvdfsNode b = XdvdfsNode::file("b.bin", std::string(4096, 'b'));
             // b.bin's entry points at the sectors already used by a.bin, and two files of a sound
             // disc do not overlap.
             b.shares_previous_data = true;
             t.write(disc({XdvdfsNode::file("a.bin", std::string(4096, 'a')), b}));
         },
         "Error: The files a.bin and b.bin share data on the disc: the disc image looks damaged.", false, {},
         {"a.bin"}, false},
        {"unsafe and non-UTF-8 names are counted and shown",
         [&](InstallFaults& t) {
             // Unlike the faults above, names that cannot be used do not stop the installation.
             // They are skipped, and the marker is still written.
             t.write(disc({XdvdfsNode::file("bad\xFF.bin", "1"), XdvdfsNode::file("a:b", "2"),
                           XdvdfsNode::file("tab\tname", "3"), XdvdfsNode::file("CON", "4"),
                           XdvdfsNode::file("fine.bin", "5")}));
         },
         "Game files ready:  *", true, {"fine.bin"}, {}, true},
        {"disk too small for the game files",
         [&](InstallFaults& t) {
             // 1 << 20 bytes are shown as 1.0 MB. The game needs 3 MiB and a few bytes for
             // default.xbe, shown as 3.1, so sizes are rounded up to the next tenth.
             g_installFreeBytes = 1 << 20;
             t.write(disc({XdvdfsNode::file("big.bin", std::string(3 << 20, 'x'))}));
         },
         "Error: the disk is full: the game files need 3.1 MB, and only 1.0 MB are free on the disk of *", false, {},
         {"default.xbe"}, false},
        {"disk full while writing",
         [&](InstallFaults& t) {
             // Returning false makes the write of c.bin fail as a full disk would. b.bin is
             // already written by then, so just a few bytes remain, rounded up to 0.1 MB, and
             // b.bin must be gone afterwards as well.
             g_installWriteCheck = [](const std::string& p) { return p != "c.bin"; };
             t.write(disc({XdvdfsNode::file("b.bin", std::string(1 << 20, 'b')), XdvdfsNode::file("c.bin", "c")}));
         },
         "Error: the disk is full: writing c.bin failed; the game files need 1.1 MB in all, 0.1 MB of it still to "
         "write.",
         false, {}, {"b.bin"}, false},
        {"a failed re-install keeps the working install",
         [&](InstallFaults& t) {
             // The new files go to the staging folder, so the failure leaves the first
             // installation as it was. The error is shown, but Play stays enabled.
             t.installGood();
             g_installWriteCheck = [](const std::string& p) { return p != "c.bin"; };
             t.write(disc({XdvdfsNode::file("b.bin", "b"), XdvdfsNode::file("c.bin", "c")}));
         },
         "Error: the disk is full: writing c.bin failed; the game files need 0.1 MB in all, 0.1 MB of it still to "
         "write.",
         true, {"default.xbe", "old.bin"}, {"b.bin", "c.bin"}, true},
        {"a re-install leaves no file of the old one",
         [&](InstallFaults& t) {
             // The game folder is replaced as a whole and not merged, or old.bin would remain
             // among the new disc's files.
             t.installGood();
             t.write(disc({XdvdfsNode::file("new.bin", "n")}));
         },
         "Game files ready:  *", true, {"default.xbe", "new.bin"}, {"old.bin"}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vavodo_test::TempDir folder("install_row");
        // With a program folder of its own, no row can find an installation or an image left by
        // the one before.
        setExeDir(folder.path());
        // A row may have set either of these globals, so both return to neutral before the next
        // row prepares its own.
        g_installWriteCheck = nullptr;
        g_installFreeBytes = -1;
        row.prepare(*this);
        // If the image could not be written, the checks below would judge an installation that had
        // nothing to read.
        if (HasFatalFailure()) return;
        install();
        // Checked once from the worker's messages and again below after refreshStatus, which looks
        // at the folder anew. Both must give the same answer.
        EXPECT_EQ(ui.enabled(g_play), row.play) << "right after the installation";
        const std::u16string want = W(row.status);
        // The star stands for text that varies, such as the folder's path, and just the part
        // before it is compared.
        if (!want.empty() && want.back() == u'*')
            EXPECT_EQ(status().substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << U8(status());
        else
            EXPECT_EQ(status(), want);
        EXPECT_EQ(fs::exists(game() / kInstallMarker), row.marker);
        if (row.marker) { EXPECT_EQ(read_file(game() / kInstallMarker), "complete\n"); }
        for (const std::string& p : row.present) EXPECT_TRUE(fs::exists(game() / p)) << p;
        for (const std::string& p : row.absent) EXPECT_FALSE(fs::exists(game() / ultra_build::utf8_path(p))) << p;
        // Neither working folder may remain, whether the installation succeeded or failed.
        EXPECT_FALSE(fs::exists(exeDir() / kStagingFolder));
        EXPECT_FALSE(fs::exists(exeDir() / kPreviousFolder));
        refreshStatus();
        EXPECT_EQ(ui.enabled(g_play), row.play);
        EXPECT_FALSE(g_busy.load());
    }
}

// What was left out is said in the status line and in the launcher's log.
TEST_F(InstallFaults, SkippedEntriesAreCountedAndTheFirstFewNamed) {
    write(disc({XdvdfsNode::file("bad\xFF.bin", "1"), XdvdfsNode::file("a:b", "2"), XdvdfsNode::file("tab\tname", "3"),
                XdvdfsNode::file("CON", "4"), XdvdfsNode::file(kInstallMarker, "5")}));
    install();
    // Three names are given and the other two counted. The bytes that cannot be shown, 0xFF and
    // the tab, appear as \xFF and \x09.
    const std::string said =
        "Skipped 5 disc entries that cannot be installed: bad\\xFF.bin, a:b, tab\\x09name and 2 more.";
    EXPECT_EQ(status(), u"Game files ready:  " + game().u16string() + u"\n" + W(said));
    EXPECT_NE(read_file(exeDir() / kLauncherLogName).find(said), std::string::npos);

    // A single skipped entry takes the singular wording, and the marker's name comes with the
    // reason it was left out.
    write(disc({XdvdfsNode::file(kInstallMarker, "5")}));
    install();
    EXPECT_EQ(status(), u"Game files ready:  " + game().u16string() +
                            u"\nSkipped 1 disc entry that cannot be installed: .install_complete (the installer's own "
                            u"marker).");
}

// Failures reach the launcher's log too, one line each.
TEST_F(InstallFaults, FailuresAreLogged) {
    write(XdvdfsNode::dir("", {XdvdfsNode::file("other.bin", "x")}));
    install();
    const std::string log = read_file(exeDir() / kLauncherLogName);
    EXPECT_NE(log.find("Installing from "), std::string::npos) << log;
    // The line break is part of the text searched for, which proves that the message ends its line
    // in the log.
    EXPECT_NE(log.find("Error: the disc has no default.xbe.\n"), std::string::npos) << log;
}

TEST_F(InstallFaults, LongNamesAreCutInMessages) {
    const std::string longName(200, 'n');
    // A name longer than 80 bytes is cut there and followed by an ellipsis and its full length, so
    // 200 letters become 80 and "(200 bytes)".
    EXPECT_EQ(shownName(longName), std::string(80, 'n') + "\xE2\x80\xA6 (200 bytes)");
    EXPECT_EQ(shownName("a\x01z"), "a\\x01z");
    // The literal is split before the "e" because a hex escape takes in all the hex digits that
    // follow, and "\x9Fe" would be read as one number.
    EXPECT_EQ(shownName("Gr\xC3\xBC\xC3\x9F" "e"), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(shownName("bad\xC3"), "bad\\xC3");
    // A cut never splits a UTF-8 letter.
    const std::string letters = std::string(79, 'x') + "\xC3\xBC\xC3\xBC";
    // The name has 79 + 4 = 83 bytes. A cut at 80 would fall between the two bytes of the first
    // letter after the x's, so it moves back to 79.
    EXPECT_EQ(shownName(letters), std::string(79, 'x') + "\xE2\x80\xA6 (83 bytes)");
}

// An installation stopped between moving the old one aside and putting the
// new one in place: the next start puts the old one back.
TEST_F(InstallFaults, InterruptedSwapIsUndoneAtTheNextStart) {
    installGood();
    // Recreates the moment between the two renames: the old installation is set aside, the new one
    // is unfinished in staging, and there is no game folder.
    fs::rename(game(), exeDir() / kPreviousFolder);
    write_file(exeDir() / kStagingFolder / "half.bin", "h");
    // Drops the launcher's state as a new run would. The fake layer has to be attached again
    // before start can use it.
    launcherReset();
    g_ui = &ui;
    start();
    EXPECT_TRUE(fs::exists(game() / kInstallMarker));
    EXPECT_TRUE(ui.enabled(g_play));
    write(disc());
    install();
    EXPECT_FALSE(fs::exists(exeDir() / kStagingFolder));
    // The half-written file must not slip into the next installation, so staging has to be emptied
    // before it is filled again.
    EXPECT_FALSE(fs::exists(game() / "half.bin"));
}

// Folders the game program could not use are refused by the launcher.
TEST_F(InstallFaults, FolderChoicesTheGameCannotUse) {
    // The three names alone come to 262 characters with their separators, so the path is over 247
    // wherever the temporary folder lies. It is never created, and the message still speaks of its
    // length rather than of a missing folder.
    const fs::path deep = dir.path() / std::string(120, 'a') / std::string(120, 'b') / std::string(20, 'c');
    const std::string deepText = ultra_build::path_utf8(deep);
    struct Case {
        const char* name;
        fs::path folder;
        std::string message;
    };
    std::vector<Case> cases{
        {"path too long", deep,
         "That folder's path is too long for the game: it may have at most 247 characters, and " +
             shownName(deepText) + " has " + std::to_string(deepText.size()) + "."},
    };
    std::error_code ec;
    const fs::path device = dir.path() / "device";
    fs::create_directories(device);
    fs::create_symlink("/dev/null", device / "default.xbe", ec);
    // The link may be refused or /dev/null may not exist on some systems. There the case is left
    // out instead of failing.
    if (!ec && fs::exists("/dev/null", ec) && !fs::is_regular_file("/dev/null", ec))
        cases.push_back({"a device named default.xbe", device, "default.xbe in that folder is not a regular file."});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.boxes.clear();
        ui.folder_choice = c.folder.u16string();
        pickFolder();
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(U8(ui.boxes[0].text), c.message);
        // A refused folder must not be saved, or the next start would take it from the settings
        // file.
        EXPECT_NE(iniGet(u"Paths", u"game_dir", u""), c.folder.u16string());
        // Set by hand, it is still never ready.
        set(u"Paths", u"game_dir", c.folder.u16string().c_str());
        refreshStatus();
        EXPECT_FALSE(ui.enabled(g_play));
        set(u"Paths", u"game_dir", u"");
    }
}

}  // namespace

namespace VAVODO_TEST_FILE {

// A folder that cannot be made is named in the message with the cause.
TEST_F(InstallFaults, FolderThatCannotBeMadeIsNamed) {
    write(disc());
    // image() follows the program folder, so its path is kept before setExeDir moves that folder
    // away from the image. For the same reason install() cannot be used here.
    const fs::path image_at = image();
    // An ordinary file stands where a parent folder would be needed, so creating the staging
    // folder below it must fail.
    write_file(dir.path() / "a file", "in the way");
    setExeDir(dir.path() / "a file" / "program");
    ui.posted.clear();
    g_busy = true;
    extractIso(image_at);
    ui.pump();
    const std::string said = U8(status());
    EXPECT_EQ(said.rfind("Error: cannot ", 0), 0u) << said;
    EXPECT_NE(said.find(ultra_build::path_utf8(exeDir() / kStagingFolder)), std::string::npos) << said;
    // The search starts at the staging folder's name, so the colon after "Error" does not count
    // and a cause has to follow the path.
    EXPECT_NE(said.find(": ", said.find(kStagingFolder)), std::string::npos) << said;
    EXPECT_FALSE(ui.enabled(g_play));
}

}  // namespace
