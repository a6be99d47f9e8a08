/*
 * Compiles HLSL by exchanging files with a separate program. hlsl_to_spirv writes numbered sources
 * and a list into a temporary directory, runs the program once on it, and reads back a .spv and a
 * .log per source.
 */
#include "support/hlsl_spirv.h"

#ifndef _WIN32
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/program_image.h"
#include "support/test_files.h"

namespace vavodo_test {

namespace {

// The compiler sits beside the test programs.
std::filesystem::path compiler_path() {
    char self[4096];
    // A bare name leaves the shell to look for the program on PATH.
    if (!plat_program_path(self, sizeof self)) return "hlsl_spirv";
    return std::filesystem::path(self).parent_path() / "hlsl_spirv";
}

}  // namespace

std::vector<HlslSpirv> hlsl_to_spirv(const std::vector<HlslSource>& sources) {
    TempDir dir("hlsl_spirv");
    std::string list;
    for (size_t i = 0; i < sources.size(); i++) {
        const std::string file = std::to_string(i) + ".hlsl";
        write_all(dir.path() / file, sources[i].text);
        // One line per source, such as "vert main 0 0.hlsl".
        list += sources[i].stage + " " + sources[i].entry + " " + (sources[i].shifted ? "1" : "0") + " " + file + "\n";
    }
    write_all(dir.path() / "list", list);
    const std::filesystem::path compiler = compiler_path();
    const int rc = std::system(("'" + compiler.string() + "' '" + dir.path().string() + "'").c_str());
    EXPECT_EQ(rc, 0) << compiler << " did not run to its end";
    std::vector<HlslSpirv> out(sources.size());
    for (size_t i = 0; i < sources.size(); i++) {
        const std::filesystem::path base = dir.path() / (std::to_string(i) + ".hlsl");
        HlslSpirv& r = out[i];
        r.log = read_all(base.string() + ".log");
        const std::string code = read_all(base.string() + ".spv");
        // The .spv file's existence decides acceptance, not the exit code, which covers the whole
        // batch.
        r.accepted = std::filesystem::exists(base.string() + ".spv");
        r.code.resize(code.size() / 4);
        if (!r.code.empty()) memcpy(r.code.data(), code.data(), r.code.size() * 4);
        // Gives a refusal a reason even when the program died before writing this log.
        if (!r.accepted && r.log.empty())
            r.log = "no output from " + compiler.string() + " (exit " + std::to_string(rc) + ")";
    }
    return out;
}

}  // namespace vavodo_test
#endif
