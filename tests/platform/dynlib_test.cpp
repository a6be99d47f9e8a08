// Libraries by full path (only absolute paths are ever tried, so a library
// planted in the current folder can never be picked up by a bare or relative
// name), and the one Direct3D 11 library of the process.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/d3d11_library.h"
#include "platform/dynlib.h"
#include "platform/system.h"

namespace VAVODO_TEST_FILE {

TEST(Dynlib, OpenPathTakesOnlyFullPaths) {
    struct Case {
        const char* path;
        const char* why;
    };
    // The last row is the only one with a full path for its platform, so it covers a missing file,
    // while the rows above cover the form of the path.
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
namespace VAVODO_TEST_FILE {

TEST(Dynlib, OpenPathLoadsAFullPath) {
    char* root = plat_env_get("SystemRoot");
    ASSERT_NE(root, nullptr);
    const std::string path = std::string(root) + "\\system32\\kernel32.dll";
    // The path holds its own copy of the text by now, so the buffer can go before the library is
    // opened.
    free(root);
    plat_library* lib = plat_library_open_path(path.c_str());
    ASSERT_NE(lib, nullptr) << path;
    EXPECT_NE(plat_library_symbol(lib, "GetTickCount"), nullptr);
    plat_library_close(lib);
}

}  // namespace
#endif

// The Direct3D 11 library: decided by the first device that asks, its lines
// logged then only, on a fake host.
namespace VAVODO_TEST_FILE {

// Stands in for the file system: a name opens only if it is listed in files, and each attempt is
// recorded, failed ones too. Names for the system library carry a "system:" prefix, which keeps
// them apart from full paths.
struct LoaderFake {
    std::vector<std::string> files;  // what "exists"
    std::vector<std::string> opened;
    std::vector<std::string> lines;
    // The lambdas in host() and record_line capture nothing, so they find the fake through this
    // one shared pointer. It is null until host() runs, and only the latest fake is reachable.
    static LoaderFake*& current() {
        static LoaderFake* f;
        return f;
    }
    plat_library* open(const std::string& name) {
        opened.push_back(name);
        for (size_t k = 0; k < files.size(); k++)
            if (files[k] == name) return reinterpret_cast<plat_library*>(k + 1);
        return nullptr;
    }
    plat_d3d11_loader_host host() {
        // The fake has to outlive every call made through the returned host.
        current() = this;
        plat_d3d11_loader_host h{};
        h.open_system = [](const char* n) { return current()->open(std::string("system:") + n); };
        h.open_path = [](const char* p) { return current()->open(p); };
        // Handles are made-up numbers, so there is nothing to close.
        h.close = [](plat_library*) {};
        h.program_path = [](char* out, size_t size) {
            snprintf(out, size, "%s", "C:\\games\\vavodo.exe");
            return true;
        };
        return h;
    }
};

void record_line(const char* line) {
    LoaderFake::current()->lines.push_back(line);
}

TEST(D3d11Library, TheFirstAskDecidesForEveryDevice) {
    struct Case {
        const char* what;
        bool first_vulkan, second_vulkan;
        bool has_dxvk;
        size_t file;  // 1-based index into files of the library handed out
        int vulkan;
        size_t lines;
    };
    // With dxvk, files holds the system library, dxgi.dll and d3d11.dll, so handle 3 is the dxvk
    // d3d11.dll. Without it, a vulkan ask ends at handle 1, the system library, with vulkan 0 and
    // still one line logged.
    const Case cases[] = {
        {"plain, then vulkan asked", false, true, true, 1, 0, 0},
        {"vulkan with dxvk, then plain", true, false, true, 3, 1, 1},
        {"vulkan without dxvk, then vulkan", true, true, false, 1, 0, 1},
    };
    for (const Case& c : cases) {
        LoaderFake fake;
        fake.files = {"system:d3d11.dll"};
        if (c.has_dxvk) fake.files.insert(fake.files.end(), {"C:\\games\\dxvk\\dxgi.dll", "C:\\games\\dxvk\\d3d11.dll"});
        const plat_d3d11_loader_host h = fake.host();
        plat_d3d11_set_loader_for_tests(&h);
        // Forgets the previous case's decision; otherwise its handle would be returned again.
        plat_d3d11_library_reset_for_tests();
        plat_library* first = plat_d3d11_library(c.first_vulkan, record_line);
        const size_t opened = fake.opened.size();
        plat_library* second = plat_d3d11_library(c.second_vulkan, record_line);
        EXPECT_EQ(first, reinterpret_cast<plat_library*>(c.file)) << c.what;
        EXPECT_EQ(second, first) << c.what;
        EXPECT_EQ(fake.opened.size(), opened) << c.what << ": the second ask opens nothing";
        EXPECT_EQ(plat_d3d11_library_is_vulkan(), c.vulkan) << c.what;
        EXPECT_EQ(fake.lines.size(), c.lines) << c.what;
    }
    // The fakes are gone by here, so later tests must not inherit their loader or a made-up
    // handle.
    plat_d3d11_set_loader_for_tests(nullptr);
    plat_d3d11_library_reset_for_tests();
    plat_env_set("DXVK_CONFIG", nullptr);
}

TEST(D3d11Library, NoSystemLibraryIsNull) {
    LoaderFake fake;
    const plat_d3d11_loader_host h = fake.host();
    plat_d3d11_set_loader_for_tests(&h);
    plat_d3d11_library_reset_for_tests();
    EXPECT_EQ(plat_d3d11_library(false, nullptr), nullptr);
    // files is empty, so the first ask fails. The null is remembered like a success, and opened
    // stays at one entry.
    EXPECT_EQ(plat_d3d11_library(false, nullptr), nullptr);
    EXPECT_EQ(fake.opened.size(), 1u) << "tried once per process";
    plat_d3d11_set_loader_for_tests(nullptr);
    plat_d3d11_library_reset_for_tests();
}

}  // namespace
