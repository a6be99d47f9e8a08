// Vertex programs on the graphics card: the decoded program (s_vpd) is
// translated into HLSL (a plain variant reading constants from a buffer and
// a ring-constant variant reading them from the constant ring), cached by a
// hash of the microcode and compiled on a background thread, so that a draw
// never waits for the compiler.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "gpu/nv2a_state.h"
#include "gpu/sw3d.h"

struct plat_d3d_vertex_shader;
struct plat_d3d_input_layout;
struct plat_d3d_buffer;
struct hs_object;

enum hwvp_state : uint32_t { HWVP_WAITING = 0, HWVP_COMPILED = 1, HWVP_FAILED = 2 };

// Input layouts built against a kept bytecode (filled by the draw road).
struct hwvp_layout_cache {
    uint32_t desc[8][16];
    plat_d3d_input_layout* layout[8];
    uint32_t fill, next;
};

struct hwvp_entry {
    uint32_t key, count;
    // Written last (release) by whoever compiles; read with acquire.
    std::atomic<uint32_t> state;
    uint32_t code[NV2A_PROGRAM_SLOTS][4];
    uint32_t n_inputs;
    uint8_t inputs[16];  // ascending input register numbers
    uint32_t n_consts;   // highest constant read + 1; 192 with relative addressing
    plat_d3d_vertex_shader* vs;
    plat_d3d_input_layout* il;  // four-float inputs; only with inputs
    std::string text;           // plain HLSL; emptied after compiling
    std::atomic<int> claimed;   // taken by an exchange before compiling
    std::vector<uint8_t> bytecode;
    hwvp_layout_cache layouts;
    std::string ring_text;  // empty when the program has no inputs
    plat_d3d_vertex_shader* ring_vs;
    std::vector<uint8_t> ring_bytecode;
    hwvp_layout_cache ring_layouts;
};

inline constexpr uint32_t HWVP_MAX = 512;
inline constexpr uint32_t HWVP_CB_BYTES = 3072;  // 192 four-float constants

extern hwvp_entry* g_hwvp[HWVP_MAX];
extern std::atomic<uint32_t> g_hwvp_n;
extern plat_d3d_buffer* g_cb_vpc;
extern hs_object* g_hwvp_ev;
extern bool g_hwvp_on;
extern bool g_hwvp_user;  // the player's setting; device bring-up sets it
extern std::atomic<uint32_t> g_hwvp_compiled, g_hwvp_failed;

// The compiled entry of the current program, or null: the draw takes the
// processor path (not compiled yet, failed, denied, or the cache is full).
hwvp_entry* hwvp_lookup();
// Starts the machinery on the first call; whether it runs.
bool hwvp_enabled();
// Compiles an entry's texts and makes its shaders; sets the state last.
void hwvp_compile_one(hwvp_entry* e);

// Translation. Fills text, ring_text, the inputs and the constant count of
// `e` from `len` decoded records; a program that cannot be translated gets
// no text and state HWVP_FAILED.
void hwvp_translate(const vpd_instr* prog, uint32_t len, hwvp_entry* e);
// One operand as an HLSL expression (fits in 96 bytes).
void hwvp_src_expr(const vpd_operand& o, char out[96]);
// `text` with the first `marker` replaced by `with` (a copy when absent).
std::string hwvp_subst(const std::string& text, const char* marker, const char* with);

// The program key: FNV-1a 32 over the microcode words, XOR the count.
uint32_t hwvp_key(const uint32_t (*code)[4], uint32_t count);

// Tests: stop the compile thread and forget every vertex-program and
// combiner-shader entry and setting; force every key to one value (0: the
// real key).
void hwvp_reset_for_tests();
void hwvp_force_key_for_tests(uint32_t key);
