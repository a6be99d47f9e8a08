// The movie device's programs go through the graphics back end's compile
// routine and cache (one routine, one cache folder, one key): each movie
// program's arguments reach the compiler unchanged, its file is named by
// the key computed here byte by byte, a second compile is read from that
// file, and the same program compiled by a graphics user lands in the same
// file. The recording compiler stands in for the host's.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shader_cache.h"
#include "runtime/env.h"
#include "support/d3d11_fake.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;
using vavodo_test::FakeHlslCompiler;

// One user's arguments. A null source name is the gamma pass's "none".
struct Program {
    const char* user;
    const char* source_name;
    const char* entry;
    const char* target;
    uint32_t flags;
};

const Program kMoviePrograms[] = {
    {"gamma pass vertex shader", nullptr, "vs", "vs_4_0", 0},
    {"gamma pass pixel shader", nullptr, "ps", "ps_4_0", 0},
    {"fixed-function vertex shader", "vs_ffp", "main", "vs_5_0", 0},
    {"fixed-function pixel shader", "ps_ffp", "main", "ps_5_0", 0},
    {"combiner pixel shader", "ps_combiner", "main", "ps_5_0", 0x8000},
    {"translated vertex shader", "nv2a_vsh", "main", "vs_5_0", 0x8000},
};

// The key, byte by byte: 64-bit FNV-1a (prime 0x100000001B3) from the basis
// 0x984CF77ED1CBE7D5 over the library's file name, the source, the entry
// point and the target each with its terminating zero, and the low byte of
// the flags; then the remaining flag bits folded in by exclusive-or and the
// whole multiplied by 0xC5527B8A51D3D2DB. This is the graphics back end's
// key, which the movie programs share so that both fill one cache.
uint64_t expected_key(const std::string& library, const std::string& source, const char* entry, const char* target,
                      uint32_t flags) {
    std::vector<uint8_t> bytes(library.begin(), library.end());
    bytes.insert(bytes.end(), source.begin(), source.end());
    for (const char* s : {entry, target}) {
        for (const char* c = s ? s : ""; *c; ++c) bytes.push_back(static_cast<uint8_t>(*c));
        bytes.push_back(0);
    }
    bytes.push_back(static_cast<uint8_t>(flags & 0xFF));
    uint64_t h = 0x984CF77ED1CBE7D5ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    h ^= flags >> 8;
    return h * 0xC5527B8A51D3D2DBull;
}

class MovieShaderCompile : public testing::Test {
protected:
    void SetUp() override {
        mk_setenv("VAVODO_SHADER_CACHE", nullptr);
        mk_env_reset_for_tests();
        shader_cache_reset_for_tests();
        shader_cache_set_program_path_for_tests((dir.path() / "game.exe").string().c_str());
        gpu_set_hlsl_for_tests(&compiler);
        testing::internal::CaptureStderr();
        loaded = d3dcompiler_load();
        load_log = testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        gpu_set_hlsl_for_tests(nullptr);
        shader_cache_set_program_path_for_tests(nullptr);
        shader_cache_reset_for_tests();
        mk_env_reset_for_tests();
    }
    static std::string text_of(const Program& p) {
        return std::string("// ") + p.user + "\nfloat4 " + p.entry + "() : SV_Target { return 0.25; }\n";
    }
    uint32_t compile(const std::string& text, const char* source_name, const Program& p, std::vector<uint8_t>* code,
                     std::string* from) {
        std::string errors;
        return mk_D3DCompile(text.data(), text.size(), source_name, p.entry, p.target, p.flags, code, &errors, from);
    }
    fs::path file_of(uint64_t key) const {
        char name[32];
        std::snprintf(name, sizeof name, "%016llx.dxbc", static_cast<unsigned long long>(key));
        return dir.path() / "shadercache" / name;
    }
    size_t files() const {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir.path() / "shadercache", ec)) n += e.is_regular_file();
        return n;
    }

    vavodo_test::TempDir dir{"movie_shader_compile"};
    FakeHlslCompiler compiler;
    int loaded = 0;
    std::string load_log;
};

TEST_F(MovieShaderCompile, EachMovieProgramReachesTheCompilerAndItsKeyedFile) {
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(load_log, "[D3D11] shader compiler: d3dcompiler_47.dll\n");
    size_t made = 0;
    for (const Program& p : kMoviePrograms) {
        SCOPED_TRACE(p.user);
        const std::string text = text_of(p);
        std::vector<uint8_t> code;
        std::string from;
        ASSERT_EQ(compile(text, p.source_name, p, &code, &from), 0u);
        EXPECT_TRUE(from.empty()) << "compiled, not read";
        const FakeHlslCompiler::Call call = compiler.calls().back();
        EXPECT_EQ(call.source, text);
        EXPECT_EQ(call.source_name, p.source_name ? p.source_name : "");
        EXPECT_EQ(call.entry, p.entry);
        EXPECT_EQ(call.target, p.target);
        EXPECT_EQ(call.flags, p.flags);

        const uint64_t key = expected_key("d3dcompiler_47.dll", text, p.entry, p.target, p.flags);
        EXPECT_EQ(shader_cache_key(d3dcompiler_name(), text.data(), text.size(), p.entry, p.target, p.flags), key);
        ASSERT_TRUE(fs::exists(file_of(key))) << file_of(key);
        EXPECT_EQ(vavodo_test::read_all(file_of(key)), std::string(code.begin(), code.end()));
        EXPECT_EQ(files(), ++made);

        // Compiled again: read from that file, the compiler not asked.
        const int compiles = compiler.compiles();
        std::vector<uint8_t> again;
        ASSERT_EQ(compile(text, p.source_name, p, &again, &from), 0u);
        EXPECT_EQ(compiler.compiles(), compiles);
        EXPECT_EQ(fs::path(from), file_of(key));
        EXPECT_EQ(again, code);
    }
    // Only the first user's search logged its line.
    testing::internal::CaptureStderr();
    EXPECT_EQ(d3dcompiler_load(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(MovieShaderCompile, AKnownKeyPinsTheByteOrder) {
    // Worked out apart from this program over the bytes
    // "d3dcompiler_47.dll", "x", "main\0", "vs_5_0\0", 0x00, then 0 folded
    // in and the final multiply.
    const uint64_t key = 0xC9AFD5368E9C19EAull;
    EXPECT_EQ(expected_key("d3dcompiler_47.dll", "x", "main", "vs_5_0", 0), key);
    EXPECT_EQ(shader_cache_key("d3dcompiler_47.dll", "x", 1, "main", "vs_5_0", 0), key);
}

TEST_F(MovieShaderCompile, TheMovieDeviceAndAGraphicsUserShareOneFile) {
    // The same text, entry point, target and flags under each side's own
    // source name (which takes no part in the key), in both orders.
    const Program ffp_ps = kMoviePrograms[3];
    const Program combiner = kMoviePrograms[4];
    struct Order {
        const char* first;
        const char* second;
        Program program;
    } orders[] = {{"ps_ffp", "nv2a_ps", ffp_ps}, {"nv2a_ps", "ps_combiner", combiner}};
    for (const Order& o : orders) {
        SCOPED_TRACE(std::string(o.first) + " then " + o.second);
        const std::string text = text_of(o.program);
        std::vector<uint8_t> first, second;
        std::string from;
        ASSERT_EQ(compile(text, o.first, o.program, &first, &from), 0u);
        const int compiles = compiler.compiles();
        ASSERT_EQ(compile(text, o.second, o.program, &second, &from), 0u);
        EXPECT_EQ(compiler.compiles(), compiles) << "the second side reads the first side's file";
        EXPECT_EQ(fs::path(from),
                  file_of(expected_key("d3dcompiler_47.dll", text, o.program.entry, o.program.target,
                                       o.program.flags)));
        EXPECT_EQ(second, first);
    }
    EXPECT_EQ(files(), 2u);
}

}  // namespace
