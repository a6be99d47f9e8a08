#include "platform/thread_sampling.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

#include "platform/program_image.h"

#include "../common/image_file.h"

struct plat_sample_target {
    HANDLE handle;
    uint32_t tid;
    uint64_t stack_base;  // top of its stack (0: unknown)
};

namespace {

struct thread_basic_information {
    LONG exit_status;
    PVOID teb;
    HANDLE client_process, client_thread;
    ULONG_PTR affinity;
    LONG priority, base_priority;
};

// The top of the thread's stack from its thread block, so a stack copy never
// runs on into whatever lies above it.
uint64_t stack_base_of(HANDLE thread) {
    using query_fn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    static const query_fn query = reinterpret_cast<query_fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    thread_basic_information info{};
    if (!query || query(thread, 0 /* ThreadBasicInformation */, &info, sizeof info, nullptr) < 0 || !info.teb)
        return 0;
    NT_TIB tib{};
    SIZE_T got = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), info.teb, &tib, sizeof tib, &got) || got != sizeof tib) return 0;
    return reinterpret_cast<uint64_t>(tib.StackBase);
}

}  // namespace

size_t plat_list_threads(uint32_t* ids, size_t max) {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    const DWORD pid = GetCurrentProcessId();
    THREADENTRY32 te;
    te.dwSize = sizeof te;
    size_t n = 0;
    for (BOOL ok = Thread32First(snap, &te); ok && n < max; ok = Thread32Next(snap, &te)) {
        if (te.dwSize >= offsetof(THREADENTRY32, th32OwnerProcessID) + sizeof te.th32OwnerProcessID &&
            te.th32OwnerProcessID == pid)
            ids[n++] = te.th32ThreadID;
        te.dwSize = sizeof te;
    }
    CloseHandle(snap);
    return n;
}

plat_sample_target* plat_sample_open(uint32_t tid) {
    HANDLE h = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, tid);
    if (!h) return nullptr;
    return new plat_sample_target{h, tid, stack_base_of(h)};
}

plat_sample_target* plat_sample_open_self() {
    HANDLE h = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &h, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return new plat_sample_target{h, GetCurrentThreadId(), stack_base_of(h)};
}

void plat_sample_close(plat_sample_target* target) {
    if (!target) return;
    CloseHandle(target->handle);
    delete target;
}

uint32_t plat_sample_thread_id(const plat_sample_target* target) {
    return target ? target->tid : 0;
}

namespace {

// One thread stopped at a time: two samplers suspending each other at the
// same moment would both stay suspended for good.
SRWLOCK s_sampler_lock = SRWLOCK_INIT;

// Copies without faulting; refuses to read past the top of the stack.
bool safe_read(void* to, uint64_t from, uint32_t n, uint64_t stack_base) {
    if (stack_base && (from >= stack_base || n > stack_base - from)) return false;
    SIZE_T got = 0;
    return ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(from), to, n, &got) && got == n;
}

}  // namespace

bool plat_sample_thread(plat_sample_target* target, uint8_t* stack, uint32_t want, plat_thread_sample* out) {
    if (!target || !out || (want && !stack)) return false;
    if (target->tid == GetCurrentThreadId()) return false;  // would never wake again
    AcquireSRWLockExclusive(&s_sampler_lock);
    if (SuspendThread(target->handle) == static_cast<DWORD>(-1)) {
        ReleaseSRWLockExclusive(&s_sampler_lock);
        return false;
    }
    // Between suspend and resume: system calls only (the thread may hold the
    // heap or loader lock).
    alignas(16) CONTEXT ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    bool ok = GetThreadContext(target->handle, &ctx) != 0;
    if (ok) {
        plat_thread_sample r{};
        r.ip = ctx.Rip;
        r.sp = ctx.Rsp;
        r.fp = ctx.Rbp;
        if (want && r.sp) {
            if (safe_read(stack, r.sp, want, target->stack_base))
                r.stack_bytes = want;
            else if (want > 512 && safe_read(stack, r.sp, 512, target->stack_base))
                r.stack_bytes = 512;
        }
        *out = r;
    }
    ResumeThread(target->handle);
    ReleaseSRWLockExclusive(&s_sampler_lock);
    return ok;
}

namespace {

// The unwinder reads saved registers and return addresses above the stack
// pointer of each frame; a frame reaching past the end of the copy then reads
// zeros from this slack instead of whatever follows the caller's buffer.
constexpr uint32_t kUnwindCopyMax = 64 * 1024;
constexpr uint32_t kUnwindSlack = 64 * 1024;
alignas(16) uint8_t s_unwind_copy[kUnwindCopyMax + kUnwindSlack];
SRWLOCK s_unwind_lock = SRWLOCK_INIT;

}  // namespace

int plat_sample_callers(const plat_thread_sample& sample, const uint8_t* stack, uint64_t* callers, int max) {
    // Unwinds on a copy, not on the live stack: the thread runs again, and
    // the unwinder must not read memory that is changing under it. Addresses
    // into the original stack range are moved into the copy.
    if (!stack || !callers || max <= 0 || sample.stack_bytes < 8) return 0;
    AcquireSRWLockExclusive(&s_unwind_lock);
    const uint32_t bytes = sample.stack_bytes < kUnwindCopyMax ? sample.stack_bytes : kUnwindCopyMax;
    memcpy(s_unwind_copy, stack, bytes);
    memset(s_unwind_copy + bytes, 0, kUnwindSlack);
    const uint64_t copy_lo = reinterpret_cast<uint64_t>(s_unwind_copy);
    const uint64_t copy_hi = copy_lo + bytes;
    const uint64_t real_lo = sample.sp, real_hi = sample.sp + bytes;
    auto to_copy = [&](DWORD64 a) -> DWORD64 { return (a >= real_lo && a < real_hi) ? a - real_lo + copy_lo : a; };
    auto in_copy = [&](DWORD64 a) { return a >= copy_lo && a + 8 <= copy_hi; };

    alignas(16) CONTEXT ctx;
    memset(&ctx, 0, sizeof ctx);
    ctx.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    ctx.Rip = sample.ip;
    ctx.Rsp = copy_lo;
    ctx.Rbp = to_copy(sample.fp);
    int n = 0;
    while (n < max) {
        if (!in_copy(ctx.Rsp)) break;
        const DWORD64 sp_before = ctx.Rsp;
        DWORD64 image_base = 0;
        PRUNTIME_FUNCTION fn = RtlLookupFunctionEntry(ctx.Rip, &image_base, nullptr);
        if (fn) {
            // A frame addressed through a frame register needs it inside the copy.
            const uint8_t* info = reinterpret_cast<const uint8_t*>(image_base + fn->UnwindData);
            if ((info[3] & 0x0F) != 0 && !in_copy(ctx.Rbp)) break;
            PVOID handler_data = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, ctx.Rip, fn, &ctx, &handler_data, &establisher, nullptr);
        } else {
            DWORD64 ret;
            memcpy(&ret, reinterpret_cast<const void*>(ctx.Rsp), 8);
            ctx.Rip = ret;
            ctx.Rsp += 8;
        }
        if (ctx.Rip == 0 || ctx.Rsp <= sp_before || ctx.Rsp > copy_hi) break;
        ctx.Rbp = to_copy(ctx.Rbp);
        callers[n++] = ctx.Rip;
    }
    ReleaseSRWLockExclusive(&s_unwind_lock);
    return n;
}

bool plat_raise_thread_priority() {
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST) != 0;
}

int plat_thread_priority() {
    return GetThreadPriority(GetCurrentThread());
}

namespace {

struct power_throttling_state {
    ULONG version;
    ULONG control_mask;
    ULONG state_mask;
};

}  // namespace

void plat_process_timing_setup() {
    // Looked up by name: the timer call lives in a library the program does
    // not otherwise need, and the throttling switch is absent on older systems.
    if (HMODULE winmm = LoadLibraryA("winmm.dll")) {
        using time_begin_period_fn = UINT(WINAPI*)(UINT);
        auto begin = reinterpret_cast<time_begin_period_fn>(
            reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
        if (begin) begin(1);
    }
    if (HMODULE k32 = GetModuleHandleA("kernel32.dll")) {
        using set_process_information_fn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
        auto set_info = reinterpret_cast<set_process_information_fn>(
            reinterpret_cast<void*>(GetProcAddress(k32, "SetProcessInformation")));
        if (set_info) {
            // Execution speed and timer-resolution ignoring both off.
            power_throttling_state state{1, 5, 0};
            set_info(GetCurrentProcess(), 4 /* ProcessPowerThrottling */, &state, sizeof state);
        }
    }
}

namespace {

constexpr uint32_t kCoffSymbolSize = 18;

void coff_function_symbols(const uint8_t* file, size_t size, std::vector<plat_function_symbol>& out) {
    if (size < 0x40 || file[0] != 'M' || file[1] != 'Z') return;
    const uint32_t pe = read_at<uint32_t>(file, 0x3C);
    if (!in_file(size, pe, 4 + sizeof(IMAGE_FILE_HEADER)) || memcmp(file + pe, "PE\0\0", 4) != 0) return;
    const auto fh = read_at<IMAGE_FILE_HEADER>(file, pe + 4);
    const uint64_t sections_at = uint64_t{pe} + 4 + sizeof(IMAGE_FILE_HEADER) + fh.SizeOfOptionalHeader;
    if (!in_file(size, sections_at, uint64_t{fh.NumberOfSections} * sizeof(IMAGE_SECTION_HEADER))) return;
    const uint64_t symbols_at = fh.PointerToSymbolTable;
    const uint64_t symbols_bytes = uint64_t{fh.NumberOfSymbols} * kCoffSymbolSize;
    if (symbols_at == 0 || !in_file(size, symbols_at, symbols_bytes)) return;
    // The string table follows the symbols; its first word is its own size.
    const uint64_t strings_at = symbols_at + symbols_bytes;
    uint32_t strings_size = 0;
    if (in_file(size, strings_at, 4)) {
        strings_size = read_at<uint32_t>(file, strings_at);
        if (!in_file(size, strings_at, strings_size)) strings_size = 0;
    }
    const char* strings = reinterpret_cast<const char*>(file + strings_at);

    for (uint32_t i = 0; i < fh.NumberOfSymbols; ++i) {
        const uint8_t* sym = file + symbols_at + uint64_t{i} * kCoffSymbolSize;
        const uint32_t value = read_at<uint32_t>(sym, 8);
        const int16_t section_number = read_at<int16_t>(sym, 12);
        const uint16_t type = read_at<uint16_t>(sym, 14);
        const uint8_t storage = sym[16];
        const uint8_t aux = sym[17];
        i += aux;  // auxiliary records follow their symbol
        if (storage != IMAGE_SYM_CLASS_EXTERNAL && storage != IMAGE_SYM_CLASS_STATIC) continue;
        if ((type & 0x30) != (IMAGE_SYM_DTYPE_FUNCTION << 4)) continue;
        if (section_number < 1 || section_number > fh.NumberOfSections) continue;
        const auto sh =
            read_at<IMAGE_SECTION_HEADER>(file, sections_at + uint64_t(section_number - 1) * sizeof(IMAGE_SECTION_HEADER));
        if (!(sh.Characteristics & IMAGE_SCN_CNT_CODE)) continue;
        std::string name;
        if (read_at<uint32_t>(sym, 0) == 0) {
            const uint32_t off = read_at<uint32_t>(sym, 4);
            if (off < 4 || off >= strings_size) continue;
            const size_t len = strnlen(strings + off, strings_size - off);
            if (off + len >= strings_size) continue;  // unterminated
            name.assign(strings + off, len);
        } else {
            name.assign(reinterpret_cast<const char*>(sym), strnlen(reinterpret_cast<const char*>(sym), 8));
        }
        if (name.empty()) continue;
        out.push_back({value + sh.VirtualAddress, std::move(name)});
    }
}

}  // namespace

std::vector<plat_function_symbol> plat_program_function_symbols() {
    std::vector<plat_function_symbol> out;
    char path[MAX_PATH * 2];
    if (!plat_program_path(path, sizeof path)) return out;
    const std::vector<uint8_t> file = read_whole_file(path);
    if (!file.empty()) coff_function_symbols(file.data(), file.size(), out);
    return out;
}
