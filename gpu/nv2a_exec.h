// NV2A method execution: every method the pushbuffer walk produces ends here,
// on the render thread in ring mode or on the walking thread otherwise.
#pragma once
#include <cstdint>

// Flips executed so far (atomic access): the hang watchdog's, the frame
// clock's and the window's measure of progress.
extern uint32_t g_nv2a_flips;

void nv2a_pb_exec_method(uint32_t subchannel, uint32_t method, uint32_t parameter);
// A method block of the render ring; `done` words of the same block were
// executed already (an increasing method continues at method + 4 * done).
void nv2a_pb_exec_block(uint32_t code, const uint32_t* words, uint32_t count, uint32_t done);
// Method headers with their data.
void nv2a_pb_exec_raw(const uint32_t* words, uint32_t count);
// Data words of subchannel 0's inline-array method 0x1818.
void nv2a_pb_exec_inline(const uint32_t* words, uint32_t count);
// Data words of the transform-constant window.
void nv2a_pb_exec_consts(const uint32_t* words, uint32_t count);

void note_unhandled(uint32_t method, uint32_t parameter);
uint32_t grp_of(uint32_t method);
void record_tex_reg(uint32_t method, uint32_t value);
// Colour formats that are swizzled (the compressed codes 12, 14, 15 included):
// their size comes from the format word.
bool nv2a_tex_format_swizzled(uint32_t format);

// Guest address of an NV2A memory offset.
uint32_t dma_resolve(uint32_t offset);
// Base of the DMA object `handle` from the hash table in instance memory; 0 when absent.
uint32_t dma_object_base(uint32_t handle);

// The block code of the render ring for a method run.
inline uint32_t pb_block_code(uint32_t subchannel, uint32_t method, bool non_increasing) {
    return 0xFFF00000u | (non_increasing ? 1u << 19 : 0u) | ((subchannel & 7) << 16) | (method & 0xFFFF);
}

// Unhandled-method records, for the executor report.
struct nv2a_unhandled {
    uint32_t method, count, last;
};
const nv2a_unhandled* nv2a_unhandled_records(int* count);

// Methods executed (words of blocks included); the frame report differences it.
extern uint64_t g_gpu_cmd_count;
// Inline words dropped at the buffer cap.
extern uint64_t g_inline_dropped;

// The last 32 texture register writes {method, value}, oldest first.
int nv2a_tex_reg_log(uint32_t (*out)[2], int max);

// Tests only: while set, sees every method that reaches nv2a_pb_exec_method.
extern void (*g_nv2a_exec_probe)(uint32_t subchannel, uint32_t method, uint32_t parameter);

// Rereads the executor's switches (tests vary them).
void nv2a_exec_settings_reload();
// Tests only: the draw entry reads its switch again on the next draw
// (nv2a_state_reset_for_tests calls it).
void draw_entry_reset_for_tests();
