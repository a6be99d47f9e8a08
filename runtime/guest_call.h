// Host code calling guest functions, and the helpers translated code calls
// for instructions that have no plain host form.
#pragma once
#include <csetjmp>
#include <cstdint>

#include "runtime/dispatch.h"

// The fake return address mk_gcall pushes.
enum : uint32_t { VAVODO_GCALL_RETURN = 0x000D19A2 };

// Runs the guest function at `target` (dispatch table only) with `count`
// stack arguments (args[0] at the lowest address) and ecx = `self`. Returns
// its eax; the caller's eax, ebx, ecx, edx, esi, edi and esp come back as they
// were. An address not in the table returns 0 with nothing changed.
uint32_t mk_gcall(uint32_t target, uint32_t self, int count, const uint32_t* args);
uint32_t mk_guest_esp();

uint32_t vavodo_eflags_read();
void vavodo_eflags_write(uint32_t value);
void vavodo_cpuid(uint32_t* eax, uint32_t* ebx, uint32_t* ecx, uint32_t* edx);

// Guest setjmp/longjmp. The translated function calls
//   if (setjmp(*vavodo_setjmp_slot(B)) == 0) { ...guest setjmp fills B... }
// and a later vavodo_guest_longjmp(B, v) restores ebx, esi, edi, esp and the
// frame registers from B and resumes there.
jmp_buf* vavodo_setjmp_slot(uint32_t guest_buffer);
int vavodo_guest_longjmp(uint32_t guest_buffer, uint32_t value);

void vavodo_debug_service(uint32_t service, uint32_t argument);

// The guest's rdtsc: the console processor's time-stamp counter (733,333,333
// ticks per second), on the runtime's clock. Translated code reads the
// counter only through this.
uint64_t vavodo_rdtsc();

// Instrumentation for translated code built with tracing.
void vavodo_trace_enter(const char* name, uint32_t address);
void vavodo_trace_exit(const char* name, uint32_t address);
void vavodo_trace_esp(const char* name, const char* place);
void prof_report();
