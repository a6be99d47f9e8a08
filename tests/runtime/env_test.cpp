// The cached environment lookups, the log writer and the folder helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/host_files.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "support/child_folder.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

class Env : public ::testing::Test {
protected:
    void SetUp() override { mk_env_reset_for_tests(); }
    void TearDown() override { mk_env_reset_for_tests(); }
};

TEST_F(Env, SameNameConstantGivesTheSamePointerEvenAfterAChange) {
    static const char kName[] = "MKTEST_CACHED";
    using Lookup = const char* (*)(const char*);
    for (Lookup lookup : {Lookup{mk_getenv}, Lookup{vavodo_cgetenv}}) {
        mk_env_reset_for_tests();
        mk_setenv(kName, "first");
        const char* a = lookup(kName);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a, "first");
        mk_setenv(kName, "second");
        EXPECT_EQ(lookup(kName), a);
        EXPECT_STREQ(lookup(kName), "first");
        mk_setenv(kName, nullptr);
    }
}

TEST_F(Env, UnsetIsCachedAsNull) {
    static const char kName[] = "MKTEST_UNSET";
    mk_setenv(kName, nullptr);
    EXPECT_EQ(mk_getenv(kName), nullptr);
    mk_setenv(kName, "late");
    EXPECT_EQ(mk_getenv(kName), nullptr);
    mk_setenv(kName, nullptr);
}

TEST_F(Env, FigslotIsNeverCached) {
    mk_setenv("MK_FIGSLOT", "1");
    EXPECT_STREQ(mk_getenv("MK_FIGSLOT"), "1");
    mk_setenv("MK_FIGSLOT", "3");
    EXPECT_STREQ(mk_getenv("MK_FIGSLOT"), "3");
    mk_setenv("MK_FIGSLOT", nullptr);
    EXPECT_EQ(mk_getenv("MK_FIGSLOT"), nullptr);
    EXPECT_EQ(mk_getenv(nullptr), nullptr);
}

TEST_F(Env, ConcurrentFirstLookupsAgreeOnOnePointer) {
    static const char kName[] = "MKTEST_RACE";
    mk_setenv(kName, "value");
    std::vector<const char*> seen(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; i++) threads.emplace_back([&seen, i] { seen[i] = mk_getenv(kName); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(std::set<const char*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_STREQ(seen[0], "value");
    mk_setenv(kName, nullptr);
}

// Names placed so that their slots are exactly the 64 probes of another name.
TEST_F(Env, NameWithEveryProbeTakenIsLookedUpLive) {
    alignas(8) static char pool[1024 * 8 * 2];
    auto slot_of = [](const char* p) { return ((reinterpret_cast<uintptr_t>(p) >> 3) * 433) & 1023; };
    const char* victim = pool;
    std::strcpy(pool, "MKTEST_VICTIM");
    size_t base = slot_of(victim);
    std::vector<const char*> fillers(64, nullptr);
    for (size_t off = 16; off + 16 < sizeof pool; off += 8) {
        size_t d = (slot_of(pool + off) - base) & 1023;
        if (d < 64 && !fillers[d]) {
            std::snprintf(pool + off, 8, "MKF%zu", d);
            fillers[d] = pool + off;
        }
    }
    for (size_t d = 0; d < 64; d++) {
        ASSERT_NE(fillers[d], nullptr) << d;
        mk_getenv(fillers[d]);
    }
    mk_setenv("MKTEST_VICTIM", "a");
    EXPECT_STREQ(mk_getenv(victim), "a");
    mk_setenv("MKTEST_VICTIM", "b");
    EXPECT_STREQ(mk_getenv(victim), "b");
    mk_setenv("MKTEST_VICTIM", nullptr);
}

TEST_F(Env, DebugSwitchAndTee) {
    mk_setenv("MK_DEBUG", "1");
    mk_env_reset_for_tests();
    EXPECT_EQ(mk_dbg_on(), 1);
    mk_setenv("MK_DEBUG", nullptr);
    mk_env_reset_for_tests();
    EXPECT_EQ(mk_dbg_on(), 0);

    const vavodo_test::TempDir folder("mktest_tee");
    fs::path tee_path = folder.path() / "mktest_tee.txt";
    mk_dbg_tee = fopen(tee_path.string().c_str(), "wb");
    ASSERT_NE(mk_dbg_tee, nullptr);
    testing::internal::CaptureStderr();
    mk_dbg("[NET] peer %d of %s\n", 2, "four");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[NET] peer 2 of four\n");
    fclose(mk_dbg_tee);
    mk_dbg_tee = nullptr;
    std::ifstream in(tee_path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[NET] peer 2 of four\n");
    in.close();  // an open file cannot be removed on Windows
    fs::remove(tee_path);
}

std::string s_watched;
void watch_line(const char* line) { s_watched = line; }

// Lines of every length reach standard error and the copy whole (one
// buffer on the stack, a longer one made for the rest); the watch gets at
// most 255 characters.
TEST_F(Env, DebugLinesOfEveryLengthArriveWhole) {
    const vavodo_test::TempDir folder("mktest_long");
    const fs::path tee_path = folder.path() / "tee.txt";
    void (*const watch)(const char*) = watch_line;
    __atomic_store_n(&mk_dbg_watch, watch, __ATOMIC_RELEASE);
    for (size_t length : {255u, 256u, 511u, 512u, 3000u}) {
        SCOPED_TRACE(length);
        std::string line(length - 1, 'a');
        for (size_t i = 0; i + 1 < length; i += 7) line[i] = static_cast<char>('0' + i % 10);
        line += '\n';
        mk_dbg_tee = fopen(tee_path.string().c_str(), "wb");
        ASSERT_NE(mk_dbg_tee, nullptr);
        testing::internal::CaptureStderr();
        mk_dbg("%s", line.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
        fclose(mk_dbg_tee);
        mk_dbg_tee = nullptr;
        std::ifstream in(tee_path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), line);
        EXPECT_EQ(s_watched, line.substr(0, 255));
    }
    void (*const none)(const char*) = nullptr;
    __atomic_store_n(&mk_dbg_watch, none, __ATOMIC_RELEASE);
}

TEST(Folders, GameFopenTakesForwardSlashesUnderTheGameFolder) {
    const vavodo_test::TempDir folder("mktest_game");
    fs::path game = folder.path();
    fs::create_directories(game / "data" / "Levels");
    std::ofstream(game / "data" / "Levels" / "one.txt") << "level one";
    std::snprintf(g_game_dir, sizeof g_game_dir, "%s", game.string().c_str());
    EXPECT_STREQ(mk_game_dir(), g_game_dir);
    FILE* f = mk_game_fopen("data/Levels/one.txt");
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(fread(buf, 1, sizeof buf, f), 9u);
    EXPECT_STREQ(buf, "level one");
    fclose(f);
    // The game's names do not always match the case on disk.
    f = mk_game_fopen("DATA/levels/ONE.TXT");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(mk_game_fopen("data/Levels/missing.txt"), nullptr);
    std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", (game / "data").string().c_str());
    f = mk_exe_fopen("Levels/one.txt");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

TEST(Folders, NamesCannotLeaveTheirFolder) {
    const vavodo_test::TempDir folder("mktest_confine");
    fs::path root = folder.path();
    fs::create_directories(root / "game" / "sub");
    std::ofstream(root / "secret.txt") << "outside";
    std::ofstream(root / "game" / "inside.txt") << "inside";
    std::snprintf(g_game_dir, sizeof g_game_dir, "%s", (root / "game").string().c_str());
    std::string absolute = (root / "secret.txt").string();
    for (const char* name : {"../secret.txt", "sub/../../secret.txt", "..\\secret.txt", "/etc/passwd",
                             "\\\\server\\share\\f", "C:\\x.txt", absolute.c_str(), ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mk_game_fopen(name), nullptr);
    }
    EXPECT_EQ(mk_game_fopen(nullptr), nullptr);
    // ".." inside a longer component is an ordinary name.
    std::ofstream(root / "game" / "a..b.txt") << "dots";
    FILE* f = mk_game_fopen("a..b.txt");
    ASSERT_NE(f, nullptr);
    fclose(f);
    f = mk_game_fopen("sub/../inside.txt");
    EXPECT_EQ(f, nullptr);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// False in a death test's child, which runs the test's body again.
bool in_test_process() {
    return GTEST_FLAG_GET(internal_run_death_test).empty();
}

TEST(LogRedirectDeathTest, SecondStartKeepsThePreviousLog) {
    // The children (which run this body again under Windows) write the log
    // in the test's own folder.
    const vavodo_test::ChildFolder folder("VAVODO_LOG_TEST_DIR", "mktest_log");
    const fs::path dir = folder.path();
    std::string d = dir.string();
    for (const char* run : {"first run", "second run"}) {
        EXPECT_EXIT(
            {
                if (!mk_log_redirect(d.c_str())) _Exit(2);
                fprintf(stdout, "%s out\n", run);
                fprintf(stderr, "%s err\n", run);
                _Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    std::string now = read_file(dir / "marrowgate_log.txt");
    std::string prev = read_file(dir / "marrowgate_log_prev.txt");
    EXPECT_NE(now.find("second run out"), std::string::npos) << now;
    EXPECT_NE(now.find("second run err"), std::string::npos) << now;
    EXPECT_NE(prev.find("first run err"), std::string::npos) << prev;
    EXPECT_EQ(prev.find("second"), std::string::npos) << prev;
}

// A relaunched program's start may write after this process's log while
// this process still writes its last lines: each of its writes goes to the
// end of what the file holds, never over the new start's lines. For a new
// log and for one this process writes after the last run's.
TEST(LogRedirectDeathTest, EachWriteGoesToTheEndOfWhatTheLogHolds) {
    const vavodo_test::ChildFolder folder("VAVODO_LOG_TEST_DIR", "mktest_log_appends");
    const fs::path log = folder.path() / "marrowgate_log.txt";
    const std::string path = log.string();
    for (const bool after_last_run : {false, true}) {
        SCOPED_TRACE(after_last_run ? "after the last run's log" : "a new log");
        const std::string last_run = after_last_run ? "the last run's line\n" : "";
        if (in_test_process()) std::ofstream(log, std::ios::binary) << last_run;
        EXPECT_EXIT(
            {
                if (!(after_last_run ? plat_redirect_stdio_append(path.c_str()) : plat_redirect_stdio(path.c_str())))
                    _Exit(2);
                fprintf(stderr, "this process's line\n");
                std::ofstream(log, std::ios::binary | std::ios::app) << "the next start's line\n";
                fprintf(stdout, "this process's last line\n");
                _Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(read_file(log), last_run + "this process's line\nthe next start's line\nthis process's last line\n");
    }
}

// The log's lines stay whole while two threads write: one through the
// runtime library's stream (which, on Windows, hands it to the system a
// character at a time), the other through mk_dbg's single write.
TEST(LogRedirectDeathTest, LinesOfTwoThreadsStayWhole) {
    const vavodo_test::ChildFolder folder("VAVODO_LOG_TEST_DIR", "mktest_log_threads");
    const fs::path log = folder.path() / "marrowgate_log.txt";
    const std::string path = log.string();
    constexpr int kLines = 200;
    const std::string a(150, 'a'), b(150, 'b');
    EXPECT_EXIT(
        {
            if (!plat_redirect_stdio(path.c_str())) _Exit(2);
            std::thread stream([&] {
                for (int i = 0; i < kLines; i++) fprintf(stderr, "%s\n", a.c_str());
            });
            for (int i = 0; i < kLines; i++) mk_dbg("%s\n", b.c_str());
            stream.join();
            _Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    std::istringstream lines(read_file(log));
    int seen[2] = {};
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(line == a || line == b) << "a line torn: " << line;
        seen[line == b]++;
    }
    EXPECT_EQ(seen[0], kLines);
    EXPECT_EQ(seen[1], kLines);
}

// A relaunch: the new process redirects while the old one still holds its
// log open. The old log is kept whole as the previous one (here the second
// redirect runs while the first one's descriptors are still open).
TEST(LogRedirectDeathTest, ALogStillOpenIsKeptAsThePreviousOne) {
    const fs::path dir = fs::temp_directory_path() / "vavodo_log_still_open";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string d = dir.string();
    EXPECT_EXIT(
        {
            if (!mk_log_redirect(d.c_str())) _Exit(2);
            fprintf(stderr, "the old process's line\n");
            fflush(stderr);
            if (!mk_log_redirect(d.c_str())) _Exit(3);
            fprintf(stderr, "the new process's line\n");
            fflush(stderr);
            _Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(dir / "marrowgate_log_prev.txt"), "the old process's line\n");
    EXPECT_EQ(read_file(dir / "marrowgate_log.txt"), "the new process's line\n");
    fs::remove_all(dir);
}

// Another program's hold on a log, as far as this host lets one stop its
// removal and its renaming: on Windows a reader that shares reading and
// writing but not deletion (as a viewer, or a test polling the log, opens
// it); elsewhere, where an open file is removed all the same, a folder of
// the file's name with a file in it (the one name that can be neither
// removed nor renamed over). Made in the test's own process only (a
// death-test child runs the body again).
class LogHeld {
public:
    // Holds `path`, a file holding `text` (on Windows; a folder elsewhere).
    LogHeld(fs::path path, const std::string& text) : path_(std::move(path)) {
        if (!in_test_process()) return;
#ifdef _WIN32
        std::ofstream(path_, std::ios::binary) << text;
        uint32_t error = 0;
        file_ = plat_file_open(path_.u16string().c_str(), 0x80000000u /* GENERIC_READ */, 1 | 2 /* no deletion */,
                               PLAT_OPEN_EXISTING, 0, &error);
        EXPECT_NE(file_, nullptr) << "error " << error;
#else
        fs::create_directories(path_);
        std::ofstream(path_ / "inside.txt") << text;
#endif
    }
    ~LogHeld() { release(); }
    LogHeld(const LogHeld&) = delete;
    LogHeld& operator=(const LogHeld&) = delete;
    // Lets go: the name can be removed (elsewhere than on Windows it is gone).
    void release() {
        if (!in_test_process()) return;
#ifdef _WIN32
        if (file_) plat_file_close(file_);
        file_ = nullptr;
#else
        std::error_code ec;
        fs::remove_all(path_, ec);
#endif
    }
    // Still there as it was made.
    bool kept(const std::string& text) const {
#ifdef _WIN32
        return read_file(path_) == text;
#else
        return read_file(path_ / "inside.txt") == text;
#endif
    }

private:
    fs::path path_;
#ifdef _WIN32
    plat_file* file_ = nullptr;
#endif
};

// The line a start writes when the last run's log stays where it is.
std::string kept_line(const char* what) {
    return std::string("[LOG] ") + what +
           " (another program has it open?): the last run's log is kept above, this run's follows\n";
}

// While the run before last's log cannot be removed, the last run's cannot
// take its name: it is kept whole, and this run's lines follow it in the same
// file (from a line of their own when the last run's ended mid-line).
TEST(LogRedirectDeathTest, APreviousLogThatCannotBeRemovedKeepsTheLastRunsLog) {
    const vavodo_test::ChildFolder folder("VAVODO_LOG_TEST_DIR", "mktest_log_prev_held");
    const fs::path dir = folder.path();
    const std::string d = dir.string();
    if (in_test_process()) std::ofstream(dir / "marrowgate_log.txt", std::ios::binary) << "the last run's cut line";
    LogHeld held(dir / "marrowgate_log_prev.txt", "the run before's line\n");
    EXPECT_EXIT(
        {
            if (!mk_log_redirect(d.c_str())) _Exit(2);
            fprintf(stderr, "this run's line\n");
            _Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file(dir / "marrowgate_log.txt"), "the last run's cut line\n" +
                                                         kept_line("marrowgate_log_prev.txt could not be removed") +
                                                         "this run's line\n");
    EXPECT_TRUE(held.kept("the run before's line\n")) << "the held log is left as it is";
}

// A hold let go within the second: the run before last's log is removed
// then, and the last run's moved aside whole.
TEST(LogRedirectDeathTest, APreviousLogLetGoSoonIsReplacedByTheLastRunsLog) {
    const vavodo_test::ChildFolder folder("VAVODO_LOG_TEST_DIR", "mktest_log_prev_let_go");
    const fs::path dir = folder.path();
    const std::string d = dir.string();
    const fs::path started = dir / "child_started";
    if (in_test_process()) std::ofstream(dir / "marrowgate_log.txt", std::ios::binary) << "the last run's line\n";
    LogHeld held(dir / "marrowgate_log_prev.txt", "the run before's line\n");
    // Let go 100 ms after the child says it starts: after its first tries.
    std::thread let_go;
    if (in_test_process())
        let_go = std::thread([&] {
            for (int i = 0; i < 3000 && !fs::exists(started); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            held.release();
        });
    EXPECT_EXIT(
        {
            std::ofstream(started) << "now";
            if (!mk_log_redirect(d.c_str())) _Exit(2);
            fprintf(stderr, "this run's line\n");
            _Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    if (let_go.joinable()) let_go.join();
    EXPECT_EQ(read_file(dir / "marrowgate_log_prev.txt"), "the last run's line\n");
    EXPECT_EQ(read_file(dir / "marrowgate_log.txt"), "this run's line\n");
}

#ifdef _WIN32
// The last run's log itself held for longer than the second: it is kept,
// this run's lines after it (elsewhere an open file is renamed all the same).
TEST(LogRedirectDeathTest, ALastRunsLogThatCannotBeRenamedIsKept) {
    const vavodo_test::ChildFolder folder("VAVODO_LOG_TEST_DIR", "mktest_log_held");
    const fs::path dir = folder.path();
    const std::string d = dir.string();
    LogHeld held(dir / "marrowgate_log.txt", "the last run's line\n");
    EXPECT_EXIT(
        {
            if (!mk_log_redirect(d.c_str())) _Exit(2);
            fprintf(stderr, "this run's line\n");
            _Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    held.release();
    EXPECT_EQ(read_file(dir / "marrowgate_log.txt"),
              "the last run's line\n" +
                  kept_line("marrowgate_log.txt could not be renamed to marrowgate_log_prev.txt") +
                  "this run's line\n");
}
#endif

}  // namespace
