// The compiler library is searched once per process and never unloaded. The
// cache needs no lock: each writer writes its own temporary file and
// publishes it by a rename, so two threads writing one key leave one whole
// file.
#include "gpu/shader_cache.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/d3d11_host.h"
#include "platform/hostsync.h"
#include "platform/program_image.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/env.h"

namespace {

// Null means the host's compiler; gpu_hlsl chooses between the two on every call.
plat_hlsl_compiler* s_test_compiler;
bool s_compiler_tried;
// The release store to s_has_compile comes after the writes of s_has_blob and s_d3dcompiler_name,
// so a thread that sees it true through an acquire load may read both.
std::atomic<bool> s_has_compile, s_has_blob;
const char* s_d3dcompiler_name;

// Cache folder decision, taken once: 0 not yet, 1 being taken, 2 taken.
// (The compile thread may be the first to need it.)
std::atomic<int> s_folder_state;
// This flag, s_folder and s_sep are written while s_folder_state is 1 and may be read by other
// threads once they have seen 2.
bool s_cache_on;
std::string s_folder;
char s_sep = '\\';
std::string s_program_path_for_tests;
bool s_program_path_set;

// One byte more than the 32-byte header that dxbc_container_ok reads, so a file with nothing after
// its header is refused by size alone.
constexpr size_t kMinFile = 33;
constexpr size_t kMaxFile = 67108863;

// The cache starts off and is turned on by the last line alone, so every early return leaves
// shaders compiling without files. A switch value that begins with 0 ends it before any folder is
// made.
void decide_folder() {
    s_cache_on = false;
    const char* v = vavodo_cgetenv("VAVODO_SHADER_CACHE");
    if (v && v[0] == '0') return;
    char path[1024];
    if (s_program_path_set) {
        if (s_program_path_for_tests.size() >= sizeof path) return;
        strcpy(path, s_program_path_for_tests.c_str());
    } else if (!plat_program_path(path, sizeof path)) {
        return;
    }
    const size_t n = strlen(path);
    if (n < 1 || n > 259) return;
    const char* slash = strrchr(path, '\\');
    const char* fwd = strrchr(path, '/');
    // Both separators are accepted and the later one wins: "C:\games/app.exe" gives the folder
    // "C:\games/shadercache" and the separator '/'. A path without either gives a folder relative
    // to the current directory.
    if (fwd && (!slash || fwd > slash)) slash = fwd;
    std::string folder = slash ? std::string(path, slash + 1 - path) : std::string();
    folder += "shadercache";
    if (folder.size() > 259 || !plat_make_folder(folder.c_str())) return;
    s_sep = slash ? *slash : '\\';
    s_folder = folder;
    s_cache_on = true;
}

// The thread that moves the state from 0 to 1 decides; the others yield until it reads 2. The
// release store of 2, paired with the acquire loads, makes the folder and the flag visible to
// them.
void decide_folder_once() {
    if (s_folder_state.load(std::memory_order_acquire) == 2) return;
    int expected = 0;
    if (s_folder_state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
        decide_folder();
        s_folder_state.store(2, std::memory_order_release);
        return;
    }
    while (s_folder_state.load(std::memory_order_acquire) != 2) hs_yield();
}

uint32_t get32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// The file's bytes when it holds a usable container. `present` tells a
// missing file from a refused one.
bool read_cached(const std::string& path, std::vector<uint8_t>* out, bool* present) {
    *present = false;
    FILE* f = plat_fopen_read(path.c_str());
    if (!f) return false;
    *present = true;
    bool ok = false;
    if (fseek(f, 0, SEEK_END) == 0) {
        const long size = ftell(f);
        // A failed ftell gives -1, which falls below the minimum; the maximum bounds the
        // allocation made from the file's size.
        if (size >= static_cast<long>(kMinFile) && size <= static_cast<long>(kMaxFile) && fseek(f, 0, SEEK_SET) == 0) {
            out->resize(static_cast<size_t>(size));
            ok = fread(out->data(), 1, out->size(), f) == out->size() && dxbc_container_ok(out->data(), out->size());
        }
    }
    fclose(f);
    // A refused file leaves no bytes behind, so the caller can hand the same vector on to the
    // compiler.
    if (!ok) out->clear();
    return ok;
}

// The key is padded to 16 digits, so every name has the same length: key 0x1F becomes
// "000000000000001f.dxbc". Needs s_folder, so call it only after the folder decision turned the
// cache on.
std::string cache_path(uint64_t key) {
    char name[32];
    snprintf(name, sizeof name, "%016" PRIx64 ".dxbc", key);
    return s_folder + s_sep + name;
}

}  // namespace

plat_hlsl_compiler* gpu_hlsl() { return s_test_compiler ? s_test_compiler : plat_hlsl_host_compiler(); }

void gpu_set_hlsl_for_tests(plat_hlsl_compiler* compiler) { s_test_compiler = compiler; }

int d3dcompiler_load() {
    if (s_compiler_tried) return s_has_compile.load(std::memory_order_acquire);
    s_compiler_tried = true;
    static const char* const kNames[] = {"d3dcompiler_47.dll", "d3dcompiler_46.dll", "d3dcompiler_45.dll",
                                         "d3dcompiler_44.dll", "d3dcompiler_43.dll"};
    for (const char* name : kNames) {
        plat_hlsl_library lib = gpu_hlsl()->load(name);
        if (!lib.loaded) continue;
        // Stored even when the library lacks the compile entry point; a later library overwrites
        // it, and nobody consults it while s_has_compile is false.
        s_has_blob.store(lib.has_blob, std::memory_order_relaxed);
        if (lib.has_compile) {
            s_d3dcompiler_name = name;
            s_has_compile.store(true, std::memory_order_release);
            mk_dbg("[D3D11] shader compiler: %s\n", name);
            return 1;
        }
    }
    mk_dbg("[D3D11] no HLSL compiler (d3dcompiler_47.dll or _43.dll); using the software renderer. Installing the "
           "DirectX End-User Runtime gives one.\n");
    return 0;
}

const char* d3dcompiler_name() { return s_has_compile.load(std::memory_order_acquire) ? s_d3dcompiler_name : nullptr; }

// An FNV-1a style hash: each byte is xored in, then multiplied. The source name is not part of it,
// so compiles that differ only there share a file.
uint64_t shader_cache_key(const char* library, const char* source, size_t length, const char* entry,
                          const char* target, uint32_t flags) {
    uint64_t h = 0x984CF77ED1CBE7D5ull;
    auto feed = [&h](const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 0x100000001B3ull;
    };
    if (library) feed(library, strlen(library));
    feed(source, length);
    // The terminator is hashed too, which keeps entry "ab" with target "c" apart from "a" with
    // "bc". Null hashes like an empty string.
    feed(entry ? entry : "", entry ? strlen(entry) + 1 : 1);
    feed(target ? target : "", target ? strlen(target) + 1 : 1);
    const uint8_t low = flags & 0xFF;
    feed(&low, 1);
    // The upper 24 flag bits go in by one xor; the last multiplication, by an odd constant,
    // spreads them upwards without merging two different values.
    h ^= flags >> 8;
    return h * 0xC5527B8A51D3D2DBull;
}

bool dxbc_container_ok(const uint8_t* p, size_t n) {
    if (n < 32 || memcmp(p, "DXBC", 4) != 0 || get32(p + 24) != n) return false;
    const uint64_t chunks = get32(p + 28);
    // In 64 bits, so a huge chunk count cannot wrap round to a small table. With 2 chunks the
    // table ends at 40, and each offset must lie from 40 to n - 8.
    const uint64_t table_end = 32 + 4 * chunks;
    if (table_end > n) return false;
    for (uint64_t i = 0; i < chunks; i++) {
        const uint64_t at = get32(p + 32 + 4 * i);
        if (at < table_end || at + 8 > n) return false;
    }
    return true;
}

// Answers from the cache file, else compiles and stores. A cache hit returns 0 with empty errors,
// so warnings from the first compile are not seen again.
uint32_t mk_D3DCompile(const char* source, size_t length, const char* source_name, const char* entry,
                       const char* target, uint32_t flags, std::vector<uint8_t>* code, std::string* errors,
                       std::string* cached_from) {
    code->clear();
    errors->clear();
    if (cached_from) cached_from->clear();
    if (!s_has_compile.load(std::memory_order_acquire)) return PLAT_D3D_E_NOTIMPL;
    const uint64_t key = shader_cache_key(s_d3dcompiler_name, source, length, entry, target, flags);
    std::string path;
    if (s_has_blob.load(std::memory_order_relaxed)) {
        decide_folder_once();
        if (s_cache_on) path = cache_path(key);
    }
    // An empty path means no caching for this compile: the folder decision is off or the library
    // has no blob support.
    if (!path.empty()) {
        bool present = false;
        if (read_cached(path, code, &present)) {
            if (cached_from) *cached_from = path;
            return 0;
        }
        if (present) mk_dbg("[D3D11] shader cache: %s is damaged; compiled again\n", path.c_str());
    }
    const uint32_t hr = gpu_hlsl()->compile(source, length, source_name, entry, target, flags, code, errors);
    // Failed or empty results are not stored, so they are tried again at the next call.
    if (!path.empty() && hr < 0x80000000u && !code->empty()) plat_file_write_replace(path.c_str(), code->data(), code->size());
    return hr;
}

// At most two rounds. Check compile before make: when compiling fails, make is reported as 0
// although nothing was made.
shader_made compile_and_make(const char* source, size_t length, const char* source_name, const char* entry,
                             const char* target, uint32_t flags, std::vector<uint8_t>* code, std::string* errors,
                             const std::function<uint32_t(const std::vector<uint8_t>&)>& make) {
    std::string cached;
    shader_made r{mk_D3DCompile(source, length, source_name, entry, target, flags, code, errors, &cached), 0};
    // A zero result without any code is turned into a failure, so compile == 0 always comes with
    // code.
    if (r.compile >= 0x80000000u || code->empty()) return {r.compile ? r.compile : PLAT_D3D_E_FAIL, 0};
    r.make = make(*code);
    if (r.make == 0 || cached.empty()) return r;
    // A file that passed the header check but that the device refuses.
    mk_dbg("[D3D11] shader cache: %s is damaged; compiled again\n", cached.c_str());
    // Deleted before the second round, since mk_D3DCompile would otherwise answer with the same
    // bytes again.
    plat_file_delete(cached.c_str());
    r.compile = mk_D3DCompile(source, length, source_name, entry, target, flags, code, errors);
    if (r.compile >= 0x80000000u || code->empty()) return {r.compile ? r.compile : PLAT_D3D_E_FAIL, 0};
    r.make = make(*code);
    return r;
}

void shader_cache_set_program_path_for_tests(const char* path) {
    s_program_path_set = path != nullptr;
    s_program_path_for_tests = path ? path : "";
}

// Setting the state to 0 makes the next compile decide the folder again. The test compiler and the
// test program path stay as set.
void shader_cache_reset_for_tests() {
    s_compiler_tried = false;
    s_has_compile = s_has_blob = false;
    s_d3dcompiler_name = nullptr;
    s_folder_state = 0;
    s_cache_on = false;
    s_folder.clear();
}
