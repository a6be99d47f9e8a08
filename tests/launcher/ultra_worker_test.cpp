// The texture build worker: progress and status posting, message
// translation, failures and the end of a build.
#include <stdexcept>

#include "launcher_fixture.h"


namespace VAVODO_TEST_FILE {
using namespace launcher_test;

class UltraWorker : public LauncherTest {
protected:
    // A builder that reports the given (fraction, message) calls.
    void builder_reporting(std::vector<std::pair<double, std::string>> calls, bool fail = false,
                           std::string error = {}) {
        g_ultraBuilder = [calls, fail, error](const fs::path& root, const ultra_build::BuildProgress& p,
                                              std::string& e, int threads) {
            EXPECT_EQ(threads, 0);
            EXPECT_EQ(root, exeDir());
            for (const auto& [f, m] : calls) p(f, m);
            if (fail) e = error;
            return fail;
        };
    }
    // The status texts posted and not yet handled by the window (which frees them).
    std::vector<std::u16string> status_posts() {
        std::vector<std::u16string> out;
        for (const lui_msg& m : ui.posted)
            if (m.message == kMsgStatus) out.push_back(*reinterpret_cast<std::u16string*>(m.lparam));
        return out;
    }
};

// The call counter lives for the whole run, over every build; the fixture's
// reset starts it at 0.
TEST_F(UltraWorker, ProgressPostedOnChangeStatusEveryEighthCall) {
    std::vector<std::pair<double, std::string>> calls;
    const double f[] = {0, 0, 0, 0.0015, 0.0025, 0.0025, 0.0035, 0.0045, 0.0045, 0.0045};
    for (int i = 0; i < 10; i++) calls.push_back({f[i], "Converting p" + std::to_string(i)});
    calls.push_back({0.9999, "Writing the index"});
    calls.push_back({1.0, "Ultra textures ready: 3 pictures"});
    builder_reporting(calls);
    start();
    ultraBuild(false);
    // Status first, from the window's own thread.
    ASSERT_FALSE(ui.statuses.empty());
    EXPECT_EQ(ui.statuses.back(), u"Building the Ultra textures from the VANT58 pack (once; a few minutes)...");
    // Each distinct thousandth once; the first call always.
    EXPECT_EQ(ui.progress_posted(), (std::vector<uintptr_t>{0, 1, 2, 3, 4, 999, 1000}));
    // Calls 0 and 8 and the final one (f >= 1).
    EXPECT_EQ(status_posts(), (std::vector<std::u16string>{u"Ultra textures (once): Converting p0",
                                                           u"Ultra textures (once): Converting p8",
                                                           u"Ultra textures (once): Ultra textures ready: 3 pictures"}));
    EXPECT_EQ(ui.done_posted(), (std::vector<std::pair<uintptr_t, intptr_t>>{{1, kDoneBuildUltraOnly}}));
    ui.pump();
}

TEST_F(UltraWorker, CounterContinuesAcrossBuilds) {
    // A build of 12 calls (0 to 11), then one of 5 ends at 17, the next starts at 17.
    builder_reporting(std::vector<std::pair<double, std::string>>(12, {0.05, "x"}));
    start();
    ultraBuild(false);
    ui.pump();
    ui.posted.clear();
    builder_reporting({{0.1, "a"}, {0.2, "b"}, {0.3, "c"}, {0.4, "d"}, {0.5, "e"}});
    ultraBuild(false);
    EXPECT_EQ(status_posts(), (std::vector<std::u16string>{u"Ultra textures (once): e"}));  // call 16
    ui.pump();
    ui.posted.clear();
    builder_reporting({{0.1, "f"}, {0.2, "g"}, {0.3, "h"}, {0.4, "i"}, {0.5, "j"}, {0.6, "k"}, {0.7, "l"}, {0.8, "m"}});
    ultraBuild(true);
    EXPECT_EQ(status_posts(), (std::vector<std::u16string>{u"Ultra textures (once): m"}));  // call 24
    // A new build's first progress is always posted (the last value starts at -1).
    EXPECT_EQ(ui.progress_posted().front(), 100u);
    ui.pump();
}

TEST_F(UltraWorker, TranslatesPieces) {
    g_tr = {{u"Converting ", u"Wandle um: "},
            {u" pictures", u" Bilder"},
            {u" could not be made", u" misslungen"},
            {u"Ultra textures ready: ", u"Fertig: "},
            {u"Writing the index", u"Index schreiben"},
            {u"Softening the edges of ", u"Kanten: "}};
    struct Case {
        std::string in, out;
    } cases[] = {
        {"Converting tex1_a.png", "Wandle um: tex1_a.png"},
        {"Ultra textures ready: 12 pictures (2 could not be made)", "Fertig: 12 Bilder (2 misslungen)"},
        {"Converting  pictures pictures", "Wandle um:  Bilder pictures"},
        {"Writing the index", "Index schreiben"},
        {"Writing the index now", "Writing the index now"},
        {"Softening the edges of x", "Kanten: x"},
        {"Fixing the transparency of y", "Fixing the transparency of y"},
        {"nothing to see", "nothing to see"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trWhat(c.in), c.out) << c.in;
    g_tr.clear();
    EXPECT_EQ(trWhat("Ultra textures ready: 1 pictures"), "Ultra textures ready: 1 pictures");
}

TEST_F(UltraWorker, BuilderFailureReported) {
    builder_reporting({}, true, "Could not write textures_ultra/index.bin.");
    start();
    ultraBuild(true);
    ui.pump();
    EXPECT_EQ(ui.text(g_status), u"Ultra textures: Could not write textures_ultra/index.bin.");
    EXPECT_EQ(ui.done_posted(), (std::vector<std::pair<uintptr_t, intptr_t>>{{0, kDoneBuildPlay}}));
    EXPECT_FALSE(g_busy.load());
    EXPECT_TRUE(ui.enabled(g_play));
    EXPECT_TRUE(ui.started.empty());
}

TEST_F(UltraWorker, ThrowingBuilderReportsFailureAndClearsBusy) {
    struct Case {
        std::function<void()> thrower;
        std::u16string status;
    } cases[] = {
        {[] { throw std::runtime_error("disk on fire"); }, u"Ultra textures: disk on fire"},
        {[] { throw std::bad_alloc(); }, u"Ultra textures: std::bad_alloc"},
        {[] { throw 42; }, u"Ultra textures: unexpected error"},
    };
    for (const Case& c : cases) {
        launcherReset();
        ui.posted.clear();
        g_ultraBuilder = [&c](const fs::path&, const ultra_build::BuildProgress&, std::string&, int) -> bool {
            c.thrower();
            return false;
        };
        start();
        ultraBuild(false);
        EXPECT_TRUE(g_busy.load());
        ui.pump();
        EXPECT_EQ(ui.text(g_status), c.status);
        EXPECT_FALSE(g_busy.load());
        EXPECT_TRUE(ui.enabled(g_play));
        EXPECT_EQ(ui.done_posted().size(), 1u);
    }
}

TEST_F(UltraWorker, ThrowingBuilderOnARealThread) {
    ui.threads_real = true;
    g_ultraBuilder = [](const fs::path&, const ultra_build::BuildProgress& p, std::string&, int) -> bool {
        p(0.5, "half");
        throw std::runtime_error("late failure");
    };
    start();
    ultraBuild(false);
    lui_msg m;
    // The loop ends by itself once the worker is gone and its messages are handled.
    while (ui.get_message(&m)) ui.dispatch(m);
    EXPECT_FALSE(g_busy.load());
    EXPECT_EQ(ui.text(g_status), u"Ultra textures: late failure");
}

TEST_F(UltraWorker, ThreadStartFailureLeavesNotBusy) {
    ui.threads_fail = true;
    start();
    ultraBuild(true);
    EXPECT_FALSE(g_busy.load());
    EXPECT_TRUE(ui.enabled(g_play));
    EXPECT_EQ(ui.text(g_status), u"Ultra textures: The build could not be started.");
}

TEST_F(UltraWorker, SecondStartWhileBusyDropped) {
    start();
    g_busy = true;
    ultraBuild(false);
    EXPECT_EQ(ui.threads_started, 0);
    g_busy = false;
}

TEST_F(UltraWorker, SuccessFromPlayStartsGame) {
    builder_reporting({{1.0, "Ultra textures ready: 0 pictures"}});
    start();
    ultraBuild(true);
    ui.pump();
    EXPECT_EQ(ui.window(g_progress)->pos, 1000);
    ASSERT_EQ(ui.started.size(), 1u);
    EXPECT_FALSE(ui.window(g_hwnd)->alive);
}

TEST_F(UltraWorker, StatusStringsAreFreedByTheWindow) {
    // Every posted status reaches the window, which frees it (ASan: no leak,
    // no use after free when the text is shown).
    std::vector<std::pair<double, std::string>> calls;
    for (int i = 0; i < 40; i++) calls.push_back({i / 40.0, std::string(100, 'x')});
    builder_reporting(calls, true, "boom");
    start();
    ultraBuild(false);
    const size_t posts = status_posts().size();
    EXPECT_GE(posts, 5u);
    const size_t before = ui.statuses.size();
    ui.pump();
    EXPECT_EQ(ui.statuses.size() - before, posts);
    EXPECT_EQ(ui.queued(), 0u);
}

}  // namespace
