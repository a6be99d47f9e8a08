#include "platform/process.h"

#include <process.h>
#include <windows.h>

#include <atomic>

// --- console control ---------------------------------------------------------

static std::atomic<int (*)(unsigned long)> s_console_handler;
static std::atomic<bool> s_console_installed;

static BOOL WINAPI on_console_event(DWORD event) {
    int (*handler)(unsigned long) = s_console_handler.load();
    return handler && handler(event) ? TRUE : FALSE;
}

void plat_set_console_ctrl_handler(int (*handler)(unsigned long event)) {
    s_console_handler.store(handler);
    if (handler && !s_console_installed.exchange(true)) SetConsoleCtrlHandler(on_console_event, TRUE);
}

// --- thread start hook ---------------------------------------------------------

static std::atomic<void (*)(void*, unsigned long)> s_thread_hook;

// The loader calls every callback of the image's TLS directory for each thread
// start and end, on that thread, before its start routine. The C runtime's
// own callbacks sit in .CRT$XLC and later; the table is bounded by .CRT$XLA
// and .CRT$XLZ.
static void NTAPI on_thread_event(PVOID module, DWORD reason, PVOID) {
    void (*hook)(void*, unsigned long) = s_thread_hook.load(std::memory_order_acquire);
    if (hook) hook(module, reason);
}

extern "C" {
__attribute__((section(".CRT$XLB"), used)) PIMAGE_TLS_CALLBACK vavodo_thread_tls_callback = on_thread_event;
}

void plat_set_thread_start_hook(void (*hook)(void* module, unsigned long reason)) {
    // Keeps the callback's table entry referenced from code that is linked.
    (void)*static_cast<PIMAGE_TLS_CALLBACK volatile*>(&vavodo_thread_tls_callback);
    s_thread_hook.store(hook, std::memory_order_release);
}

// --- thread start address ------------------------------------------------------

typedef LONG(NTAPI* query_thread_fn)(HANDLE thread, ULONG info_class, PVOID info, ULONG size, PULONG returned);

// Looked up on first use without a lock: this runs inside loader callbacks,
// and every thread that races here computes the same value.
static std::atomic<int> s_query_state;  // 0 not looked up, 1 present, 2 absent
static std::atomic<query_thread_fn> s_query;

bool plat_thread_start_address(uint64_t* address) {
    int state = s_query_state.load(std::memory_order_acquire);
    if (state == 0) {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        FARPROC p = ntdll ? GetProcAddress(ntdll, "NtQueryInformationThread") : nullptr;
        s_query.store(reinterpret_cast<query_thread_fn>(reinterpret_cast<void*>(p)), std::memory_order_relaxed);
        state = p ? 1 : 2;
        s_query_state.store(state, std::memory_order_release);
    }
    if (state != 1) return false;
    const ULONG kWin32StartAddress = 9;
    PVOID start = nullptr;
    LONG status = s_query.load(std::memory_order_relaxed)(GetCurrentThread(), kWin32StartAddress, &start,
                                                          sizeof start, nullptr);
    if (status < 0) return false;
    // Threads made through the C runtime (std::thread among them) all start in
    // its thread trampoline, which then calls the routine it was given: the
    // recorded address says nothing about who started the thread.
    static std::atomic<uint64_t> s_crt_module{1};
    uint64_t crt = s_crt_module.load(std::memory_order_relaxed);
    if (crt == 1) {
        HMODULE module = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(&_beginthreadex)), &module);
        crt = reinterpret_cast<uint64_t>(module);
        s_crt_module.store(crt, std::memory_order_relaxed);
    }
    HMODULE holder = nullptr;
    if (crt &&
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(start), &holder) &&
        reinterpret_cast<uint64_t>(holder) == crt)
        return false;
    *address = reinterpret_cast<uint64_t>(start);
    return true;
}

// --- symbol helper -------------------------------------------------------------

void plat_symbols_init() {
    // Loaded by name so the program starts where the helper is missing.
    HMODULE dbghelp = LoadLibraryA("dbghelp.dll");
    if (!dbghelp) return;
    typedef DWORD(WINAPI * set_options_fn)(DWORD);
    typedef BOOL(WINAPI * initialize_fn)(HANDLE, PCSTR, BOOL);
    auto set_options =
        reinterpret_cast<set_options_fn>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymSetOptions")));
    auto initialize =
        reinterpret_cast<initialize_fn>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "SymInitialize")));
    const DWORD kUndecoratedNames = 0x00000002, kDeferredLoads = 0x00000004;
    if (set_options) set_options(kUndecoratedNames | kDeferredLoads);
    if (initialize) initialize(GetCurrentProcess(), nullptr, TRUE);
}

// --- starting a process --------------------------------------------------------

#include <string>

static std::wstring wide(const char* text) {
    if (!text || !*text) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &out[0], n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

// Starts the program of `command_line` in `folder`: its process handle, or
// null when it could not be started. With `processors` it starts held until
// its process mask is set, so that none of its threads runs elsewhere.
// With `job` it starts held until it is in that job, whose processes it
// starts join too.
static HANDLE start_child(const char* command_line, const char* folder, uint64_t processors = 0,
                          HANDLE job = nullptr) {
    std::wstring line = wide(command_line);
    if (line.empty()) return nullptr;
    const std::wstring dir = wide(folder);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const DWORD flags = processors || job ? CREATE_SUSPENDED : 0;
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, flags, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &si, &pi))
        return nullptr;
    if ((processors && !SetProcessAffinityMask(pi.hProcess, static_cast<DWORD_PTR>(processors))) ||
        (job && !AssignProcessToJobObject(job, pi.hProcess))) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return nullptr;
    }
    if (flags) ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

bool plat_process_start(const char* command_line, const char* folder) {
    const HANDLE process = start_child(command_line, folder);
    if (!process) return false;
    CloseHandle(process);
    return true;
}

struct plat_process {
    HANDLE handle;
    HANDLE job;  // the program and what it starts; null where no job could be made
};

// A job whose processes end when it is closed.
static HANDLE ending_job() {
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

plat_process* plat_process_spawn(const char* command_line, const char* folder, uint64_t processors) {
    HANDLE job = ending_job();
    HANDLE handle = start_child(command_line, folder, processors, job);
    if (!handle && job) {
        // A host that cannot put the program in a job still starts it.
        CloseHandle(job);
        job = nullptr;
        handle = start_child(command_line, folder, processors);
    }
    if (!handle) return nullptr;
    return new plat_process{handle, job};
}

bool plat_process_wait(plat_process* process, unsigned ms, int* exit_code) {
    if (!process || WaitForSingleObject(process->handle, ms) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    if (!GetExitCodeProcess(process->handle, &code)) return false;
    if (exit_code) *exit_code = static_cast<int>(code);
    return true;
}

void plat_process_close(plat_process* process) {
    if (!process) return;
    // The whole job: the program and what it started, which may outlive
    // the program itself (a program that started itself again and ended).
    if (process->job) TerminateJobObject(process->job, 1);
    if (WaitForSingleObject(process->handle, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process->handle, 1);
        WaitForSingleObject(process->handle, INFINITE);
    }
    CloseHandle(process->handle);
    if (process->job) CloseHandle(process->job);
    delete process;
}

// --- starting this program again --------------------------------------------

bool plat_process_restart_self(unsigned long* error) {
    auto fail = [error](DWORD code) {
        if (error) *error = code;
        return false;
    };
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) return fail(length ? ERROR_INSUFFICIENT_BUFFER : GetLastError());
    path.resize(length);
    // The command line exactly as this process got it (CreateProcessW may
    // write into its copy).
    std::wstring line = GetCommandLineW();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(path.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return fail(GetLastError());
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}
