// Libraries by full path: only absolute paths are ever tried, so a library
// planted in the current folder can never be picked up by a bare or relative name.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/dynlib.h"
#include "platform/system.h"

namespace {

TEST(Dynlib, OpenPathTakesOnlyFullPaths) {
    struct Case {
        const char* path;
        const char* why;
    };
    const Case refused[] = {
        {nullptr, "no path"},
        {"", "empty"},
        {"d3d11.dll", "bare name"},
        {"dxvk\\d3d11.dll", "relative, Windows separators"},
        {"dxvk/d3d11.dll", "relative"},
        {"./libc.so.6", "current folder"},
#ifdef _WIN32
        {"C:\\no\\such\\folder\\d3d11.dll", "absent"},
#else
        {"/no/such/folder/libd3d11.so", "absent"},
#endif
    };
    for (const Case& c : refused) EXPECT_EQ(plat_library_open_path(c.path), nullptr) << c.why;
}

}  // namespace

#ifdef _WIN32
namespace {

TEST(Dynlib, OpenPathLoadsAFullPath) {
    char* root = plat_env_get("SystemRoot");
    ASSERT_NE(root, nullptr);
    const std::string path = std::string(root) + "\\system32\\kernel32.dll";
    free(root);
    plat_library* lib = plat_library_open_path(path.c_str());
    ASSERT_NE(lib, nullptr) << path;
    EXPECT_NE(plat_library_symbol(lib, "GetTickCount"), nullptr);
    plat_library_close(lib);
}

}  // namespace
#endif
