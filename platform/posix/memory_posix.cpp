#include "platform/memory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

struct plat_shm {
    int fd;
    uint64_t size;
};

static thread_local unsigned long s_last_error;

static bool fail() {
    s_last_error = static_cast<unsigned long>(errno);
    return false;
}

uint8_t* plat_span_reserve(uint64_t size) {
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        fail();
        return nullptr;
    }
    return static_cast<uint8_t*>(p);
}

void plat_span_release(uint8_t* base, uint64_t size) {
    if (base) munmap(base, size);
}

plat_shm* plat_shm_create(uint64_t size) {
    int fd = memfd_create("vavodo-guest", MFD_CLOEXEC);
    if (fd < 0) {
        fail();
        return nullptr;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        fail();
        close(fd);
        return nullptr;
    }
    return new plat_shm{fd, size};
}

void plat_shm_close(plat_shm* shm) {
    if (!shm) return;
    close(shm->fd);
    delete shm;
}

bool plat_shm_zero(plat_shm* shm, uint64_t offset, uint64_t size) {
    if (!shm || offset > shm->size || size > shm->size - offset) {
        errno = EINVAL;
        return false;
    }
    if (size == 0) return true;
    return fallocate(shm->fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                     static_cast<off_t>(size)) == 0;
}

bool plat_shm_map_fixed(plat_shm* shm, uint64_t offset, uint8_t* addr, uint64_t size) {
    if (!shm || offset + size > shm->size) {
        s_last_error = EINVAL;
        return false;
    }
    void* p = mmap(addr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, shm->fd,
                   static_cast<off_t>(offset));
    if (p == MAP_FAILED) return fail();
    return true;
}

bool plat_commit_fixed(uint8_t* addr, uint64_t size) {
    void* p = mmap(addr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) return fail();
    return true;
}

void plat_unmap_fixed(uint8_t* addr, uint64_t size) {
    // Replacing the range keeps it reserved, so nothing else lands inside the window.
    mmap(addr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
}

bool plat_protect(uint8_t* addr, uint64_t size, plat_prot prot) {
    int p = PROT_NONE;
    if (prot == PLAT_PROT_READ) p = PROT_READ;
    if (prot == PLAT_PROT_RW) p = PROT_READ | PROT_WRITE;
    if (mprotect(addr, size, p) != 0) return fail();
    return true;
}

void* plat_alloc_lazy(uint64_t size) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        fail();
        return nullptr;
    }
    return p;
}

void plat_free_lazy(void* p, uint64_t size) {
    if (p) munmap(p, size);
}

size_t plat_page_size() {
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

unsigned long plat_last_error() {
    return s_last_error;
}
