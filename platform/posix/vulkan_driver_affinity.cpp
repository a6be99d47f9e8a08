// The processor-only Vulkan driver moves threads between processors itself:
// its shader cache's worker asks for every processor of the machine, and on
// some processors it binds the opening thread to each processor in turn to
// learn which share a cache. Linux lets any thread take any processor, so a
// test program started on a few would run on all of them. Programs that link
// the driver's renderer define pthread_setaffinity_np themselves (the link
// options in platform/CMakeLists.txt keep it and export it), so the driver's
// calls come here before the C library's: each request is narrowed to the
// processors the program was started with, and one that names none of them
// fails as a request for an offline processor does.
#include "platform/affinity.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>

#include <vector>

namespace {

using SetAffinity = int (*)(pthread_t, size_t, const cpu_set_t*);

SetAffinity c_library_call() {
    static const SetAffinity call = reinterpret_cast<SetAffinity>(dlsym(RTLD_NEXT, "pthread_setaffinity_np"));
    return call;
}

}  // namespace

extern "C" int pthread_setaffinity_np(pthread_t thread, size_t bytes, const cpu_set_t* set) {
    const SetAffinity call = c_library_call();
    if (!call) return ENOSYS;
    uint64_t process = 0, system = 0;
    if (!plat_process_affinity(&process, &system)) return call(thread, bytes, set);
    std::vector<cpu_set_t> narrowed((bytes + sizeof(cpu_set_t) - 1) / sizeof(cpu_set_t) + 1);
    CPU_ZERO_S(bytes, narrowed.data());
    bool any = false;
    for (size_t cpu = 0; cpu < 64 && cpu < bytes * 8; cpu++)
        if (CPU_ISSET_S(cpu, bytes, set) && (process >> cpu & 1)) {
            CPU_SET_S(cpu, bytes, narrowed.data());
            any = true;
        }
    return any ? call(thread, bytes, narrowed.data()) : EINVAL;
}
