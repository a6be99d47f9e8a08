#include "platform/thread_sampling.h"

#include <dirent.h>
#include <elf.h>
#include <errno.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/program_image.h"

#include "../common/image_file.h"

// Linux has no way to stop another thread and read its registers from inside
// the process, so a sample is a signal sent to the thread: its handler copies
// the interrupted registers and the top of its stack into the request slot
// while the sampler waits. The thread is "stopped" for the time the handler
// runs. One request is in flight at a time. Blocking calls are restarted
// after the handler, except those Linux never restarts (sleeps, poll and
// the like), which return early with EINTR as after any signal.

struct plat_sample_target {
    uint32_t tid;
    bool unanswered;  // the last request timed out
};

namespace {

enum : int { SLOT_IDLE, SLOT_REQUESTED, SLOT_BUSY, SLOT_DONE };

struct sample_slot {
    std::atomic<int> state{SLOT_IDLE};
    std::atomic<uint32_t> tid{0};
    uint8_t* stack = nullptr;
    uint32_t want = 0;
    plat_thread_sample result{};
};

sample_slot s_slot;
std::mutex s_sampler_lock;  // one request in flight
std::once_flag s_handler_once;
bool s_handler_ok;

// How long a thread may take to answer before the request is withdrawn: a
// thread that never runs (stopped by a debugger) must not stall a profiler,
// but on a loaded machine a runnable thread can wait tens of milliseconds for
// a core before its handler runs.
constexpr long kAnswerTimeoutMs = 500;

int sample_signal() {
    return SIGRTMIN + 7;
}

long sys_gettid() {
    return syscall(SYS_gettid);
}

// Reads `n` bytes at `from` of this process without faulting; false when any
// of them is unmapped. A system call, so it is safe inside a signal handler and
// is not seen by the address sanitizer (another frame's stack is read here).
bool safe_read(void* to, uint64_t from, uint32_t n) {
    iovec local{to, n};
    iovec remote{reinterpret_cast<void*>(from), n};
    ssize_t got = syscall(SYS_process_vm_readv, getpid(), &local, 1UL, &remote, 1UL, 0UL);
    return got == static_cast<ssize_t>(n);
}

void on_sample_signal(int, siginfo_t*, void* context) {
    int saved_errno = errno;
    if (s_slot.tid.load(std::memory_order_acquire) == static_cast<uint32_t>(sys_gettid())) {
        int expected = SLOT_REQUESTED;
        if (s_slot.state.compare_exchange_strong(expected, SLOT_BUSY, std::memory_order_acq_rel)) {
            plat_thread_sample r{};
#if defined(__x86_64__)
            const auto* uc = static_cast<const ucontext_t*>(context);
            r.ip = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
            r.sp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
            r.fp = static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RBP]);
#else
            (void)context;
#endif
            uint32_t want = s_slot.want;
            if (want && r.sp) {
                if (safe_read(s_slot.stack, r.sp, want))
                    r.stack_bytes = want;
                else if (want > 512 && safe_read(s_slot.stack, r.sp, 512))
                    r.stack_bytes = 512;
            }
            s_slot.result = r;
            s_slot.state.store(SLOT_DONE, std::memory_order_release);
            syscall(SYS_futex, reinterpret_cast<int*>(&s_slot.state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
        }
    }
    errno = saved_errno;
}

void install_handler() {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_sample_signal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    s_handler_ok = sigaction(sample_signal(), &sa, nullptr) == 0;
}

uint64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

bool thread_exists(uint32_t tid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%u", tid);
    return access(path, F_OK) == 0;
}

// Whether thread `tid` blocks the sample signal right now. The kernel's view
// of the mask is only a hint (it can read as blocked for a moment after a
// signal was handled), so it is consulted only for threads that once failed
// to answer, to spare them the wait each time.
bool blocks_sample_signal(uint32_t tid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%u/status", tid);
    FILE* f = fopen(path, "re");
    if (!f) return true;  // gone
    char line[256];
    bool blocked = false;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "SigBlk:", 7) != 0) continue;
        unsigned long long mask = strtoull(line + 7, nullptr, 16);
        blocked = (mask >> (sample_signal() - 1)) & 1;
        break;
    }
    fclose(f);
    return blocked;
}

}  // namespace

size_t plat_list_threads(uint32_t* ids, size_t max) {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 0;
    size_t n = 0;
    while (n < max) {
        dirent* e = readdir(dir);
        if (!e) break;
        char* end = nullptr;
        unsigned long tid = strtoul(e->d_name, &end, 10);
        if (end == e->d_name || *end || tid == 0) continue;
        ids[n++] = static_cast<uint32_t>(tid);
    }
    closedir(dir);
    return n;
}

plat_sample_target* plat_sample_open(uint32_t tid) {
    if (tid == 0 || !thread_exists(tid)) return nullptr;
    return new plat_sample_target{tid, false};
}

plat_sample_target* plat_sample_open_self() {
    return new plat_sample_target{static_cast<uint32_t>(sys_gettid()), false};
}

void plat_sample_close(plat_sample_target* target) {
    delete target;
}

uint32_t plat_sample_thread_id(const plat_sample_target* target) {
    return target ? target->tid : 0;
}

bool plat_sample_thread(plat_sample_target* target, uint8_t* stack, uint32_t want, plat_thread_sample* out) {
    if (!target || !out || (want && !stack)) return false;
    if (target->tid == static_cast<uint32_t>(sys_gettid())) return false;
    std::call_once(s_handler_once, install_handler);
    if (!s_handler_ok) return false;
    if (target->unanswered && blocks_sample_signal(target->tid)) return false;

    std::lock_guard<std::mutex> lock(s_sampler_lock);
    s_slot.stack = stack;
    s_slot.want = want;
    s_slot.result = {};
    s_slot.tid.store(target->tid, std::memory_order_relaxed);
    s_slot.state.store(SLOT_REQUESTED, std::memory_order_release);
    if (syscall(SYS_tgkill, getpid(), target->tid, sample_signal()) != 0) {
        s_slot.state.store(SLOT_IDLE, std::memory_order_relaxed);
        s_slot.tid.store(0, std::memory_order_relaxed);
        return false;
    }
    const uint64_t deadline = now_ms() + kAnswerTimeoutMs;
    bool answered = false;
    for (;;) {
        int state = s_slot.state.load(std::memory_order_acquire);
        if (state == SLOT_DONE) {
            answered = true;
            break;
        }
        if (state == SLOT_REQUESTED && now_ms() >= deadline) {
            // Withdraw; when the handler claimed it meanwhile, wait for it to
            // finish (it cannot block), so it never writes into a stale buffer.
            int expected = SLOT_REQUESTED;
            if (s_slot.state.compare_exchange_strong(expected, SLOT_IDLE, std::memory_order_acq_rel)) break;
            continue;
        }
        timespec wait{0, 1000000};  // 1 ms
        syscall(SYS_futex, reinterpret_cast<int*>(&s_slot.state), FUTEX_WAIT_PRIVATE, state, &wait, nullptr, 0);
    }
    s_slot.tid.store(0, std::memory_order_relaxed);
    target->unanswered = !answered;
    if (answered) *out = s_slot.result;
    s_slot.state.store(SLOT_IDLE, std::memory_order_release);
    return answered;
}

int plat_sample_callers(const plat_thread_sample& sample, const uint8_t* stack, uint64_t* callers, int max) {
    // No unwind tables are consulted here: the words of the copy that point
    // into the program's code stand for the return addresses.
    if (!stack || !callers || max <= 0) return 0;
    const plat_program_image& image = plat_program_image_info();
    uint64_t lo = image.code_lo, hi = image.code_hi;
    if (hi <= lo) {
        lo = image.base;
        hi = image.base + image.size;
    }
    int n = 0;
    for (uint32_t off = 0; off + 8 <= sample.stack_bytes && n < max; off += 8) {
        uint64_t word;
        memcpy(&word, stack + off, 8);
        if (word >= lo && word < hi) callers[n++] = word;
    }
    return n;
}

bool plat_raise_thread_priority() {
    // A lower nice value needs privileges most users lack; try, and report.
    errno = 0;
    int nice_now = getpriority(PRIO_PROCESS, static_cast<id_t>(sys_gettid()));
    if (errno) return false;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(sys_gettid()), nice_now - 2) == 0;
}

int plat_thread_priority() {
    return -getpriority(PRIO_PROCESS, static_cast<id_t>(sys_gettid()));
}

void plat_process_timing_setup() {
    // Linux sleeps with fine resolution and does not throttle by default.
}

namespace {

void elf_function_symbols(const uint8_t* file, size_t size, std::vector<plat_function_symbol>& out) {
    if (size < sizeof(Elf64_Ehdr) || memcmp(file, ELFMAG, SELFMAG) != 0 || file[EI_CLASS] != ELFCLASS64) return;
    const auto eh = read_at<Elf64_Ehdr>(file, 0);

    // Symbol values are link-time addresses; the image base corresponds to
    // the lowest loaded segment.
    uint64_t load_lo = ~uint64_t{0};
    if (eh.e_phentsize == sizeof(Elf64_Phdr) &&
        in_file(size, eh.e_phoff, uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr))) {
        for (unsigned i = 0; i < eh.e_phnum; ++i) {
            const auto ph = read_at<Elf64_Phdr>(file, eh.e_phoff + uint64_t{i} * sizeof(Elf64_Phdr));
            if (ph.p_type == PT_LOAD && ph.p_vaddr < load_lo) load_lo = ph.p_vaddr;
        }
    }
    if (load_lo == ~uint64_t{0}) return;

    if (eh.e_shentsize != sizeof(Elf64_Shdr) || !in_file(size, eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Elf64_Shdr)))
        return;
    auto section = [&](unsigned i) { return read_at<Elf64_Shdr>(file, eh.e_shoff + uint64_t{i} * sizeof(Elf64_Shdr)); };
    for (unsigned s = 0; s < eh.e_shnum; ++s) {
        const Elf64_Shdr symtab = section(s);
        if (symtab.sh_type != SHT_SYMTAB || symtab.sh_entsize != sizeof(Elf64_Sym)) continue;
        if (!in_file(size, symtab.sh_offset, symtab.sh_size) || symtab.sh_link >= eh.e_shnum) continue;
        const Elf64_Shdr strtab = section(symtab.sh_link);
        if (strtab.sh_type != SHT_STRTAB || !in_file(size, strtab.sh_offset, strtab.sh_size)) continue;
        const char* names = reinterpret_cast<const char*>(file + strtab.sh_offset);
        const uint64_t count = symtab.sh_size / sizeof(Elf64_Sym);
        for (uint64_t i = 0; i < count; ++i) {
            const auto sym = read_at<Elf64_Sym>(file, symtab.sh_offset + i * sizeof(Elf64_Sym));
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC) continue;
            if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= SHN_LORESERVE || sym.st_value < load_lo) continue;
            const uint64_t rel = sym.st_value - load_lo;
            if (rel > 0xFFFFFFFFu || sym.st_name >= strtab.sh_size) continue;
            const size_t len = strnlen(names + sym.st_name, strtab.sh_size - sym.st_name);
            if (len == 0 || sym.st_name + len >= strtab.sh_size) continue;  // unterminated
            out.push_back({static_cast<uint32_t>(rel), std::string(names + sym.st_name, len)});
        }
    }
}

}  // namespace

std::vector<plat_function_symbol> plat_program_function_symbols() {
    std::vector<plat_function_symbol> out;
    char path[1024];
    if (!plat_program_path(path, sizeof path)) return out;
    const std::vector<uint8_t> file = read_whole_file(path);
    if (!file.empty()) elf_function_symbols(file.data(), file.size(), out);
    return out;
}
