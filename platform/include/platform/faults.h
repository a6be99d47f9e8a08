// Hardware exceptions of the process: one ordered chain of handlers (Windows:
// a vectored exception handler; Linux: SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGTRAP on an alternate signal stack), an unhandled-exception handler after
// it, and a neutral view of the faulting thread's context so that register
// traps decode and emulate the faulting instruction with the same code on
// both systems.
#pragma once
#include <cstddef>
#include <cstdint>

// Exception codes in the Windows numbering on both systems.
enum : uint32_t {
    PLAT_EXC_ACCESS_VIOLATION = 0xC0000005,
    PLAT_EXC_ILLEGAL_INSTRUCTION = 0xC000001D,
    PLAT_EXC_FLT_DENORMAL = 0xC000008D,
    PLAT_EXC_FLT_DIVIDE_BY_ZERO = 0xC000008E,
    PLAT_EXC_FLT_INEXACT = 0xC000008F,
    PLAT_EXC_FLT_INVALID = 0xC0000090,
    PLAT_EXC_FLT_OVERFLOW = 0xC0000091,
    PLAT_EXC_FLT_UNDERFLOW = 0xC0000093,
    PLAT_EXC_INT_DIVIDE_BY_ZERO = 0xC0000094,
    PLAT_EXC_INT_OVERFLOW = 0xC0000095,
    PLAT_EXC_PRIVILEGED_INSTRUCTION = 0xC0000096,
    PLAT_EXC_STACK_OVERFLOW = 0xC00000FD,
    PLAT_EXC_BREAKPOINT = 0x80000003,
    PLAT_EXC_SINGLE_STEP = 0x80000004,
};

enum plat_fault_kind {
    PLAT_FAULT_ACCESS,       // access violation; fault_address and is_write are valid
    PLAT_FAULT_SINGLE_STEP,  // the trap flag fired after one instruction
    PLAT_FAULT_BREAKPOINT,
    PLAT_FAULT_ARITHMETIC,   // integer or floating-point divide, overflow ...
    PLAT_FAULT_ILLEGAL,      // illegal or privileged instruction
    PLAT_FAULT_OTHER,        // anything else (software exceptions on Windows)
};

// General registers in the x86-64 encoding order (the ModRM register numbers).
enum plat_reg {
    PLAT_RAX, PLAT_RCX, PLAT_RDX, PLAT_RBX, PLAT_RSP, PLAT_RBP, PLAT_RSI, PLAT_RDI,
    PLAT_R8, PLAT_R9, PLAT_R10, PLAT_R11, PLAT_R12, PLAT_R13, PLAT_R14, PLAT_R15,
    PLAT_REG_COUNT
};

inline constexpr uint64_t PLAT_EFLAGS_TF = 0x100;  // single-step (trap) flag

// The faulting thread's state. Handlers may change regs, xmm, rip and eflags;
// the changes take effect when a handler answers PLAT_FAULT_CONTINUE_EXECUTION.
struct plat_fault {
    uint32_t code;           // PLAT_EXC_* (or the system's own code for others)
    plat_fault_kind kind;
    uint64_t rip;
    uint64_t regs[PLAT_REG_COUNT];
    uint64_t eflags;
    alignas(16) uint8_t xmm[16][16];
    uint64_t fault_address;  // access violations: the address touched
    int is_write;            // access violations: 1 write, 0 read or execute
    void* host;              // the system's own record (EXCEPTION_POINTERS* / ucontext_t*)
};

enum {
    PLAT_FAULT_CONTINUE_SEARCH = 0,
    PLAT_FAULT_CONTINUE_EXECUTION = -1,
};

typedef int (*plat_fault_handler)(plat_fault* fault);
struct plat_fault_registration;

// Puts `handler` at the front of the chain (it sees every exception before the
// handlers added earlier). Installs the process-wide hooks on first use.
// Returns null when the hooks cannot be installed.
plat_fault_registration* plat_fault_add_first(plat_fault_handler handler);
// Takes a handler out of the chain; null is ignored.
void plat_fault_remove(plat_fault_registration* registration);

// The handler that sees an exception no chain handler took. It may end the
// process, continue execution, or continue the search, which gives the
// system's default handling (the process ends). Null removes it.
void plat_fault_set_unhandled(plat_fault_handler handler);

// Prepares the calling thread for handling its own faults (Linux: an
// alternate signal stack, so even a stack overflow reaches the handlers). The
// thread that installs the hooks gets it then; every other thread that may
// fault calls it once. Harmless to call twice. Returns false on failure.
bool plat_fault_thread_init();

// Copies up to `bytes` from host `address`, stopping at the first page that
// cannot be read; never faults. Returns the number of bytes copied. For
// reports that read memory which may be gone (a thread's stack).
size_t plat_read_memory(uint64_t address, void* out, size_t bytes);

// A symbol for a host code address: name (up to name_size - 1 characters) and
// the distance from its start. False when none is known.
bool plat_symbol_of_address(uint64_t address, char* name, size_t name_size, uint64_t* displacement);
