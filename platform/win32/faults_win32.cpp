// Exceptions on Windows: one vectored exception handler, registered first,
// runs the handler chain; the unhandled-exception filter runs the last
// handler. The thread's CONTEXT is translated to and from plat_fault.
#include "platform/faults.h"

#include <windows.h>
#include <dbghelp.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "../common/fault_chain.h"

// The handler's handle doubles as the installed mark. The filter needs its own flag, since
// SetUnhandledExceptionFilter returns the previous filter and a null from it doesn't mean failure.
static void* s_vectored;
static bool s_filter_set;

static void classify(const EXCEPTION_RECORD* record, plat_fault* f) {
    f->code = static_cast<uint32_t>(record->ExceptionCode);
    switch (f->code) {
    case PLAT_EXC_ACCESS_VIOLATION:
        f->kind = PLAT_FAULT_ACCESS;
        // The first parameter is 0 for a read, 1 for a write and 8 for a blocked execute, so an
        // execute fault is reported as not a write. The second is the address touched. Without
        // both, the fields keep the zeros from read_context.
        if (record->NumberParameters >= 2) {
            f->is_write = record->ExceptionInformation[0] == 1;
            f->fault_address = record->ExceptionInformation[1];
        }
        break;
    case PLAT_EXC_SINGLE_STEP: f->kind = PLAT_FAULT_SINGLE_STEP; break;
    case PLAT_EXC_BREAKPOINT: f->kind = PLAT_FAULT_BREAKPOINT; break;
    case PLAT_EXC_FLT_DENORMAL:
    case PLAT_EXC_FLT_DIVIDE_BY_ZERO:
    case PLAT_EXC_FLT_INEXACT:
    case PLAT_EXC_FLT_INVALID:
    case PLAT_EXC_FLT_OVERFLOW:
    case PLAT_EXC_FLT_UNDERFLOW:
    case PLAT_EXC_INT_DIVIDE_BY_ZERO:
    case PLAT_EXC_INT_OVERFLOW: f->kind = PLAT_FAULT_ARITHMETIC; break;
    case PLAT_EXC_ILLEGAL_INSTRUCTION:
    case PLAT_EXC_PRIVILEGED_INSTRUCTION: f->kind = PLAT_FAULT_ILLEGAL; break;
    default: f->kind = PLAT_FAULT_OTHER; break;
    }
}

// Clears the whole record first, because classify and the floating-point copy fill their fields
// only when they apply. The register order, with Rsp at index 4, must stay the same as in
// write_context.
static void read_context(EXCEPTION_POINTERS* ep, plat_fault* f) {
    memset(f, 0, sizeof *f);
    const CONTEXT* c = ep->ContextRecord;
    const DWORD64 regs[PLAT_REG_COUNT] = {c->Rax, c->Rcx, c->Rdx, c->Rbx, c->Rsp, c->Rbp, c->Rsi, c->Rdi,
                                          c->R8,  c->R9,  c->R10, c->R11, c->R12, c->R13, c->R14, c->R15};
    for (int r = 0; r < PLAT_REG_COUNT; r++) f->regs[r] = regs[r];
    f->rip = c->Rip;
    f->eflags = c->EFlags;
    // The constant has several bits, an architecture bit among them, so a plain nonzero test would
    // pass on any x64 context.
    if ((c->ContextFlags & CONTEXT_FLOATING_POINT) == CONTEXT_FLOATING_POINT)
        memcpy(f->xmm, &c->FltSave.XmmRegisters[0], sizeof f->xmm);
    // Points at the system's own record, which is valid only until the handler returns.
    f->host = ep;
    classify(ep->ExceptionRecord, f);
}

static void write_context(const plat_fault* f, EXCEPTION_POINTERS* ep) {
    CONTEXT* c = ep->ContextRecord;
    DWORD64* regs[PLAT_REG_COUNT] = {&c->Rax, &c->Rcx, &c->Rdx, &c->Rbx, &c->Rsp, &c->Rbp, &c->Rsi, &c->Rdi,
                                     &c->R8,  &c->R9,  &c->R10, &c->R11, &c->R12, &c->R13, &c->R14, &c->R15};
    for (int r = 0; r < PLAT_REG_COUNT; r++) *regs[r] = f->regs[r];
    c->Rip = f->rip;
    c->EFlags = static_cast<DWORD>(f->eflags);
    if ((c->ContextFlags & CONTEXT_FLOATING_POINT) == CONTEXT_FLOATING_POINT)
        memcpy(&c->FltSave.XmmRegisters[0], f->xmm, sizeof f->xmm);
}

// Called before any frame-based handler, so it also sees exceptions that a __try or catch further
// up would deal with; those must be passed on. When the chain takes the fault, its register
// changes go back into the context and the thread resumes at f.rip: left unchanged, that runs the
// faulting instruction again. If the chain declines, its changes are dropped.
static LONG CALLBACK on_vectored(EXCEPTION_POINTERS* ep) {
    if (fault_chain_empty()) return EXCEPTION_CONTINUE_SEARCH;
    plat_fault f;
    read_context(ep, &f);
    if (fault_run_chain(&f)) {
        write_context(&f, ep);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// Reached after the search for a handler has found none; resuming works as in on_vectored.
static LONG WINAPI on_unhandled(EXCEPTION_POINTERS* ep) {
    if (!fault_has_unhandled()) return EXCEPTION_CONTINUE_SEARCH;
    plat_fault f;
    read_context(ep, &f);
    if (fault_run_unhandled(&f)) {
        write_context(&f, ep);
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

// The guarantee covers the calling thread alone, so each further thread that needs it must make
// its own call.
bool plat_fault_thread_init() {
    // Room for the handlers when the fault is a stack overflow.
    ULONG bytes = 64 * 1024;
    SetThreadStackGuarantee(&bytes);
    return true;
}

bool fault_install_locked() {
    if (s_vectored) return true;
    // The 1 puts this handler at the front of the list. On failure the handle stays null, so a
    // later call tries again.
    s_vectored = AddVectoredExceptionHandler(1, on_vectored);
    if (s_vectored) plat_fault_thread_init();
    return s_vectored != nullptr;
}

bool fault_install_unhandled_locked() {
    if (!s_filter_set) {
        SetUnhandledExceptionFilter(on_unhandled);
        s_filter_set = true;
    }
    return true;
}

// DbgHelp is loaded on first use and is not thread-safe: one lookup at a time.
typedef BOOL(WINAPI* sym_initialize_fn)(HANDLE, PCSTR, BOOL);
typedef DWORD(WINAPI* sym_set_options_fn)(DWORD);
typedef BOOL(WINAPI* sym_from_addr_fn)(HANDLE, DWORD64, PDWORD64, PSYMBOL_INFO);

static std::mutex s_sym_lock;
static int s_sym_state;  // 0 not tried, 1 ready, -1 unavailable
static sym_from_addr_fn s_sym_from_addr;

bool plat_symbol_of_address(uint64_t address, char* name, size_t name_size, uint64_t* displacement) {
    // Busy means another report (maybe on this very thread) is looking up: skip.
    std::unique_lock<std::mutex> lock(s_sym_lock, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    if (s_sym_state == 0) {
        // Set before the attempt, so that a failure at any step below is remembered and not
        // retried at every lookup.
        s_sym_state = -1;
        HMODULE dbghelp = LoadLibraryA("dbghelp.dll");
        if (dbghelp) {
            auto init = reinterpret_cast<sym_initialize_fn>(
                reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymInitialize")));
            auto options = reinterpret_cast<sym_set_options_fn>(
                reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymSetOptions")));
            s_sym_from_addr = reinterpret_cast<sym_from_addr_fn>(
                reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymFromAddr")));
            if (init && s_sym_from_addr) {
                // Options go in before SymInitialize, which already enumerates the loaded modules:
                // deferred loading then puts off reading their symbols until they are needed.
                if (options) options(SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
                if (init(GetCurrentProcess(), nullptr, TRUE)) s_sym_state = 1;
            }
        }
    }
    if (s_sym_state != 1) return false;
    // SYMBOL_INFO ends in a one-character name array, and the extra bytes let the name run on past
    // it. SizeOfStruct must still give the bare structure's size.
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + 256];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    memset(buffer, 0, sizeof buffer);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = 255;
    DWORD64 disp = 0;
    if (!s_sym_from_addr(GetCurrentProcess(), address, &disp, symbol)) return false;
    if (name && name_size) {
        strncpy(name, symbol->Name, name_size - 1);
        // strncpy writes no terminator when the name fills the space: with name_size 8,
        // "plat_open" is cut to "plat_op" plus this zero.
        name[name_size - 1] = 0;
    }
    if (displacement) *displacement = disp;
    return true;
}

// Readable: committed, and neither no-access nor a guard page.
static bool page_readable(uint64_t address) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info)) return false;
    if (info.State != MEM_COMMIT) return false;
    // Touching a guard page would clear its guard bit, which stack growth depends on.
    return !(info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) && info.Protect != 0;
}

// Copies page by page and returns the length of the readable start. For 64 bytes at 0x1FF0 the
// first chunk is 16 bytes, up to 0x2000, and the second 48; if the second page can't be read, the
// result is 16.
size_t plat_read_memory(uint64_t address, void* out, size_t bytes) {
    const uint64_t page = 4096;
    size_t done = 0;
    while (done < bytes) {
        uint64_t at = address + done;
        size_t chunk = static_cast<size_t>(page - at % page);
        if (chunk > bytes - done) chunk = bytes - done;
        SIZE_T n = 0;
        // The page may change after the check, and ReadProcessMemory then returns failure where a
        // plain copy would raise a new exception.
        if (!page_readable(at) ||
            !ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(at), static_cast<uint8_t*>(out) + done,
                               chunk, &n) ||
            n != chunk)
            break;
        done += chunk;
    }
    return done;
}
