// The real launcher window (Windows tier, under Wine with a virtual display):
// the program opens its window with every control and its text, and its
// picture is kept as a test artefact.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <lodepng.h>

#include <memory>
#include <cstdio>

#include "launcher/launcher.h"
#include "platform/launcher_ui.h"
#include "platform/profile.h"
#include "platform/program_image.h"
#include "support/test_files.h"
#include "ultra_build/pack_files.h"

namespace fs = std::filesystem;

namespace VAVODO_TEST_FILE {

#ifdef _WIN32
std::u16string lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    return s;
}
#endif

#ifdef _WIN32
// Runs a copy of the launcher in a folder of its own and looks at the window
// of class `cls`; its picture goes to the test artefacts as `picture`.
lui_probe run_launcher(const std::u16string& args, const std::u16string& cls, const char* picture,
                       fs::path* folder_out = nullptr) {
    lui_probe probe;
    char self[1024];
    EXPECT_TRUE(plat_program_path(self, sizeof self));
    // The test programs live one folder below the programs.
    const fs::path built = fs::path(self).parent_path().parent_path() / VAVODO_LAUNCHER_EXE;
    EXPECT_TRUE(fs::exists(built)) << built;
    static std::vector<std::unique_ptr<vavodo_test::TempDir>> dirs;  // kept until the program ends
    dirs.push_back(std::make_unique<vavodo_test::TempDir>("launcher_window"));
    const fs::path dir = dirs.back()->path();
    if (folder_out) *folder_out = dir;
    const fs::path exe = dir / VAVODO_LAUNCHER_EXE;
    std::error_code ec;
    fs::copy_file(built, exe, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_TRUE(plat_launcher_probe(exe.u16string(), dir.u16string(), args, cls, 60000, &probe))
        << "no window of that class appeared";
    if (probe.width <= 100 || probe.height <= 100) {
        ADD_FAILURE() << "no picture of the window";
        return probe;
    }
    // Saved for people to look at, and not one flat colour.
    std::vector<unsigned char> rgba(probe.bgra.size());
    size_t distinct = 0;
    for (size_t p = 0; p < probe.bgra.size(); p += 4) {
        rgba[p] = probe.bgra[p + 2];
        rgba[p + 1] = probe.bgra[p + 1];
        rgba[p + 2] = probe.bgra[p];
        rgba[p + 3] = 255;
        if (probe.bgra[p] != probe.bgra[0] || probe.bgra[p + 1] != probe.bgra[1]) distinct++;
    }
    EXPECT_GT(distinct, size_t(probe.width));
    const char* env = std::getenv("VAVODO_ARTEFACT_DIR");
    const fs::path artefacts = env && *env ? fs::path(env) : fs::current_path() / "test-artefacts";
    fs::create_directories(artefacts, ec);
    const fs::path png = artefacts / picture;
    EXPECT_EQ(lodepng::encode(ultra_build::path_utf8(png), rgba, unsigned(probe.width), unsigned(probe.height)), 0u);
    std::printf("picture: %s\n", ultra_build::path_utf8(png).c_str());
    return probe;
}

// The status of a launcher without game files: a build without the
// release's digest says that first.
std::u16string not_installed() {
    if (std::string(VAVODO_TEST_BUILD_DIGEST).empty()) return W(noDigestMessage());
    return u"Game files not installed yet. Select your The Marrowgate (USA) Xbox ISO or extracted disc folder.";
}

const lui_probe_control* find(const lui_probe& p, int id) {
    for (const lui_probe_control& c : p.controls)
        if (c.id == id) return &c;
    return nullptr;
}
#endif

TEST(LauncherWindow, OpensWithItsControlsAndTexts) {
#ifndef _WIN32
    GTEST_SKIP() << "the real window exists on the Windows tier";
#else
    fs::path dir;
    const lui_probe probe = run_launcher(u"", u"MarrowgateLauncher", "launcher_window.png", &dir);
    EXPECT_EQ(probe.title, u"The Marrowgate Vavodoiled");

    struct Want {
        std::u16string cls, text;
        int id;
        bool visible;
    } want[] = {
        {u"static", u"The Thornveil: The Marrowgate  -  native PC vavodoilation", -1, true},
        {u"static", not_installed(), 111, true},
        {u"msctls_progress32", u"", 110, true},
        {u"button", u"Install from ISO\u2026", 100, true},
        {u"button", u"Use extracted folder\u2026", 101, true},
        {u"button", u"Show the game window", 106, true},
        {u"button", u"Write a log file (for bug reports)", 107, true},
        {u"button", u"Graphics settings\u2026", 112, true},
        {u"button", u"Controls\u2026", 113, true},
        {u"static", u"Language (game and launcher):", -1, true},
        {u"combobox", u"English", 114, true},
        {u"button", u"Play", 108, true},
        {u"button", u"Open folder", 109, true},
        {u"static", u"", -1, false},  // no cover picture
    };
    ASSERT_EQ(probe.controls.size(), std::size(want));
    for (size_t i = 0; i < probe.controls.size(); i++) {
        const lui_probe_control& c = probe.controls[i];
        EXPECT_EQ(lower(c.cls), want[i].cls) << i;
        EXPECT_EQ(c.text, want[i].text) << i;
        EXPECT_EQ(c.id, want[i].id) << i;
        EXPECT_EQ(c.visible, want[i].visible) << i;
        if (want[i].visible) { EXPECT_GT(c.rect.right - c.rect.left, 0) << i; }
    }
    // Closed by WM_CLOSE: the check boxes were saved and the program ended normally.
    EXPECT_EQ(probe.exit_code, 0);
    EXPECT_TRUE(fs::exists(dir / "marrowgate_vavodo.ini"));
#endif
}

TEST(LauncherWindow, GraphicsDialogFromTheCommandLine) {
#ifndef _WIN32
    GTEST_SKIP() << "the real window exists on the Windows tier";
#else
    fs::path dir;
    const lui_probe probe = run_launcher(u"--graphics", u"MarrowgateGfx", "graphics_dialog.png", &dir);
    EXPECT_EQ(probe.title, u"Graphics settings");
    EXPECT_EQ(probe.controls.size(), 31u * 2 + 1 + 3);
    ASSERT_FALSE(probe.controls.empty());
    EXPECT_EQ(probe.controls[0].text, u"Renderer");
    ASSERT_NE(find(probe, 400), nullptr);
    EXPECT_EQ(find(probe, 400)->text, u"Direct3D 11");
    ASSERT_NE(find(probe, 430), nullptr);
    EXPECT_EQ(find(probe, 430)->text, u"Extras unlocked from the start (progress counts)");
    ASSERT_NE(find(probe, 300), nullptr);
    EXPECT_EQ(find(probe, 300)->text, u"OK");
    EXPECT_EQ(probe.exit_code, 0);
    // Measured in the dialog's font: every label shows all its lines, every
    // combo box its widest choice beside the drop-down button.
    EXPECT_GT(probe.arrow_width, 0);
    for (const lui_probe_control& c : probe.controls) {
        const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
        const std::string name(c.text.begin(), c.text.end());
        if (lower(c.cls) == u"static" && c.id == -1 && !c.text.empty()) { EXPECT_LE(c.text_height, h) << name; }
        if (lower(c.cls) == u"combobox") { EXPECT_LE(c.widest_item + probe.arrow_width + 8, w) << c.id; }
    }
    // Closed, not OK: nothing but the main window's check boxes was written.
    char buf[64];
    const std::string ini = ultra_build::path_utf8(dir / "marrowgate_vavodo.ini");
    plat_profile_get_string("Display", "renderer", "absent", buf, sizeof buf, ini.c_str());
    EXPECT_STREQ(buf, "absent");
#endif
}

TEST(LauncherWindow, ControlsDialogFromTheCommandLine) {
#ifndef _WIN32
    GTEST_SKIP() << "the real window exists on the Windows tier";
#else
    const lui_probe probe = run_launcher(u"--controls", u"MarrowgateCtl", "controls_dialog.png");
    EXPECT_EQ(probe.title, u"Controls");
    ASSERT_NE(find(probe, 700), nullptr);
    EXPECT_EQ(find(probe, 700)->text, u"K, Mouse Left, Space");
    ASSERT_NE(find(probe, 804), nullptr);
    EXPECT_EQ(find(probe, 804)->text, u"LB");
    ASSERT_NE(find(probe, 924), nullptr);
    EXPECT_EQ(find(probe, 924)->text, u"\u00D7");
    EXPECT_EQ(find(probe, 816), nullptr);
    EXPECT_EQ(probe.exit_code, 0);
#endif
}

}  // namespace
