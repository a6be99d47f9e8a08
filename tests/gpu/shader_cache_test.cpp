// The compiler search and the shader cache, with the recording compiler and
// a cache folder beside a test program path.
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/shader_cache.h"
#include "runtime/env.h"
#include "support/d3d11_fake.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;
using vavodo_test::FakeD3dDevice;
using vavodo_test::FakeHlslCompiler;

// Compiles one small shader again and again through mk_D3DCompile, with a fake compiler that
// records its calls and a cache folder in a temporary directory. As the inputs stay the same,
// compile() and key_file() name the same cache entry, and a test can plant, damage or compare that
// file between compiles. The number of recorded compiles tells whether an answer came from the
// file or from the compiler. The cache settings, the program path and the compiler are global, so
// the fixture sets them for each test and clears them afterwards.
const std::string kSource = "float4 ps(float4 p : SV_Position) : SV_Target { return p; }";

class ShaderCacheTest : public testing::Test {
protected:
    void SetUp() override {
        mk_setenv("VAVODO_SHADER_CACHE", nullptr);
        use_program_path((dir.path() / "game.exe").string());
    }
    // The global compiler pointer is taken back before the fixture's own compiler is destroyed.
    void TearDown() override {
        gpu_set_hlsl_for_tests(nullptr);
        shader_cache_set_program_path_for_tests(nullptr);
        shader_cache_reset_for_tests();
        mk_setenv("VAVODO_SHADER_CACHE", nullptr);
        mk_env_reset_for_tests();
    }
    // Starts the cache over for a new program path. The resets come first, so the library search
    // and the switches are done afresh, and the compiler must be in place before d3dcompiler_load.
    // The search logs the library it finds; that line is swallowed here so that tests can compare
    // the log of their own step exactly.
    void use_program_path(const std::string& p) {
        shader_cache_reset_for_tests();
        mk_env_reset_for_tests();
        shader_cache_set_program_path_for_tests(p.c_str());
        gpu_set_hlsl_for_tests(&compiler);
        testing::internal::CaptureStderr();
        d3dcompiler_load();
        testing::internal::GetCapturedStderr();
    }
    // On return, from holds the path of the cache file that supplied the code, or is empty when
    // the compiler made it.
    uint32_t compile(std::vector<uint8_t>* code, std::string* from = nullptr) {
        std::string errors;
        return mk_D3DCompile(kSource.data(), kSource.size(), "test", "ps", "ps_5_0", 0x8000, code, &errors, from);
    }
    fs::path folder() const { return dir.path() / "shadercache"; }
    // Must repeat the arguments of compile() and the library the fixture's compiler loads, or it
    // would name another file. 16 hex digits, ".dxbc" and the terminator take 22 of the 32
    // characters.
    fs::path key_file() const {
        char name[32];
        snprintf(name, sizeof name, "%016llx.dxbc",
                 static_cast<unsigned long long>(
                     shader_cache_key("d3dcompiler_47.dll", kSource.data(), kSource.size(), "ps", "ps_5_0", 0x8000)));
        return folder() / name;
    }
    // The error code makes a missing folder give an empty list in place of an exception.
    std::vector<fs::path> files() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder(), ec)) out.push_back(e.path());
        return out;
    }
    static std::string bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

    vavodo_test::TempDir dir{"shader_cache"};
    FakeHlslCompiler compiler;
};

TEST_F(ShaderCacheTest, SearchTakesTheNewestLibraryWithACompilerAndRemembersIt) {
    FakeHlslCompiler fresh;
    // Versions 47 and 45 are not in the list and fail to load. 46 loads but has no compile
    // function, so the search goes on to 44, which has one but lacks D3DCreateBlob.
    fresh.libraries = {{"d3dcompiler_46.dll", {true, false, true}}, {"d3dcompiler_44.dll", {true, true, false}}};
    shader_cache_reset_for_tests();
    gpu_set_hlsl_for_tests(&fresh);
    testing::internal::CaptureStderr();
    EXPECT_EQ(d3dcompiler_load(), 1);
    // The second call must answer from memory: the log has one line and the list of loads does not
    // grow.
    EXPECT_EQ(d3dcompiler_load(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[D3D11] shader compiler: d3dcompiler_44.dll\n");
    EXPECT_EQ(fresh.loads(), (std::vector<std::string>{"d3dcompiler_47.dll", "d3dcompiler_46.dll",
                                                          "d3dcompiler_45.dll", "d3dcompiler_44.dll"}));
    // The last loaded library had no D3DCreateBlob: no cache.
    std::vector<uint8_t> code;
    EXPECT_EQ(compile(&code), 0u);
    EXPECT_FALSE(fs::exists(folder()));
}

TEST_F(ShaderCacheTest, WithoutACompilerNothingCompiles) {
    compiler.libraries.clear();
    shader_cache_reset_for_tests();
    testing::internal::CaptureStderr();
    EXPECT_EQ(d3dcompiler_load(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[D3D11] no HLSL compiler"), std::string::npos);
    // Starts with a byte in it, to show that a failed compile empties the caller's buffer. The
    // result is E_NOTIMPL.
    std::vector<uint8_t> code{1};
    EXPECT_EQ(compile(&code), 0x80004001u);
    EXPECT_TRUE(code.empty());
    EXPECT_EQ(compiler.compiles(), 0);
}

TEST_F(ShaderCacheTest, EveryInputOfTheKeyChangesIt) {
    const char* s = kSource.data();
    const size_t n = kSource.size();
    const uint64_t base = shader_cache_key("d3dcompiler_47.dll", s, n, "ps", "ps_5_0", 0x8000);
    // Each entry changes one input of the base key; the second drops only the closing brace of the
    // source.
    const uint64_t others[] = {
        shader_cache_key("d3dcompiler_43.dll", s, n, "ps", "ps_5_0", 0x8000),
        shader_cache_key("d3dcompiler_47.dll", s, n - 1, "ps", "ps_5_0", 0x8000),
        shader_cache_key("d3dcompiler_47.dll", s, n, "vs", "ps_5_0", 0x8000),
        shader_cache_key("d3dcompiler_47.dll", s, n, "ps", "vs_5_0", 0x8000),
        shader_cache_key("d3dcompiler_47.dll", s, n, "ps", "ps_5_0", 0),
        shader_cache_key("d3dcompiler_47.dll", s, n, "ps", "ps_5_0", 0x8001),
        shader_cache_key("d3dcompiler_47.dll", s, n, nullptr, "ps_5_0", 0x8000),
    };
    for (uint64_t k : others) EXPECT_NE(k, base);
    // No entry point feeds one zero byte, as an empty name does.
    EXPECT_EQ(shader_cache_key("x", s, n, nullptr, nullptr, 0), shader_cache_key("x", s, n, "", "", 0));
}

TEST_F(ShaderCacheTest, ASecondCompileIsReadFromTheFile) {
    std::vector<uint8_t> first, second;
    std::string from;
    ASSERT_EQ(compile(&first, &from), 0u);
    EXPECT_EQ(from, "");
    ASSERT_TRUE(fs::exists(key_file()));
    EXPECT_EQ(vavodo_test::read_all(key_file()), bytes(first));
    ASSERT_EQ(compile(&second, &from), 0u);
    EXPECT_EQ(second, first);
    EXPECT_EQ(fs::path(from), key_file());
    // Two compile() calls but one recorded compile: the second answer came from the file.
    EXPECT_EQ(compiler.compiles(), 1);
    const auto calls = compiler.calls();
    EXPECT_EQ(calls[0].source_name, "test");
    EXPECT_EQ(calls[0].flags, 0x8000u);
}

TEST_F(ShaderCacheTest, TheSmallestContainerIsAcceptedAndOneByteLessIsNot) {
    fs::create_directories(folder());
    // A DXBC container has a 32-byte header with its total size at byte 24. The size field agrees
    // with the file here, so only the minimum length can refuse it.
    std::string small(32, '\0');
    small.replace(0, 4, "DXBC");
    small[24] = 32;
    vavodo_test::write_all(key_file(), small);
    std::vector<uint8_t> code;
    testing::internal::CaptureStderr();
    ASSERT_EQ(compile(&code), 0u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(compiler.compiles(), 1) << "32 bytes are too few";

    std::string ok(33, '\0');
    ok.replace(0, 4, "DXBC");
    // One byte more than the header, with a chunk count of zero, so there are no chunk offsets to
    // check. The compile count stays at 1 because this file is taken as it is.
    ok[24] = 33;
    vavodo_test::write_all(key_file(), ok);
    ASSERT_EQ(compile(&code), 0u);
    EXPECT_EQ(bytes(code), ok);
    EXPECT_EQ(compiler.compiles(), 1);
}

TEST_F(ShaderCacheTest, SwitchedOffTheCacheMakesAndReadsNothing) {
    mk_setenv("VAVODO_SHADER_CACHE", "0");
    // Run again because SetUp has already set the cache up with the switch cleared.
    use_program_path((dir.path() / "game.exe").string());
    std::vector<uint8_t> code;
    ASSERT_EQ(compile(&code), 0u);
    ASSERT_EQ(compile(&code), 0u);
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_EQ(compiler.compiles(), 2);
}

TEST_F(ShaderCacheTest, AProgramPathOf260CharactersSwitchesTheCacheOff) {
    const std::string stem = (dir.path() / "").string();
    // With its terminator, a path of 259 characters just fills 260.
    for (size_t length : {259u, 260u}) {
        // Removes the file written for 259, which would otherwise still be there when 260 is
        // checked.
        fs::remove_all(folder());
        // The stem ends in a separator, so the padding forms only the file name and both programs
        // share the same folder.
        use_program_path(stem + std::string(length - stem.size(), 'p'));
        std::vector<uint8_t> code;
        ASSERT_EQ(compile(&code), 0u);
        EXPECT_EQ(fs::exists(key_file()), length == 259) << length;
    }
}

TEST_F(ShaderCacheTest, TwoThreadsCompilingOneKeyLeaveOneWholeFile) {
    // The delay keeps the first compile running while the second starts, so both can miss the
    // cache and write the same entry.
    compiler.delay_ms = 20;
    std::vector<uint8_t> a, b;
    std::thread t([&] { compile(&a); });
    compile(&b);
    t.join();
    EXPECT_EQ(a, b);
    const auto left = files();
    // Exactly one file may remain, so a temporary file left by either thread fails the test too.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0], key_file());
    EXPECT_EQ(vavodo_test::read_all(key_file()), bytes(a));
}

TEST_F(ShaderCacheTest, ADamagedFileIsCompiledAgainRewrittenAndLoggedOnce) {
    const std::string good = bytes(vavodo_test::fake_dxbc("good"));
    std::string wrong_size = good;
    wrong_size[24] ^= 1;
    std::string chunk_outside = good;
    // Byte 32 is the start of the first chunk offset, right after the header.
    chunk_outside[32] = 0x7F;
    std::string random(100, '\0');
    for (size_t i = 0; i < random.size(); i++) random[i] = static_cast<char>(i * 37 + 11);
    random.replace(0, 4, "DXBC");
    std::string huge(64u * 1024 * 1024, '\0');
    huge.replace(0, 4, "DXBC");
    const uint32_t huge_size = static_cast<uint32_t>(huge.size());
    // The size field is set before the last byte is added, so it says 64 MB while the file holds
    // one byte more.
    memcpy(&huge[24], &huge_size, 4);
    huge.push_back('\0');
    const struct {
        const char* name;
        std::string content;
    } rows[] = {
        {"cut short", good.substr(0, good.size() - 3)},
        {"wrong size field", wrong_size},
        {"chunk offset outside", chunk_outside},
        {"random bytes", random},
        {"empty", ""},
        {"64 MB + 1", huge},
    };
    for (const auto& row : rows) {
        fs::create_directories(folder());
        vavodo_test::write_all(key_file(), row.content);
        // The compiler is shared by all rows, so each row counts from where the last one ended.
        const int before = compiler.compiles();
        std::vector<uint8_t> code;
        testing::internal::CaptureStderr();
        EXPECT_EQ(compile(&code), 0u) << row.name;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(compiler.compiles(), before + 1) << row.name;
        // The damaged file must be replaced by the fresh code, not merely passed over.
        EXPECT_EQ(vavodo_test::read_all(key_file()), bytes(code)) << row.name;
        // Comparing the whole log shows that the message appears once and nothing else is written.
        EXPECT_EQ(log, "[D3D11] shader cache: " + key_file().string() + " is damaged; compiled again\n") << row.name;
    }
}

TEST_F(ShaderCacheTest, ACachedBlobTheDeviceRefusesIsDeletedAndCompiledAgain) {
    std::vector<uint8_t> refused = vavodo_test::fake_dxbc("tampered");
    refused.back() ^= 0x20;  // the header holds; the device's checksum does not
    fs::create_directories(folder());
    vavodo_test::write_all(key_file(), bytes(refused));
    FakeD3dDevice device;
    plat_d3d_pixel_shader* ps = nullptr;
    std::vector<uint8_t> code;
    std::string errors;
    testing::internal::CaptureStderr();
    // The callback receives the cached code first. When the device refuses it, the file is
    // dropped, the source is compiled and the callback runs a second time with the new code.
    shader_made r = compile_and_make(kSource.data(), kSource.size(), "test", "ps", "ps_5_0", 0x8000, &code, &errors,
                                     [&](const std::vector<uint8_t>& c) {
                                         return device.create_pixel_shader(c.data(), c.size(), &ps);
                                     });
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.compile, 0u);
    EXPECT_EQ(r.make, 0u);
    ASSERT_NE(ps, nullptr);
    // One refused creation from the cached code and one that succeeded, with a single compile
    // between them.
    EXPECT_EQ(device.count(FakeD3dDevice::PS), 2);
    EXPECT_EQ(compiler.compiles(), 1);
    // The file must now hold the code the device accepted.
    EXPECT_EQ(vavodo_test::read_all(key_file()), bytes(FakeD3dDevice::code_of(ps)));
    EXPECT_EQ(log, "[D3D11] shader cache: " + key_file().string() + " is damaged; compiled again\n");
    ps->release();
    EXPECT_EQ(device.live(), 0);
}

TEST_F(ShaderCacheTest, ACompileErrorIsReturnedAndNothingIsWritten) {
    compiler.fail_when = [](const FakeHlslCompiler::Call&) { return true; };
    std::vector<uint8_t> code;
    std::string errors;
    EXPECT_EQ(mk_D3DCompile(kSource.data(), kSource.size(), "test", "ps", "ps_5_0", 0, &code, &errors),
              PLAT_D3D_E_FAIL);
    EXPECT_EQ(errors, "fake compile error");
    // This holds whether the folder is empty or was never made.
    EXPECT_TRUE(files().empty());
}

}  // namespace
