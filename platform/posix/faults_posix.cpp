// Exceptions on Linux: the hardware fault signals run the handler chain on an
// alternate signal stack, with the thread's context translated to and from
// the neutral plat_fault record.
#include "platform/faults.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "../common/fault_chain.h"

#if !defined(__x86_64__)
#error "the fault layer reads x86-64 thread contexts"
#endif

static bool s_installed;

static const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
static struct sigaction s_previous[sizeof kSignals / sizeof kSignals[0]];

// The register numbers of plat_reg in the kernel's gregs layout.
static const int kGreg[PLAT_REG_COUNT] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
                                         REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};

static void classify(int sig, const siginfo_t* info, const ucontext_t* uc, plat_fault* f) {
    switch (sig) {
    case SIGSEGV:
    case SIGBUS:
        f->code = PLAT_EXC_ACCESS_VIOLATION;
        f->kind = PLAT_FAULT_ACCESS;
        f->fault_address = reinterpret_cast<uint64_t>(info->si_addr);
        // Page-fault error code: bit 1 is set for a write.
        f->is_write = uc->uc_mcontext.gregs[REG_TRAPNO] == 14 && (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
        break;
    case SIGFPE:
        f->kind = PLAT_FAULT_ARITHMETIC;
        switch (info->si_code) {
        case FPE_INTDIV: f->code = PLAT_EXC_INT_DIVIDE_BY_ZERO; break;
        case FPE_INTOVF: f->code = PLAT_EXC_INT_OVERFLOW; break;
        case FPE_FLTDIV: f->code = PLAT_EXC_FLT_DIVIDE_BY_ZERO; break;
        case FPE_FLTOVF: f->code = PLAT_EXC_FLT_OVERFLOW; break;
        case FPE_FLTUND: f->code = PLAT_EXC_FLT_UNDERFLOW; break;
        case FPE_FLTRES: f->code = PLAT_EXC_FLT_INEXACT; break;
        default: f->code = PLAT_EXC_FLT_INVALID; break;
        }
        break;
    case SIGILL:
        f->kind = PLAT_FAULT_ILLEGAL;
        f->code = info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? PLAT_EXC_PRIVILEGED_INSTRUCTION
                                                                             : PLAT_EXC_ILLEGAL_INSTRUCTION;
        break;
    default:  // SIGTRAP: debug exception (trap flag) or int3
        if (info->si_code == TRAP_TRACE || uc->uc_mcontext.gregs[REG_TRAPNO] == 1) {
            f->kind = PLAT_FAULT_SINGLE_STEP;
            f->code = PLAT_EXC_SINGLE_STEP;
        } else {
            f->kind = PLAT_FAULT_BREAKPOINT;
            f->code = PLAT_EXC_BREAKPOINT;
        }
        break;
    }
}

static void read_context(int sig, const siginfo_t* info, ucontext_t* uc, plat_fault* f) {
    memset(f, 0, sizeof *f);
    const greg_t* g = uc->uc_mcontext.gregs;
    for (int r = 0; r < PLAT_REG_COUNT; r++) f->regs[r] = static_cast<uint64_t>(g[kGreg[r]]);
    f->rip = static_cast<uint64_t>(g[REG_RIP]);
    f->eflags = static_cast<uint64_t>(g[REG_EFL]);
    if (uc->uc_mcontext.fpregs) memcpy(f->xmm, uc->uc_mcontext.fpregs->_xmm, sizeof f->xmm);
    f->host = uc;
    classify(sig, info, uc, f);
    // Windows reports an int3 at the instruction itself, Linux after it.
    if (f->kind == PLAT_FAULT_BREAKPOINT && info->si_code == SI_KERNEL &&
        *reinterpret_cast<const uint8_t*>(f->rip - 1) == 0xCC)
        f->rip -= 1;
}

static void write_context(const plat_fault* f, ucontext_t* uc) {
    greg_t* g = uc->uc_mcontext.gregs;
    for (int r = 0; r < PLAT_REG_COUNT; r++) g[kGreg[r]] = static_cast<greg_t>(f->regs[r]);
    g[REG_RIP] = static_cast<greg_t>(f->rip);
    g[REG_EFL] = static_cast<greg_t>(f->eflags);
    if (uc->uc_mcontext.fpregs) memcpy(uc->uc_mcontext.fpregs->_xmm, f->xmm, sizeof f->xmm);
}

static int signal_index(int sig) {
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; i++)
        if (kSignals[i] == sig) return static_cast<int>(i);
    return -1;
}

// Nobody took the exception: hand it to whoever had the signal before us (a
// sanitizer's report, say), else the default action ends the process.
static void pass_on(int sig, siginfo_t* info, void* uc) {
    int i = signal_index(sig);
    const struct sigaction* prev = i >= 0 ? &s_previous[i] : nullptr;
    if (prev && (prev->sa_flags & SA_SIGINFO) && prev->sa_sigaction) {
        prev->sa_sigaction(sig, info, uc);
        return;
    }
    if (prev && !(prev->sa_flags & SA_SIGINFO) && prev->sa_handler != SIG_DFL && prev->sa_handler != SIG_IGN) {
        prev->sa_handler(sig);
        return;
    }
    // Pending until this handler returns, then fatal; a faulting instruction
    // never runs again.
    signal(sig, SIG_DFL);
    raise(sig);
}

static void on_signal(int sig, siginfo_t* info, void* ucv) {
    int saved_errno = errno;
    auto* uc = static_cast<ucontext_t*>(ucv);
    plat_fault f;
    read_context(sig, info, uc, &f);
    if (fault_run_chain(&f) || fault_run_unhandled(&f)) {
        write_context(&f, uc);
    } else {
        pass_on(sig, info, ucv);
    }
    errno = saved_errno;
}

// --- alternate signal stacks -------------------------------------------------

static const size_t kAltStackBytes = 256 * 1024;

namespace {
// The calling thread's own alternate stack; given back at thread exit, with
// the stack that was there before (a sanitizer's, say) put back in place.
struct alt_stack {
    uint8_t* mem = nullptr;
    size_t size = 0;
    stack_t previous{};
    ~alt_stack() {
        if (!mem) return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == mem + page()) {
            stack_t back = previous;
            if (back.ss_flags & SS_DISABLE || !back.ss_sp) {
                back = stack_t{};
                back.ss_flags = SS_DISABLE;
            }
            sigaltstack(&back, nullptr);
        }
        munmap(mem, size);
    }
    static size_t page() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
};
}  // namespace

static thread_local alt_stack t_alt_stack;

bool plat_fault_thread_init() {
    if (t_alt_stack.mem) return true;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0) return false;
    // A large enough stack set up by someone else serves as well.
    if (!(current.ss_flags & SS_DISABLE) && current.ss_sp && current.ss_size >= kAltStackBytes) return true;
    size_t guard = alt_stack::page();
    size_t size = kAltStackBytes + guard;
    void* mem = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return false;
    // The lowest page stays inaccessible, so an overrun of the handler's stack faults.
    mprotect(mem, guard, PROT_NONE);
    stack_t ours{};
    ours.ss_sp = static_cast<uint8_t*>(mem) + guard;
    ours.ss_size = kAltStackBytes;
    if (sigaltstack(&ours, nullptr) != 0) {
        munmap(mem, size);
        return false;
    }
    t_alt_stack.mem = static_cast<uint8_t*>(mem);
    t_alt_stack.size = size;
    t_alt_stack.previous = current;
    return true;
}

// --- installation ------------------------------------------------------------

bool fault_install_locked() {
    if (s_installed) return true;
    plat_fault_thread_init();
    struct sigaction action{};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; i++) {
        if (sigaction(kSignals[i], &action, &s_previous[i]) != 0) {
            for (size_t k = 0; k < i; k++) sigaction(kSignals[k], &s_previous[k], nullptr);
            return false;
        }
    }
    s_installed = true;
    return true;
}

bool fault_install_unhandled_locked() {
    return fault_install_locked();
}

bool plat_symbol_of_address(uint64_t address, char* name, size_t name_size, uint64_t* displacement) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(address), &info) || !info.dli_sname || !info.dli_saddr) return false;
    if (name && name_size) {
        strncpy(name, info.dli_sname, name_size - 1);
        name[name_size - 1] = 0;
    }
    if (displacement) *displacement = address - reinterpret_cast<uint64_t>(info.dli_saddr);
    return true;
}

size_t plat_read_memory(uint64_t address, void* out, size_t bytes) {
    // The kernel copies for us and reports an unreadable page instead of
    // faulting; page by page, so a readable head is still returned.
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    size_t done = 0;
    while (done < bytes) {
        uint64_t at = address + done;
        size_t chunk = static_cast<size_t>(page - at % page);
        if (chunk > bytes - done) chunk = bytes - done;
        iovec local{static_cast<uint8_t*>(out) + done, chunk};
        iovec remote{reinterpret_cast<void*>(at), chunk};
        ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (n != static_cast<ssize_t>(chunk)) break;
        done += chunk;
    }
    return done;
}
