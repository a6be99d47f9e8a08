// Vertex programs of the movie device: programs in the console's 128-bit
// instruction format, held in 128 slots (handles 0x10000 to 0x1007F),
// translated into HLSL vertex shaders on their first draw, cached with their
// input layouts, and fed 192 float4 constants.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct plat_d3d_vertex_shader;
struct plat_d3d_input_layout;
struct plat_d3d_buffer;

inline constexpr uint32_t VSH_MAX_INSTRUCTIONS = 136;
inline constexpr uint32_t VSH_SLOTS = 128;
inline constexpr uint32_t VSH_CACHE_ENTRIES = 64;
inline constexpr uint32_t VSH_LAYOUTS_PER_ENTRY = 16;
inline constexpr uint32_t VSH_CONSTANTS = 192;
inline constexpr uint32_t VSH_HANDLE_BASE = 0x10000;
inline constexpr size_t VSH_TEXT_CAPACITY = 16 * 1024;

// At device creation: clears slots, cache and constants and makes the
// constant buffer (its result on failure).
uint32_t d3d8_vsh_init();
// At the device's final release.
void d3d8_vsh_shutdown();
// Stores `count` instructions (four words each; at most 136 are kept) in the
// lowest free slot and gives its handle.
uint32_t d3d8_vsh_create_shader(const uint32_t* words, int32_t count, uint32_t* handle_out);
uint32_t d3d8_vsh_delete_shader(uint32_t handle);
inline bool d3d8_vsh_is_programmable(uint32_t value) { return value > 0xFFFF; }
// SetVertexShaderConstant: registers first .. first + count - 1 (those below
// 192) from `data`, uploaded at the next draw.
void d3d8_vsh_set_constant(int32_t first, const float* data, uint32_t count);
// First step of every draw's preparation: 1 when a translated shader, its
// input layout and its constants are bound, else 0 (the fixed-function
// vertex path then serves the draw).
int d3d8_vsh_prepare_draw(uint32_t value);

// One decoded instruction.
struct vsh_operand {
    uint32_t kind;  // 0 temporary, 1 input, 2 constant
    uint32_t reg;
    bool negate;
    uint8_t swizzle[4];  // 0 x, 1 y, 2 z, 3 w
    bool relative;       // constant indexed relative to a0
};
struct vsh_destination {
    int32_t temp;     // temporary register, -1 for none
    uint32_t output;  // output register address, 255 for none
    uint32_t mask;    // bit 3 x, bit 2 y, bit 1 z, bit 0 w
};
struct vsh_instruction {
    uint32_t mac;
    vsh_operand a, b, c;
    vsh_destination mac_dest;
    uint32_t ilu;
    vsh_operand ilu_operand;  // a copy of operand C
    vsh_destination ilu_dest;
    bool last;
};
struct vsh_program {
    vsh_instruction instructions[VSH_MAX_INSTRUCTIONS];
    uint32_t count;
    uint16_t input_mask;  // bit v: input register v is read
};

// Decodes up to min(count, 136) instructions, stopping after the first one
// whose last bit is set.
void d3d8_vsh_parse(const uint32_t* words, uint32_t count, vsh_program* out);
// The HLSL text of a parsed program into `buffer` of `size` bytes: its
// length, or -1 when the text does not fit (a program cut short would
// compile into another program).
int d3d8_vsh_generate_hlsl(const vsh_program& program, char* buffer, size_t size);

// The state, for tests. In a namespace of its own: the graphics back end has
// globals of similar names in the same process.
namespace d3d8_vsh {
struct slot {
    uint32_t words[VSH_MAX_INSTRUCTIONS * 4];
    uint32_t count;
    bool in_use;
};
struct layout_entry {
    uint32_t key;
    plat_d3d_input_layout* layout;
};
struct cache_entry {
    uint32_t hash;
    bool in_use;
    // The program's instruction bytes: a hash match with other bytes is
    // another program.
    std::vector<uint8_t> program;
    plat_d3d_vertex_shader* shader;
    std::vector<uint8_t> bytecode;
    layout_entry layouts[VSH_LAYOUTS_PER_ENTRY];
    uint32_t layout_count;
    uint16_t input_mask;
};
extern slot g_vsh_slots[VSH_SLOTS];
extern uint32_t g_vsh_slot_count;
extern cache_entry g_vsh_cache[VSH_CACHE_ENTRIES];
extern float g_vsh_constants[VSH_CONSTANTS][4];
// 0 while the constants still have to be uploaded, 1 once they are.
extern uint32_t g_vsh_constants_dirty;
extern plat_d3d_buffer* g_vsh_cb;
}  // namespace d3d8_vsh

// The 32-bit hash the cache is keyed by (FNV-1a over the instruction bytes).
uint32_t d3d8_vsh_hash(const void* bytes, size_t size);
