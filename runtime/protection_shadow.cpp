/*
 * Keeps one byte for each 4 KB page of the 4 GB guest window and answers protection queries from
 * that table instead of asking the host. Protection changes made here go to the host first and are
 * recorded only if it accepts them; changes made elsewhere arrive through xbox_protect_note.
 */
#include "runtime/protection_shadow.h"

#include <cstring>
#include <mutex>

#include "runtime/guest_memory.h"

static const uint64_t kWindow = uint64_t{1} << 32;
static const uint64_t kPage = 0x1000;

// One byte per guest page: 0 unmapped, else the plat_prot value + 1.
static uint8_t s_page_prot[kWindow / kPage];
static std::mutex s_prot_lock;

// The host changes protection in whole host pages, so records do too.
static void widen(uint64_t* lo, uint64_t* hi) {
    // With 16 KB host pages, a request for 0x5000 to 0x6000 grows to 0x4000 to 0x8000.
    uint64_t unit = plat_page_size();
    if (unit < kPage) unit = kPage;
    *lo = *lo / unit * unit;
    *hi = (*hi + unit - 1) / unit * unit;
    if (*hi > kWindow) *hi = kWindow;
}

static void record(uint64_t lo, uint64_t hi, int prot) {
    // Unmapping passes -1, which stores 0, the same value as a page never mapped.
    for (uint64_t p = lo / kPage; p < (hi + kPage - 1) / kPage; p++) s_page_prot[p] = static_cast<uint8_t>(prot + 1);
}

int xbox_protect_range(uint32_t address, uint64_t size, plat_prot prot) {
    uint64_t lo = address, hi = lo + size;
    if (size == 0 || hi > kWindow) return 0;
    widen(&lo, &hi);
    std::lock_guard<std::mutex> lock(s_prot_lock);
    // The lock covers this check, the host call and the record, so no page can be noted as
    // unmapped in between.
    for (uint64_t p = lo / kPage; p < hi / kPage; p++)
        if (!s_page_prot[p]) return 0;
    if (!plat_protect(vavodo_host(static_cast<uint32_t>(lo)), hi - lo, prot)) return 0;
    record(lo, hi, prot);
    return 1;
}

int xbox_query_protect(uint32_t address) {
    return static_cast<int>(s_page_prot[address / kPage]) - 1;
}

void xbox_protect_note(uint64_t address, uint64_t size, int prot) {
    uint64_t lo = address, hi = address + size;
    if (lo >= kWindow || size == 0) return;
    if (hi > kWindow) hi = kWindow;
    std::lock_guard<std::mutex> lock(s_prot_lock);
    record(lo, hi, prot);
}

int xbox_range_unmapped(uint64_t address, uint64_t size) {
    uint64_t hi = address + size;
    // The second test catches a sum that wrapped around 64 bits.
    if (hi > kWindow || hi < address) return 0;
    std::lock_guard<std::mutex> lock(s_prot_lock);
    for (uint64_t p = address / kPage; p < (hi + kPage - 1) / kPage; p++)
        if (s_page_prot[p]) return 0;
    return 1;
}

void xbox_protect_reset() {
    std::lock_guard<std::mutex> lock(s_prot_lock);
    memset(s_page_prot, 0, sizeof s_page_prot);
}
