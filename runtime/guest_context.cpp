/*
 * Defines the guest register set that translated code and the runtime helpers share through
 * globals. Each host thread has its own copy, so guest state passes between functions on one
 * thread without locks; the memory offset at the end is the exception, a single value for the
 * whole process.
 */
#include "runtime/guest_context.h"

thread_local constinit uint32_t g_fs_base = 0x4000;
thread_local constinit uint32_t g_eax = 0;
thread_local constinit uint32_t g_ecx = 0;
thread_local constinit uint32_t g_edx = 0;
thread_local constinit uint32_t g_esp = 0;
thread_local constinit uint32_t g_ebx = 0;
thread_local constinit uint32_t g_esi = 0;
thread_local constinit uint32_t g_edi = 0;
thread_local constinit uint32_t g_seh_ebp = 0;
thread_local constinit uint32_t g_ebp = 0;
thread_local constinit uint32_t g_df = 0;

thread_local constinit double g_fp_stack[8] = {};
// The stack wraps: starting from 0, the first push moves the top to 7.
thread_local constinit uint32_t g_fp_top = 0;
thread_local constinit uint32_t g_fp_control_word = 0;
thread_local constinit int32_t g_fp_cmp = 0;
thread_local constinit uint32_t g_fp_cc = 0;

thread_local constinit vavodo_mm g_mm0 = {}, g_mm1 = {}, g_mm2 = {}, g_mm3 = {}, g_mm4 = {}, g_mm5 = {},
                                 g_mm6 = {}, g_mm7 = {};
thread_local constinit vavodo_xmm g_xmm0 = {}, g_xmm1 = {}, g_xmm2 = {}, g_xmm3 = {}, g_xmm4 = {}, g_xmm5 = {},
                                  g_xmm6 = {}, g_xmm7 = {};

thread_local constinit uint32_t s_eflags_image = 0;
thread_local constinit uint32_t s_jmp_used = 0;
// Only the first s_jmp_used entries are live; later ones may hold stale buffers.
thread_local constinit vavodo_jmp_slot s_jmp[VAVODO_JMP_SLOTS] = {};
thread_local constinit uint32_t s_watch_stepping = 0;
thread_local constinit uint32_t s_ac97_stepping = 0;

#include "runtime/guest_memory.h"

uintptr_t g_xbox_mem_offset;
