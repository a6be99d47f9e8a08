// Where the controller libraries come from: XInput only from the Windows
// system folder, SDL2 only from the program's folder (Windows) or the
// system's loader (Linux); a library planted in the current folder is never
// opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/input_pads.h"
#include "support/test_files.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;

// Restores the current folder.
class InFolder {
public:
    // The old folder is stored before the body changes to the new one. If that change throws, the
    // object never existed and its destructor does not run, so there is nothing to restore.
    explicit InFolder(const fs::path& to) : back_(fs::current_path()) { fs::current_path(to); }
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test program.
    ~InFolder() {
        std::error_code ec;
        fs::current_path(back_, ec);
    }

private:
    fs::path back_;
};

TEST(PadLibraries, NullArgumentsAreRefused) {
    EXPECT_EQ(plat_library_open_system(nullptr), nullptr);
    EXPECT_EQ(plat_library_symbol(nullptr, "XInputGetState"), nullptr);
    // There is no result to compare: closing null only has to return without a crash.
    plat_library_close(nullptr);
}

#ifdef _WIN32

TEST(PadLibraries, XInputComesFromTheSystemFolder) {
    plat_library* lib = plat_library_open_system("xinput1_4.dll");
    // Either of the two libraries will do, so the test fails only when neither can be opened.
    if (!lib) lib = plat_library_open_system("xinput9_1_0.dll");
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(plat_library_symbol(lib, "XInputGetState"), nullptr);
    EXPECT_EQ(plat_library_symbol(lib, "NoSuchFunction"), nullptr);
    plat_library_close(lib);
}

TEST(PadLibraries, PlantedLibrariesInTheCurrentFolderAreIgnored) {
    const char* root = std::getenv("SystemRoot");
    ASSERT_NE(root, nullptr);
    // The planted files are copies of a real system library, so a refusal comes from the folder
    // they lie in and not from unreadable content.
    fs::path source;
    for (const char* name : {"xinput1_4.dll", "xinput9_1_0.dll", "version.dll"}) {
        fs::path p = fs::path(root) / "system32" / name;
        if (fs::exists(p)) {
            source = p;
            break;
        }
    }
    ASSERT_FALSE(source.empty());
    vavodo_test::TempDir dir("pads_planted");
    fs::copy_file(source, dir.path() / "vavodo_planted.dll");
    fs::copy_file(source, dir.path() / "SDL2.dll");
    // Declared after dir and therefore destroyed before it, so the program has left the folder by
    // the time dir goes; Windows does not remove a current folder.
    InFolder here(dir.path());
    EXPECT_EQ(plat_library_open_system("vavodo_planted.dll"), nullptr);
    EXPECT_EQ(plat_library_open("vavodo_planted.dll"), nullptr) << "program or system folder only";
    plat_library* system = plat_library_open("version.dll");
    EXPECT_NE(system, nullptr) << "the system folder is searched";
    plat_library_close(system);
    // No SDL2.dll beside the test program: the current folder's copy is not taken.
    EXPECT_EQ(plat_pads_open_sdl(), nullptr);
}

#else

TEST(PadLibraries, NoXInputOutsideWindows) {
    // The list includes libc.so.6, which can be loaded on Linux, so the null result does not
    // depend on the library being absent.
    for (const char* name : {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll", "libc.so.6"})
        EXPECT_EQ(plat_library_open_system(name), nullptr) << name;
}

TEST(PadLibraries, OtherLibrariesComeFromTheSystemLoader) {
    plat_library* libc = plat_library_open("libc.so.6");
    ASSERT_NE(libc, nullptr);
    EXPECT_NE(plat_library_symbol(libc, "strlen"), nullptr);
    plat_library_close(libc);
    EXPECT_EQ(plat_library_open("d3dcompiler_47.dll"), nullptr);
}

TEST(PadLibraries, SdlComesFromTheSystemLoader) {
    plat_library* lib = plat_pads_open_sdl();
    // A missing SDL2 skips the test instead of failing it, as the library is an optional package.
    if (!lib) VAVODO_SKIP_WANTING(vavodo_test::kLinuxTier) << "libSDL2-2.0.so.0 is not installed (package libsdl2-2.0-0)";
    // Every name in the table has to resolve, and the message names the one that did not.
    for (int i = 0; i < PLAT_SDL_API_COUNT; i++)
        EXPECT_NE(plat_library_symbol(lib, plat_sdl_api_names[i]), nullptr) << plat_sdl_api_names[i];
    plat_library_close(lib);
}

#endif

}  // namespace
