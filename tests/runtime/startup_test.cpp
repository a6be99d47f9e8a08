// The game program's start-up and shutdown. Every start runs in a child
// process (the address space is laid out once per process and the start-up
// ends the process): a synthetic program folder with a game_files folder,
// fakes for the neighbours that print one line each, and the log file the
// child leaves behind as the record of what happened in which order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/affinity.h"
#include "platform/process.h"
#include "platform/sha256_text.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/exit_notices.h"
#include "runtime/guest_context.h"
#include "runtime/service_threads.h"
#include "runtime/startup.h"
#include "runtime/startup_failure.h"
#include "runtime/supported_release.h"
#include "support/guest_fixture.h"
#include "support/child_folder.h"
#include "support/test_files.h"
#include "support/xbe_builder.h"

namespace fs = std::filesystem;
using vavodo_test::ChildFolder;
using vavodo_test::read_all;
using vavodo_test::slashes;
using vavodo_test::XbeBuilder;

namespace VAVODO_TEST_FILE {

// runtime_main returning (instead of ending the process itself) shows as
// this exit code plus its result.
constexpr int kReturned = 100;

// What to do follows, for this host and the game folder's source.
const char kImageBox[] = "[box Vavodo] Failed to load default.xbe.\n\n";
// These texts carry the "[box Vavodo] " prefix that box_hook prints, so they match lines of the
// log and not the bare text handed to the message box.
const char kLayoutBox[] =
    "[box Vavodo] Failed to initialize Xbox memory layout.\nThe required virtual address range may be unavailable.\n";

// --- fakes (run in the child; their lines land in the log) --------------------

void* s_apu_result = reinterpret_cast<void*>(0x1);

// Tells whether the flat table exists at the moment of the call. The fakes print it, which lets
// the log show between which two steps the table was built.
int flat() {
    return g_flat_table ? 1 : 0;
}
// The real symbol helper is left out: under Wine it reads every loaded
// module's symbols, about a second of each child's start.
void fake_symbols() {
    fprintf(stdout, "[fake] symbols\n");
}
// Some fakes write to standard output and others to standard error. The order checks on the log
// therefore hold only while both streams reach the file in the order of writing.
void fake_diagnostics() {
    fprintf(stderr, "[fake] diagnostics flat=%d\n", flat());
}
// Prints base=1 only if the address passed in is the mapped base and not zero, so the line also
// proves that the memory layout came first. The result is a mere marker: 0x1 plays a working audio
// processor, and a test sets it to null to play a failed one.
void* fake_apu(uintptr_t base) {
    fprintf(stdout, "[fake] apu base=%d\n", base == xbox_GetMemoryBase() && base != 0);
    return s_apu_result;
}
void fake_usb() {
    fprintf(stderr, "[fake] usb\n");
}
void fake_kernel_init() {
    fprintf(stderr, "[fake] kernel init\n");
}
void fake_path_init(const char* game, const char* saves) {
    fprintf(stdout, "[fake] paths %s | %s\n", game, saves);
}
void fake_bridge() {
    fprintf(stderr, "[fake] bridge flat=%d\n", flat());
}
void fake_watchdog() {
    fprintf(stderr, "[fake] watchdog flat=%d\n", flat());
}
void fake_prof() {
    fprintf(stderr, "[fake] prof\n");
}
void fake_fps() {
    fprintf(stderr, "[fake] fps\n");
}
void fake_lang() {
    fprintf(stderr, "[fake] lang\n");
}
// Stands in for the game. It prints the guest stack pointer as the game would find it, so a start
// that forgot to set g_esp before the entry shows in the log.
void fake_entry() {
    fprintf(stderr, "[fake] entry esp=%08X\n", g_esp);
}
void fake_exit_notice() {
    fprintf(stderr, "[fake] exit notice\n");
}
// A game that asks to be told of the program's end (as netplay's BYE does).
void fake_entry_with_notice() {
    // Registered from inside the game, after start-up is done, so the notice has to be picked up
    // when the game returns and not from a list taken earlier.
    mk_exit_notice_add(fake_exit_notice);
    fake_entry();
}
// The 7 is a value no other path here returns. It comes back as exit code 107 (kReturned + 7),
// which shows that the replay's result is handed through runtime_main unchanged.
int fake_replay(const char* path) {
    fprintf(stderr, "[fake] replay %s\n", path);
    return 7;
}
void fake_kernel_shutdown() {
    fprintf(stderr, "[fake] kernel shutdown\n");
}

// Takes the place of the message box, so a child never waits for a click. The caption and text go
// to standard error, where the log and the death-test matchers can both find them.
void box_hook(const char* caption, const char* text) {
    fprintf(stderr, "[box %s] %s\n", caption, text);
}

// Begins with the real services and replaces those listed. A service added to the table later runs
// for real in each child until it gets a fake here.
runtime_services fake_services() {
    runtime_services s = runtime_default_services();
    s.symbols_init = fake_symbols;
    s.install_diagnostics = fake_diagnostics;
    s.apu_init = fake_apu;
    s.usb_init = fake_usb;
    s.kernel_init = fake_kernel_init;
    s.path_init = fake_path_init;
    s.kernel_bridge_init = fake_bridge;
    s.watchdog_start = fake_watchdog;
    s.prof_start = fake_prof;
    s.fps_init = fake_fps;
    s.lang_init = fake_lang;
    s.entry_point = fake_entry;
    s.replay = fake_replay;
    s.kernel_shutdown = fake_kernel_shutdown;
    return s;
}

// The child's whole life: the switches it is given (everything else the
// start-up reads is cleared), the start, and an exit that tells a return
// from runtime_main apart from the process ending inside it.
void run_start(const std::string& program_dir, std::initializer_list<std::pair<const char*, const char*>> env = {},
               void (*entry)() = fake_entry) {
    // Clearing comes before the test's own switches are set, so a variable in both lists ends with
    // the test's value. Without it, a variable left in the developer's shell could send the start
    // down another path.
    for (const char* name : {"MK_NO_FLAT_DISPATCH", "VAVODO_REPLAY", "MK_EXIT_CLEANUP", "MARROWGATE_GAME_DIR",
                             "VAVODO_AC97_READY", "VAVODO_TEX_DUMP"})
        mk_setenv(name, nullptr);
    for (const auto& [name, value] : env) mk_setenv(name, value);
    plat_set_message_box_hook(box_hook);
    runtime_services services = fake_services();
    services.entry_point = entry;
    int rc = runtime_main(services, program_dir.c_str());
    // Reached only when runtime_main returns. Its result is moved up by 100, so a refused start
    // gives 101 and an orderly shutdown 100, while a process ended inside runtime_main shows its
    // own code, such as 0 or 1.
    plat_exit_now(kReturned + rc);
}

// The program folder the test and its death-test children share. The images
// are the test's own: a build given the release's digest takes them too.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<ChildFolder>("VAVODO_STARTUP_TEST_DIR", "vavodo_startup");
        path_ = folder_->path();
        // The digest is a global that outlives the test, so the value the build carries is kept
        // here and put back by TearDown.
        built_digest_ = g_supported_release_digest;
        g_supported_release_digest.clear();
    }
    void TearDown() override { g_supported_release_digest = built_digest_; }

    // Creates the game folder if needed and replaces any earlier image. An empty vector leaves a
    // file of zero bytes, which is a case of its own. The stream is a temporary that closes at the
    // end of the statement, so the file is complete before a child opens it.
    void write_image(const std::vector<uint8_t>& bytes) {
        fs::create_directories(game_dir());
        std::ofstream(game_dir() / "default.xbe", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::path game_dir() const { return path_ / "game_files"; }
    std::string program_dir() const { return path_.string(); }
    // Folder separators read as "/" whichever the host or the step used.
    std::string log() const { return slashes(read_all(path_ / "marrowgate_log.txt")); }
    std::string game_path() const { return slashes(game_dir().string()); }
    std::string program_path() const { return slashes(program_dir()); }

    std::unique_ptr<ChildFolder> folder_;
    fs::path path_;
    std::string built_digest_;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each part found after the previous one.
::testing::AssertionResult in_order(const std::string& text, std::initializer_list<std::string> parts) {
    size_t at = 0;
    for (const std::string& part : parts) {
        size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << part << "\" missing after offset " << at << " in:\n" << text;
        // The search goes on behind the match, so parts cannot overlap and a part listed twice
        // must occur twice: {"ab", "b"} is not found in "ab".
        at = found + part.size();
    }
    return ::testing::AssertionSuccess();
}

// --- start-up ---------------------------------------------------------------------

TEST_F(Startup, RunsEveryStepInOrderAndEndsAtOnceWhenTheGameReturns) {
    std::vector<uint8_t> image = XbeBuilder::supported().build();
    write_image(image);
    // Code 0 and not 100 means the process ended inside runtime_main once the game was back. The
    // empty pattern accepts whatever the child printed; the log is checked instead.
    EXPECT_EXIT(run_start(program_dir()), ::testing::ExitedWithCode(0), "");
    std::string text = log();
    // Flat is already 1 at the diagnostics line, the first place it is printed, so on the normal
    // path the table is built before the image is read. The byte count comes from the image just
    // written, and the two paths show which folders the file layer is given.
    EXPECT_TRUE(in_order(text, {
                                   "=== The Thornveil: The Marrowgate (Xbox, USA) - Static Vavodoilation ===\n",
                                   "Loading XBE...\n",
                                   "[fake] symbols\n",
                                   "[fake] diagnostics flat=1\n",
                                   "XBE loaded: " + std::to_string(image.size()) + " bytes\n",
                                   "Initializing Xbox memory layout...\n",
                                   "Xbox memory mapped. Offset: 0x",
                                   "[fake] apu base=1\n",
                                   "[BOOT] emulated APU up\n",
                                   "[fake] usb\n",
                                   "Initializing Xbox kernel replacement...\n",
                                   "[fake] kernel init\n",
                                   "[fake] paths " + game_path() + " | " + program_path() + "/saves\n",
                                   "Initializing kernel bridge...\n",
                                   "[fake] bridge flat=1\n",
                                   "\n=== Initialization complete ===\nEntry point: 0x000FB71D\nESP: 0x0119FFF0\n",
                                   "[fake] watchdog flat=1\n",
                                   "\nStarting game...\n",
                                   "[fake] prof\n[fake] fps\n[fake] lang\n",
                                   "[fake] entry esp=0119FFF0\n",
                               }));
    const std::string last = "[fake] entry esp=0119FFF0\n\nGame returned. Cleaning up...\n";
    // Stops the test on a log shorter than the expected ending. The subtraction below is unsigned
    // and would otherwise wrap round to a huge offset, at which substr throws.
    ASSERT_GE(text.size(), last.size());
    // The log has to end with these lines, so anything printed after the clean-up message fails
    // here, even a line this test does not know.
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
    EXPECT_FALSE(has(text, "[fake] replay"));
    EXPECT_FALSE(has(text, "[fake] kernel shutdown"));
    EXPECT_FALSE(has(text, "[box"));
    EXPECT_FALSE(has(text, "flat dispatch unavailable"));
    EXPECT_TRUE(fs::is_directory(path_ / "saves"));
}

TEST_F(Startup, OrderlyShutdownWithExitCleanupReturnsZero) {
    write_image(XbeBuilder::supported().build());
    // With the switch set, runtime_main goes through the kernel shutdown and returns 0, hence 100.
    // The test above takes the default way out, which skips that shutdown and gives a plain 0.
    EXPECT_EXIT(run_start(program_dir(), {{"MK_EXIT_CLEANUP", "1"}}), ::testing::ExitedWithCode(kReturned + 0), "");
    EXPECT_TRUE(in_order(log(), {"[fake] entry", "\nGame returned. Cleaning up...\n", "[fake] kernel shutdown\n"}));
}

TEST_F(Startup, TheGamesReturnRunsTheExitNoticesBeforeTheEnd) {
    write_image(XbeBuilder::supported().build());
    // The same game runs twice, once for each way out. Both must run the notice after the game's
    // return, and in the orderly shutdown it comes before the kernel is taken down.
    EXPECT_EXIT(run_start(program_dir(), {}, fake_entry_with_notice), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(in_order(log(), {"[fake] entry", "\nGame returned. Cleaning up...\n", "[fake] exit notice\n"}));
    EXPECT_EXIT(run_start(program_dir(), {{"MK_EXIT_CLEANUP", "1"}}, fake_entry_with_notice),
                ::testing::ExitedWithCode(kReturned + 0), "");
    EXPECT_TRUE(in_order(log(), {"\nGame returned. Cleaning up...\n", "[fake] exit notice\n", "[fake] kernel shutdown\n"}));
}

TEST_F(Startup, EmptyImageShowsTheMessageBoxWithoutACannotOpenLine) {
    // The file exists but holds no bytes. It can be opened, so a "Cannot open XBE" line would give
    // the wrong reason; the start still ends with result 1 and the image message box.
    write_image({});
    EXPECT_EXIT(run_start(program_dir()), ::testing::ExitedWithCode(kReturned + 1), "");
    std::string text = log();
    EXPECT_TRUE(in_order(text, {"Loading XBE...\n", "[fake] diagnostics", kImageBox}));
    EXPECT_FALSE(has(text, "Cannot open XBE")) << text;
    EXPECT_FALSE(has(text, "XBE loaded")) << text;
    for (const char* fake : {"[fake] apu", "[fake] usb", "[fake] kernel", "[fake] entry", "[fake] watchdog"})
        EXPECT_FALSE(has(text, fake)) << fake;
}

TEST_F(Startup, MissingImageSaysWhichPathAndShowsTheMessageBox) {
    // The folder is made without the image, so the reason has to name the missing file and not a
    // missing folder.
    fs::create_directories(game_dir());
    EXPECT_EXIT(run_start(program_dir()), ::testing::ExitedWithCode(kReturned + 1), "");
    std::string text = log();
#ifdef _WIN32
    // What the user can do depends on the host: the Windows build points to its installer, the
    // others to extracting the disc by hand into the folder.
    const std::string advice = "Run \"The Marrowgate Vavodoiled.exe\" and install from your disc image";
#else
    const std::string advice = "Extract the disc (every file and folder, default.xbe at the top) into " + game_path();
#endif
    // The box's heading, the reason and the advice are joined into one string, so nothing else may
    // stand between them. The line with the full path has to come before the box.
    EXPECT_TRUE(in_order(text, {"Cannot open XBE: " + game_path() + "/default.xbe\n",
                                kImageBox + std::string("no default.xbe in the game folder ") + game_path() + ".\n\n" +
                                    advice}));
    EXPECT_FALSE(has(text, "[fake] kernel")) << text;
}

// Without usable game files the program ends with code 1, and the reason
// with what to do reaches the terminal (standard error) as well as the log.
TEST_F(Startup, WithoutGameFilesTheReasonReachesTheTerminalAndTheLog) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& game);
        const char* game_dir;  // MARROWGATE_GAME_DIR, or null
        std::string said;      // on standard error and in the log
        bool where;            // the advice is where to put the game files
    };
    const std::string what = "or set game_dir in [Paths] of ";
    // Both exceed the 247 characters the message allows. They are declared outside the table
    // because its rows keep pointers into them.
    const std::string tooLong(300, 'g'), tooLonger(600, 'h');
    const Case cases[] = {
        {"no game folder", [](const fs::path&) {}, nullptr, "Cannot start: the game folder does not exist: ", true},
        {"the game folder is a file", [](const fs::path& g) { std::ofstream(g, std::ios::binary) << "x"; }, nullptr,
         " is a file, not a folder. ", true},
        {"no default.xbe", [](const fs::path& g) { fs::create_directories(g); }, nullptr,
         "Cannot start: no default.xbe in the game folder ", true},
        {"empty default.xbe",
         [](const fs::path& g) {
             fs::create_directories(g);
             std::ofstream(g / "default.xbe", std::ios::binary);
         },
         nullptr, " is empty or cannot be read whole. Copy default.xbe from the disc into ", false},
        {"folder path too long for the image path", [](const fs::path&) {}, tooLong.c_str(),
         "Cannot start: the game folder's path is too long", false},
        {"folder path too long for the folder itself", [](const fs::path&) {}, tooLonger.c_str(),
         "Cannot start: the game folder's path is too long", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from nothing. This matters after the second row, which leaves a plain
        // file where the next one needs a folder; remove_all clears either.
        fs::remove_all(game_dir());
        c.prepare(game_dir());
        // A null folder leaves MARROWGATE_GAME_DIR cleared, and the game folder beside the program
        // is used. The expected text serves as a regular expression on standard error here and as
        // plain text on the log below.
        if (c.game_dir)
            EXPECT_EXIT(run_start(program_dir(), {{"MARROWGATE_GAME_DIR", c.game_dir}}),
                        ::testing::ExitedWithCode(kReturned + 1), c.said);
        else
            EXPECT_EXIT(run_start(program_dir()), ::testing::ExitedWithCode(kReturned + 1), c.said);
        const std::string text = log();
        EXPECT_TRUE(has(text, c.said)) << text;
        // Compares both ways: the advice on where to put the files must appear in the rows that
        // ask for it and stay out of the others.
        EXPECT_EQ(has(text, what), c.where) << text;
        if (c.where) { EXPECT_FALSE(has(text, "Copy default.xbe")) << text; }
        // Keeps the reasons apart, since only the first row may claim that the folder does not
        // exist. The std::string makes this a comparison of text and not of two pointers.
        if (c.name != std::string("no game folder")) { EXPECT_FALSE(has(text, "does not exist")) << text; }
        if (c.game_dir) {
            // The number is the length of the path as given, 300 or 600 here, and the path follows
            // it uncut.
            EXPECT_TRUE(has(text, "too long (" + std::to_string(strlen(c.game_dir)) + " characters; at most 247): " +
                                      c.game_dir + "\n"))
                << text;
        }
        // Never an empty path in the reason.
        EXPECT_FALSE(has(text, "Cannot open XBE: \n")) << text;
    }
}

// A game folder too long for the image's path is refused with its length
// as given; the reason shows it whole up to 1000 characters, and only its
// first 1000 past that (a million in the settings file).
TEST_F(Startup, AVeryLongGameFolderIsCountedAsGiven) {
    // The first two lengths lie on either side of the cut at 1000 characters. The third shows that
    // the count still comes out right when the folder is far longer than what is shown.
    const struct {
        size_t length;
        bool cut;
    } rows[] = {{1000, false}, {1001, true}, {1000000, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::string folder(row.length, 'g');
        std::ofstream(path_ / "marrowgate_vavodo.ini", std::ios::binary)
            << "[Developer]\nini_version=2\n[Paths]\ngame_dir=" << folder << "\n";
        // This matcher reads its text as a regular expression, so the parentheses are escaped. The
        // log check below looks for the same words as plain text and leaves them as they are.
        EXPECT_EXIT(run_start(program_dir()), ::testing::ExitedWithCode(kReturned + 1),
                    "too long \\(" + std::to_string(row.length) + " characters; at most 247\\)");
        const std::string text = log();
        // A folder of 1001 characters is shown as its first 1000 and "...", while one of exactly
        // 1000 appears whole and without the dots.
        const std::string shown = row.cut ? folder.substr(0, 1000) + "..." : folder;
        EXPECT_TRUE(has(text, "Cannot start: the game folder's path is too long (" + std::to_string(row.length) +
                                  " characters; at most 247): " + shown + "\n"))
            << text.substr(0, 2000);
        // The reason appears more than once in the log, each time with up to 1000 characters of
        // the folder. The limit leaves ample room for that and is far below the million characters
        // of the last row.
        EXPECT_LT(text.size(), 20000u) << "the whole folder was written out";
    }
}

// A default.xbe that is not an executable image for the translated game ends
// the start-up before the layout: exit code 1, the reason with what to do on
// the terminal and in the log, and the message box; nothing of the game runs.
TEST_F(Startup, DamagedImagesAreRefusedBeforeTheLayout) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        std::string wrong;
    };
    const std::string text = "not the game, a note\n";
    std::vector<uint8_t> noise(300 * 1024);
    // A fixed seed gives the same noise on every run, so the reason for the refusal stays the
    // same. The multiplication wraps at 32 bits, and the shift takes higher bits because the
    // lowest bits of such a generator repeat after a few steps.
    uint32_t seed = 12345;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    // With a valid signature in front, the noise gets past the first look at the file and has to
    // be refused for the values in its header, starting with the base address.
    memcpy(noise.data(), "XBEH", 4);
    // The rows reach ever deeper into the checks, from the file's length to the entry point. In
    // the truncated one, 0x300 leaves 768 bytes where the headers claim 4096; in the section row,
    // 4096 bytes are declared at offset 0x00100000, past the end of the file.
    const Case cases[] = {
        {"text", std::vector<uint8_t>(text.begin(), text.end()), "it is 21 bytes long, shorter than an image header"},
        {"signature only", {'X', 'B', 'E', 'H'}, "it is 4 bytes long"},
        {"signature and noise", noise, "its base address is 0x"},
        {"truncated headers", XbeBuilder::typical().truncate(0x300).build(), "its headers' size (4096 bytes)"},
        {"section count huge", XbeBuilder::typical().field32(0x11C, 640058792).build(), "it declares 640058792 sections"},
        {"section past the end of the file", XbeBuilder::typical().raw_location(2, 0x100000, 0x1000).build(),
         "its section 2's data (file offset 0x00100000, 4096 bytes) runs past the end"},
        {"entry point outside every section", XbeBuilder::typical().entry_point(0x00008000).build(),
         "its entry point (0x00008000 as a retail image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_image(c.image);
        const std::string said = "is not the game's executable image: " + c.wrong;
        // Substring matchers are used because the reasons contain parentheses, which a regular
        // expression would treat as grouping. The advice to set game_dir must be absent: the
        // folder is right and only the file in it is damaged.
        EXPECT_EXIT(run_start(program_dir()), ::testing::ExitedWithCode(kReturned + 1),
                    testing::AllOf(testing::HasSubstr("Cannot start: "), testing::HasSubstr(said),
                                   testing::HasSubstr(". Copy default.xbe from the disc into "),
                                   testing::HasSubstr(" again.\n"),
                                   testing::Not(testing::HasSubstr("or set game_dir in [Paths] of "))));
        const std::string log_text = log();
        // The reason appears twice, first on a line of its own after "Cannot start: " and then in
        // the box without those words. "XBE loaded" comes before both, as the image is read whole
        // before it is judged.
        EXPECT_TRUE(in_order(log_text, {"XBE loaded: ", "Cannot start: " + game_path() + "/default.xbe " + said,
                                        "[box Vavodo] " + game_path() + "/default.xbe " + said,
                                        "\n\nCopy default.xbe from the disc into "}))
            << log_text;
        // Traces of the steps from the layout onwards. A single one would mean that a refused
        // image had already been mapped or that part of the machine had been started.
        for (const char* later : {"Initializing Xbox memory layout", "Xbox memory mapped", "XBE sections", "[fake] apu",
                                  "[fake] usb", "[fake] kernel", "[fake] entry", "Starting game"})
            EXPECT_FALSE(has(log_text, later)) << later;
    }
}

// Another release of the game (another region, a later revision) passes the
// structural checks: it is refused before the layout as well, with the value
// that differs, that only the supported release runs, and what to do.
TEST_F(Startup, AnotherReleaseIsRefusedBeforeTheLayout) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        const char* digest;  // the digest the build was given, in the child
        std::string wrong;
    };
    const std::vector<uint8_t> supported = XbeBuilder::supported().build();
    // Each of the first five rows changes one value of an image that is otherwise accepted. Table
    // entries are four bytes wide, so the zero at 0x0016FFA0 + 4 * 100 ends the table after 100 of
    // its 118 entries. The range cut out of the sections contains 0x008E2958, the address the
    // reason names. The last row keeps the image intact and differs in the digest alone.
    const Case cases[] = {
        {"entry point", XbeBuilder::supported().entry_point(0x000FB800).build(), "",
         "its entry point is 0x000FB800, not 0x000FB71D"},
        {"import table address", XbeBuilder::supported().kernel_thunks(0x0016FFA8, {1, 2, 3}).build(), "",
         "its kernel import table lies at 0x0016FFA8, not 0x0016FFA0"},
        {"import table count", XbeBuilder::supported().poke32(0x0016FFA0 + 4 * 100, 0).build(), "",
         "its kernel import table holds 100 entries, not the 118 the translated game calls through"},
        {"import table entry", XbeBuilder::supported().poke32(0x0016FFA0 + 4 * 7, 0x5EC2D0B1).build(), "",
         "its kernel import table's entry 7 is 0x5EC2D0B1, not a kernel ordinal this program knows"},
        {"sections", XbeBuilder::supported().cut(0x008E0000, 0x008F1000).build(), "",
         "no section of it holds the first translated routine above the game's data at 0x008E2958"},
        {"digest", supported, "00000000000000000000000000000000000000000000000000000000000000ff",
         "its SHA-256 is "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_image(c.image);
        const std::string said = "is not the release this program was translated from: " + c.wrong;
        // The digest is assigned inside the statement, which runs in the child, so the parent's
        // copy stays as SetUp left it and needs no reset between rows.
        EXPECT_EXIT(
            {
                g_supported_release_digest = c.digest;
                run_start(program_dir());
            },
            ::testing::ExitedWithCode(kReturned + 1),
            testing::AllOf(testing::HasSubstr("Cannot start: "), testing::HasSubstr(said),
                           testing::HasSubstr(kSupportedReleaseOnly), testing::HasSubstr("or set game_dir in [Paths] of ")));
        const std::string log_text = log();
        // kSupportedReleaseOnly is listed twice because it has to follow the reason both on the
        // "Cannot start" line and in the message box.
        EXPECT_TRUE(in_order(log_text, {"XBE loaded: ", "Cannot start: " + game_path() + "/default.xbe " + said,
                                        kSupportedReleaseOnly, "[box Vavodo] " + game_path() + "/default.xbe " + said,
                                        kSupportedReleaseOnly}))
            << log_text;
        for (const char* later : {"Initializing Xbox memory layout", "Xbox memory mapped", "XBE sections", "[fake] apu",
                                  "[fake] usb", "[fake] kernel", "[fake] paths", "[fake] entry", "Starting game"})
            EXPECT_FALSE(has(log_text, later)) << later;
    }
    // The digest the image has is taken.
    write_image(supported);
    // The counterpart to the digest row: the same bytes with their own digest must run through to
    // the game. Without it, a check that refused every image once a digest was set would pass the
    // rows above.
    EXPECT_EXIT(
        {
            g_supported_release_digest = plat_sha256_of(supported.data(), supported.size());
            run_start(program_dir());
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(has(log(), "[fake] entry esp=0119FFF0\n")) << log();
}

// The advice names the setting that chose the game folder.
TEST_F(Startup, AdviceFitsWhereTheGameFolderCameFrom) {
    // Three bytes are enough to be refused as an image. The first two starts use this same file,
    // so their advice can differ only through the setting that named the folder.
    write_image({'b', 'a', 'd'});
    const std::string game = game_dir().string();
    // The variable names the very folder that would be used without it. The advice must still
    // speak of the variable, which shows that it follows the source of the setting and not the
    // path.
    EXPECT_EXIT(run_start(program_dir(), {{"MARROWGATE_GAME_DIR", game.c_str()}}),
                ::testing::ExitedWithCode(kReturned + 1),
                testing::AllOf(testing::HasSubstr("named by MARROWGATE_GAME_DIR: point it at the extracted disc"),
                               testing::Not(testing::HasSubstr("[Paths]")),
                               testing::Not(testing::HasSubstr("Copy default.xbe"))));
    // run_start clears the variable again, so this time the folder comes from the settings file.
    std::ofstream(path_ / "marrowgate_vavodo.ini") << "[Paths]\ngame_dir=" << game << "\n";
    EXPECT_EXIT(run_start(program_dir()), ::testing::ExitedWithCode(kReturned + 1),
                testing::HasSubstr("named by game_dir in [Paths] of "));
    // With the settings file gone the folder is the default one again. A directory named
    // default.xbe then takes the image's place: the name exists, so advice to extract or install
    // the disc would miss the point.
    fs::remove(path_ / "marrowgate_vavodo.ini");
    fs::remove(game_dir() / "default.xbe");
    fs::create_directories(game_dir() / "default.xbe");
    EXPECT_EXIT(run_start(program_dir()), ::testing::ExitedWithCode(kReturned + 1),
                testing::AllOf(testing::HasSubstr("default.xbe is a folder, not the game's file. Put the disc's "
                                                  "default.xbe in its place.\n"),
                               testing::Not(testing::HasSubstr("Extract the disc")),
                               testing::Not(testing::HasSubstr("install from your disc image"))));
    // Finally the whole folder goes, and here the advice to install or extract the disc is the
    // right one.
    fs::remove_all(game_dir());
    EXPECT_EXIT(run_start(program_dir()), ::testing::ExitedWithCode(kReturned + 1),
#ifdef _WIN32
                testing::HasSubstr("install from your disc image")
#else
                testing::HasSubstr("Extract the disc (every file and folder, default.xbe at the top) into ")
#endif
    );
}

// The game's file opens a row makes before the game returns: host paths,
// "@" standing for the game folder, after the first screen or before it.
std::vector<std::string> s_missing_paths;
bool s_screen_before;
void fake_entry_missing_files() {
    // The screen is reported before the missing files, because a file missed after the first
    // screen must no longer count as a refused start.
    if (s_screen_before) runtime_note_first_screen_shown();
    // Only a leading "@" is replaced, and nothing is put between it and the rest. "@/intro.bik"
    // lies in the game folder, but "@_other/frontend.pak" names a neighbouring folder whose path
    // merely begins with the same characters.
    for (const std::string& path : s_missing_paths)
        runtime_note_missing_game_file(path[0] == '@' ? (g_game_dir + path.substr(1)).c_str() : path.c_str());
    fake_entry();
}

// A game that gives up on a file of its folder it could not find before its
// first screen is a refused start: the file, what to do, exit code 1.
TEST_F(Startup, AGameFileMissingBeforeTheFirstScreenIsARefusedStart) {
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        bool screen_shown;
        const char* refused;  // the file named, or null: the game's return ends quietly
    };
    const std::string sep(1, PLAT_PATH_SEP);
    // Of two missing files the later one is named. The last row holds paths that must not count:
    // one elsewhere, one in the neighbouring folder that a bare prefix comparison would accept,
    // and the game folder itself with and without a separator, where no file is named.
    const Case cases[] = {
        {"a file of the game folder", {"@" + sep + "frontend.pak"}, false, "frontend.pak"},
        {"below a folder of it, either separator", {"@/ui\\menus.pak"}, false, "ui/menus.pak"},
        {"the last of two", {"@/intro.bik", "@/levels.pak"}, false, "levels.pak"},
        {"after the first screen", {"@/frontend.pak"}, true, nullptr},
        {"outside the game folder", {"/elsewhere/frontend.pak", "@_other/frontend.pak", "@", "@/"}, false, nullptr},
    };
    write_image(XbeBuilder::supported().build());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both globals are set in the child, where the game reads them. A refusal here gives 1 and
        // not 101, because the process ends inside runtime_main after the game has come back.
        EXPECT_EXIT(
            {
                s_missing_paths = c.paths;
                s_screen_before = c.screen_shown;
                run_start(program_dir(), {}, fake_entry_missing_files);
            },
            ::testing::ExitedWithCode(c.refused ? 1 : 0), "");
        const std::string text = log();
        // In these rows the game's return is an ordinary end with code 0, and the log must not
        // speak of a refused start.
        if (!c.refused) {
            EXPECT_FALSE(has(text, "Cannot start")) << text;
            continue;
        }
        const std::string said = "the game file " + std::string(c.refused) + " is missing from " + game_path() + ".";
        // The refusal comes after the game's return, since only then is it known that the game
        // gave up. The log line carries the advice behind the reason; the box sets it apart with a
        // blank line.
        EXPECT_TRUE(in_order(text, {"Game returned. Cleaning up...\n", "Cannot start: " + said + " ",
                                    "or set game_dir in [Paths] of ", "[box Vavodo] " + said + "\n\n"}))
            << text;
    }
}

TEST_F(Startup, FailedLayoutShowsItsMessageBox) {
    write_image(XbeBuilder::supported().build());
    // The layout made in advance belongs to the child, so the test process keeps its address space
    // free. Exit code 50 marks a failed preparation, which would otherwise look like the expected
    // failure with 101.
    EXPECT_EXIT(
        {
            // The address space exists already, so the start-up's layout fails.
            std::vector<uint8_t> other = XbeBuilder::typical().build();
            if (!xbox_MemoryLayoutInit(other.data(), other.size())) _Exit(50);
            run_start(program_dir());
        },
        ::testing::ExitedWithCode(kReturned + 1), "");
    std::string text = log();
    EXPECT_TRUE(in_order(text, {"XBE loaded: ", "Initializing Xbox memory layout...\n", kLayoutBox}));
    EXPECT_FALSE(has(text, "Xbox memory mapped")) << text;
    EXPECT_FALSE(has(text, "[fake] apu")) << text;
    EXPECT_FALSE(has(text, "[fake] kernel")) << text;
}

TEST_F(Startup, NoFlatDispatchPutsTheFlatTableOffUntilAfterTheKernelBinding) {
    write_image(XbeBuilder::supported().build());
    EXPECT_EXIT(run_start(program_dir(), {{"MK_NO_FLAT_DISPATCH", "1"}}), ::testing::ExitedWithCode(0), "");
    // Flat is 0 at the diagnostics and at the kernel bridge and 1 at the watchdog, so the table is
    // built between the last two. On the normal path it is 1 from the diagnostics onwards.
    EXPECT_TRUE(in_order(log(), {"[fake] diagnostics flat=0\n", "Initializing kernel bridge...\n",
                                 "[fake] bridge flat=0\n", "ESP: 0x0119FFF0\n", "[fake] watchdog flat=1\n"}));
}

TEST_F(Startup, ReplaySkipsAudioUsbKernelAndTheGame) {
    write_image(XbeBuilder::supported().build());
    // The replay's result of 7 comes back as 107.
    EXPECT_EXIT(run_start(program_dir(), {{"VAVODO_REPLAY", "capture.tcp"}}), ::testing::ExitedWithCode(kReturned + 7),
                "");
    std::string text = log();
    // A replay still needs the image mapped and the profiler started, so those steps must come
    // before it. The list below holds what it does without.
    EXPECT_TRUE(in_order(text, {"Xbox memory mapped. Offset: 0x", "[fake] prof\n", "[fake] replay capture.tcp\n"}));
    for (const char* fake : {"[fake] apu", "[BOOT] emulated APU", "[fake] usb", "[fake] kernel", "[fake] paths",
                             "[fake] bridge", "[fake] watchdog", "[fake] entry", "Initializing Xbox kernel"})
        EXPECT_FALSE(has(text, fake)) << fake;
}

TEST_F(Startup, AudioProcessorFailureIsLoggedAndStartUpGoesOn) {
    write_image(XbeBuilder::supported().build());
    // The failure is set in the child, so later tests keep the working result. Code 0 and the
    // entry line show that the game runs although there is no audio processor.
    EXPECT_EXIT(
        {
            s_apu_result = nullptr;
            run_start(program_dir());
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(in_order(log(), {"[BOOT] emulated APU FAILED to initialise\n", "[fake] usb\n", "[fake] entry"}));
}

// The log: the second start keeps the first start's log, and lines of both
// streams reach the file in the order they were written.
TEST_F(Startup, SecondStartKeepsThePreviousLogAndStreamsInterleave) {
    // Neither relative folder holds an image, so both starts end early with 101. Their names
    // differ, which lets the checks tell which start wrote which log.
    for (int run = 0; run < 2; run++)
        EXPECT_EXIT(run_start(program_dir(), {{"MARROWGATE_GAME_DIR", run ? "second" : "first"}}),
                    ::testing::ExitedWithCode(kReturned + 1), "");
    std::string now = log();
    std::string prev = slashes(read_all(path_ / "marrowgate_log_prev.txt"));
    EXPECT_TRUE(has(prev, "Cannot open XBE: first/default.xbe\n")) << prev;
    // The kept log must hold the first start alone. A trace of the second would mean that the file
    // was moved aside after the new start had begun to write.
    EXPECT_FALSE(has(prev, "second")) << prev;
    EXPECT_TRUE(has(now, "Cannot open XBE: second/default.xbe\n")) << now;
    // stdout, stderr, stdout, stderr ...
    EXPECT_TRUE(in_order(now, {"Static Vavodoilation ===\n", "Loading XBE...\n", "[fake] diagnostics flat=1\n",
                               "Cannot open XBE: second", "[box Vavodo]"}));
}

// --- the default entry point -----------------------------------------------------

int s_entry_calls;
void counted_entry() {
    s_entry_calls++;
}

TEST(StartupEntry, TheRealStartPreparesTheSymbolHelper) {
    // Compares the address without calling the function. The children run with fake_symbols in its
    // place, so no other test here would notice if the default were lost.
    EXPECT_EQ(runtime_default_services().symbols_init, &plat_symbols_init);
}

TEST(StartupEntry, RunsTheTableFunctionAtTheEntryAddress) {
    // Puts the counting function at the entry address, so the call has to go through the table
    // lookup to be counted.
    vavodo_test::DispatchTable table({{XBE_ENTRY_POINT_VA, 0, counted_entry}}, false);
    s_entry_calls = 0;
    runtime_dispatch_entry();
    EXPECT_EQ(s_entry_calls, 1);
}

TEST(StartupEntry, SaysSoWhenTheProgramCarriesNoEntryPoint) {
    // The one entry lies a single address above the entry point. The lookup must not settle for a
    // near match, and it has to report the address it missed instead of calling anything.
    vavodo_test::DispatchTable table({{XBE_ENTRY_POINT_VA + 1, 0, counted_entry}}, false);
    s_entry_calls = 0;
    ::testing::internal::CaptureStderr();
    runtime_dispatch_entry();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_entry_calls, 0);
    EXPECT_TRUE(has(err, "no translated entry point at 0x000FB71D")) << err;
}

// --- process-exit handlers --------------------------------------------------------

TEST(StartupExitDeathTest, AbortEndsWithCodeThreeAndTheGuestRegisters) {
    // The threadsafe style starts the test program anew for the child, so it does not inherit
    // threads or handlers that earlier tests left in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler must end the process itself with 3, since abort would otherwise end it with the
    // system's own status. The registers are printed with eight digits, so 0xCAFE becomes
    // 0000CAFE. The signal's number is inserted because it differs between platforms.
    EXPECT_EXIT(
        {
            g_eax = 0x12345678;
            g_ecx = 0xCAFE;
            g_esp = 0x0119FF00;
            std::signal(SIGABRT, mk_abort_handler);
            std::abort();
        },
        ::testing::ExitedWithCode(3),
        "\\[CRASH\\] abort \\(signal " + std::to_string(SIGABRT) + "\\): guest eax=12345678 ecx=0000CAFE esp=0119FF00\n");
}

TEST(StartupExitDeathTest, ConsoleEventEndsWithCodeZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler is called directly, without a console. It must not return: the process ends
    // inside it, and the event's number appears in the line.
    EXPECT_EXIT(mk_console_ctrl(2), ::testing::ExitedWithCode(0), "\\[EXIT\\] console event 2: the game ends\n");
}

TEST(StartupExitDeathTest, AConsoleEventRunsTheExitNotices) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The list is emptied first, so the output after the event line comes from the notice added
    // here.
    EXPECT_EXIT(
        {
            mk_exit_notices_reset_for_tests();
            mk_exit_notice_add(fake_exit_notice);
            mk_console_ctrl(2);
        },
        ::testing::ExitedWithCode(0), "console event 2: the game ends\n\\[fake\\] exit notice\n");
}

TEST(StartupExitDeathTest, AbortRunsNoExitNotice) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The handler is called directly with 6, without raising a signal. The 3 then proves that the
    // notice, which would have ended the child with 9, was not run.
    EXPECT_EXIT(
        {
            mk_exit_notices_reset_for_tests();
            mk_exit_notice_add([] { plat_exit_now(9); });  // a notice run would end with 9
            mk_abort_handler(6);
        },
        ::testing::ExitedWithCode(3), "\\[CRASH\\] abort \\(signal 6\\)");
}

#ifndef _WIN32
// Linux delivers console events as signals.
TEST(StartupExitDeathTest, InterruptAndTerminateSignalsReachTheConsoleHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int signal;
        unsigned long event;
    };
    // The signals have to be translated into the console events' numbers, which the expected line
    // contains. Exit code 9 stands for a signal that did not end the process.
    for (Case c : {Case{SIGINT, PLAT_CONSOLE_CTRL_C}, Case{SIGTERM, PLAT_CONSOLE_SHUTDOWN}})
        EXPECT_EXIT(
            {
                plat_set_console_ctrl_handler(mk_console_ctrl);
                std::raise(c.signal);
                _Exit(9);
            },
            ::testing::ExitedWithCode(0), "\\[EXIT\\] console event " + std::to_string(c.event) + ": the game ends\n");
}
#endif

// --- arguments -------------------------------------------------------------------------

std::string s_box_text;
int s_boxes;
// Copies the text, so it can be read after the call, and counts the boxes, so a refusal shown
// twice is told from one shown once.
void keep_box(const char*, const char* text) {
    s_box_text = text;
    s_boxes++;
}

// The program takes none: any argument is refused with exit code 2, named in
// the message box with what the program takes instead (the settings file,
// which only a first start writes, and environment variables).
TEST(StartupArguments, AnyArgumentIsRefusedByNameWithExitCodeTwo) {
    // One argument at the limit of 60 characters and one just past it. They are named variables
    // because the rows keep pointers to their text.
    const std::string sixty(60, 'x'), sixty_one(61, 'y');
    struct Row {
        std::vector<const char*> args;  // after the program's own name
        int code;
        std::vector<std::string> said;  // in the box
        std::vector<std::string> not_said;
    };
    // Up to four arguments are listed in full; with five, the fourth is followed by "and 1 more"
    // and the fifth is not quoted. An argument of 61 characters is cut to 60 and "...". An empty
    // argument still counts as one and is shown as "".
    const Row rows[] = {
        {{}, 0, {}, {}},
        {{"--help"}, 2, {"was given \"--help\"."}, {"more"}},
        {{""}, 2, {"was given \"\"."}, {}},
        {{"a", "b", "c", "d"}, 2, {"\"a\", \"b\", \"c\", \"d\"."}, {"more"}},
        {{"a", "b", "c", "d", "e"}, 2, {"\"d\" and 1 more."}, {"\"e\""}},
        {{sixty.c_str()}, 2, {"\"" + sixty + "\"."}, {"..."}},
        {{sixty_one.c_str()}, 2, {"\"" + sixty_one.substr(0, 60) + "...\"."}, {sixty_one}},
    };
    plat_set_message_box_hook(keep_box);
    for (const Row& r : rows) {
        // The first element is the program's own name, which must not count as an argument: the
        // row without any gives an argc of 1 and has to be accepted.
        std::vector<const char*> argv{"marrowgate_vavodo"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        s_box_text.clear();
        s_boxes = 0;
        ::testing::internal::CaptureStderr();
        const int code = runtime_refuse_arguments(static_cast<int>(argv.size()), argv.data());
        const std::string err = ::testing::internal::GetCapturedStderr();
        const std::string row = r.args.empty() ? "(none)" : r.args[0];
        EXPECT_EQ(code, r.code) << row;
        EXPECT_EQ(s_boxes, r.code ? 1 : 0) << row;
        // The box alone says it (here the hook in its place).
        EXPECT_EQ(err, "") << row;
        // A row that is accepted shows no box, so there is no text to examine.
        if (!r.code) continue;
        const std::string& text = s_box_text;
        EXPECT_TRUE(has(text, "Cannot start: this program takes no arguments, and was given ")) << text;
        EXPECT_TRUE(has(text, "settings are in marrowgate_vavodo.ini beside it, written at its first start without "
                              "arguments, each explained there"))
            << text;
        EXPECT_TRUE(has(text, "environment variable")) << text;
        for (const std::string& part : r.said) EXPECT_TRUE(has(text, part)) << row << ": " << text;
        for (const std::string& part : r.not_said) EXPECT_FALSE(has(text, part)) << row << ": " << text;
    }
    // An empty argument vector is accepted as well, and the null pointer must not be read.
    EXPECT_EQ(runtime_refuse_arguments(0, nullptr), 0);
    // Removes the hook because the next test relies on the real message box and what it prints.
    plat_set_message_box_hook(nullptr);
}

// On a terminal the refusal is said once: the message box's text, which the
// box writes to standard error as well, and no one-line form beside it.
TEST(StartupArguments, TheRefusalIsPrintedOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "on a desktop the box would wait for its click";
#endif
    const char* argv[] = {"marrowgate_vavodo", "--help"};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runtime_refuse_arguments(2, argv), 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Counts the places where the text occurs by searching again one character behind each hit. A
    // plain search could not tell a message printed once from one printed twice.
    const auto count = [&err](const std::string& part) {
        size_t n = 0;
        for (size_t at = err.find(part); at != std::string::npos; at = err.find(part, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(count("takes no arguments"), 1u) << err;
    EXPECT_EQ(count("marrowgate_vavodo.ini"), 1u) << err;
    EXPECT_EQ(count("Cannot start"), 1u) << err;
    // Compares the whole output, so a line added before or after the box's text fails even if it
    // repeats none of the counted words.
    EXPECT_EQ(err,
              "[Vavodo] Cannot start: this program takes no arguments, and was given \"--help\".\n\nIts settings "
              "are in marrowgate_vavodo.ini beside it, written at its first start without arguments, each explained "
              "there; each can also be given as an environment variable.\n");
}

// --- launcher queries ---------------------------------------------------------------

TEST(StartupLauncher, NoLauncherEntryOnAnyCall) {
    // Asks several times, so an answer that changed after the first call would be noticed.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(mk_launcher_avail(), 0);
        EXPECT_EQ(mk_launcher_open(), 0);
    }
}

// --- the per-thread start hook ------------------------------------------------------

TEST(StartupThreadPin, OnlyThreadsOfTheProgramImageOrOfUnknownStartAreTaken) {
    struct Case {
        bool known;
        uint64_t start;
        bool applies;
    };
    // The image covers lo up to but not including hi: lo and hi - 1 are taken, lo - 1 and hi are
    // not. When the start is not known the address is ignored, so the same 0x7FFE0000 is refused
    // as a known start and taken as an unknown one.
    const uint64_t lo = 0x140000000, hi = 0x140800000;
    for (Case c : {Case{true, lo, true}, Case{true, hi - 1, true}, Case{true, lo + 0x1234, true},
                   Case{true, hi, false}, Case{true, lo - 1, false}, Case{true, 0x7FFE0000, false},
                   Case{false, 0, true}, Case{false, 0x7FFE0000, true}})
        EXPECT_EQ(mk_tls_pin_applies(c.known, c.start, lo, hi), c.applies) << std::hex << c.start << " " << c.known;
}

// The processor mask a new thread ends up with after the hook ran on it.
uint64_t mask_after_hook(unsigned long reason) {
    // The hook acts on the thread that calls it, so it runs on a short-lived one and the test's
    // own thread keeps its processors. Setting a mask returns the previous one, which is how the
    // mask left by the hook is read. The join comes before the return, so seen is written by then.
    uint64_t seen = 0;
    std::thread([&] {
        mk_tls_pin(nullptr, reason);
        uint64_t process = 0, system = 0;
        plat_process_affinity(&process, &system);
        seen = plat_set_thread_affinity(process);
    }).join();
    return seen;
}

// std::thread starts through the C runtime, so the hook cannot tell who
// started it and takes it as the program's.
TEST(StartupThreadPin, PinsAThreadOfUnknownStartToTheMainProcessorOnlyWhenAsked) {
    uint64_t process = 0, system = 0;
    ASSERT_TRUE(plat_process_affinity(&process, &system));
    // With a single processor the pinned mask and the full mask are the same, and the checks could
    // not tell them apart.
    if (std::popcount(process) < 2) GTEST_SKIP() << "only one processor is available here";
    int32_t saved = g_mk_pin_threads;
    g_mk_pin_threads = 1;
    // With the flag set, a starting thread is moved to the main processor, while the detach call
    // leaves the mask as it was. With the flag cleared, even a start changes nothing.
    EXPECT_EQ(mask_after_hook(PLAT_THREAD_ATTACH), xbox_MainThreadMask(process));
    EXPECT_EQ(mask_after_hook(PLAT_THREAD_DETACH), process);
    g_mk_pin_threads = 0;
    EXPECT_EQ(mask_after_hook(PLAT_THREAD_ATTACH), process);
    // The flag is a global read for other threads too, so the value found at the beginning is put
    // back.
    g_mk_pin_threads = saved;
}

#ifdef _WIN32
// The loader runs the hook on every new thread before its routine.
TEST(StartupThreadPin, LoaderRunsTheHookForEveryNewThread) {
    uint64_t process = 0, system = 0;
    ASSERT_TRUE(plat_process_affinity(&process, &system));
    if (std::popcount(process) < 2) GTEST_SKIP() << "only one processor is available here";
    int32_t saved = g_mk_pin_threads;
    g_mk_pin_threads = 1;
    // Here the hook is installed and not called by the test. The new thread reads its own mask as
    // its first act, so a pinned mask means that the hook ran before the thread's routine.
    plat_set_thread_start_hook(mk_tls_pin);
    uint64_t seen = 0;
    std::thread([&] { seen = plat_set_thread_affinity(process); }).join();
    // The hook is removed and the flag put back before the check, so threads started by later
    // tests are not pinned.
    plat_set_thread_start_hook(nullptr);
    g_mk_pin_threads = saved;
    EXPECT_EQ(seen, xbox_MainThreadMask(process));
}
#endif

}  // namespace
