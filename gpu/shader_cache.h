// The HLSL compiler and the on-disk shader cache. Every shader of the
// Direct3D 11 back end is compiled through mk_D3DCompile; compiled blobs are
// kept in "shadercache" beside the program, named by a 64-bit key of
// everything that decides the output.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class plat_hlsl_compiler;

// The compiler the back end uses: the host's, or the one a test set (null
// restores the host's). Set it before d3dcompiler_load.
plat_hlsl_compiler* gpu_hlsl();
void gpu_set_hlsl_for_tests(plat_hlsl_compiler* compiler);

// 1 when a compiler entry point is known; the first call searches (newest
// library first) and logs what it found, later calls answer from memory.
int d3dcompiler_load();
// The library that supplied the compiler; null before or without one.
const char* d3dcompiler_name();

// The cache key of one compile.
uint64_t shader_cache_key(const char* library, const char* source, size_t length, const char* entry,
                          const char* target, uint32_t flags);
// Whether `size` bytes hold a DXBC container whose header fits the file: the
// magic, the total-size field, the chunk count and every chunk offset.
bool dxbc_container_ok(const uint8_t* bytes, size_t size);

// Compiles like D3DCompile (no macros, no include handler), answering from
// the cache when a usable file is there and writing the result to it
// otherwise. 0x80004001 without a compiler. `cached_from` (optional)
// receives the cache file the code came from, empty when it was compiled.
uint32_t mk_D3DCompile(const char* source, size_t length, const char* source_name, const char* entry,
                       const char* target, uint32_t flags, std::vector<uint8_t>* code, std::string* errors,
                       std::string* cached_from = nullptr);

// Compiles and makes device objects from the code with `make` (0 when they
// were made). When `make` refuses code that came from the cache, the file is
// deleted and the shader compiled once more without it.
struct shader_made {
    uint32_t compile;  // the compiler's result (0: code came back)
    uint32_t make;     // make's result (only when compile is 0)
};
shader_made compile_and_make(const char* source, size_t length, const char* source_name, const char* entry,
                             const char* target, uint32_t flags, std::vector<uint8_t>* code, std::string* errors,
                             const std::function<uint32_t(const std::vector<uint8_t>&)>& make);

// Tests: the program path the cache folder is derived from (null: the real
// one), and forgetting the compiler and the folder decision.
void shader_cache_set_program_path_for_tests(const char* path);
void shader_cache_reset_for_tests();
