// Physical addresses of buffers for the audio processor: the run of
// physically contiguous bytes from an address, and a buffer cut into
// page-bounded chunks.
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kPage = 4096;

uint32_t physical(uint32_t va, uint32_t return_address) {
    return vavodo_kernel_call(kSlotPhysicalAddress, return_address, {va});
}

}  // namespace

// (va, length, page offset out or 0, run length out or 0): eax = the
// physical address of va; the run grows a page at a time while the next
// page follows the last one physically, and stops once it covers length.
void sub_001321AE() {
    const uint32_t va = vavodo_arg(0), length = vavodo_arg(1);
    const uint32_t page_out = vavodo_arg(2), run_out = vavodo_arg(3);
    const uint32_t start = physical(va, 0x001321AF);
    if (page_out) wr32(page_out, va & 0xFFF);
    if (run_out) {
        uint32_t run = kPage - (va & 0xFFF);
        uint32_t page_va = va & ~0xFFFu, page_pa = start & ~0xFFFu;
        while (run < length) {
            const uint32_t next = physical(page_va + kPage, 0x001321B0) & ~0xFFFu;
            if (next != page_pa + kPage) break;
            run += kPage;
            page_va += kPage;
            page_pa = next;
        }
        wr32(run_out, run);
    }
    g_eax = start;
    vavodo_ret(16);
}

// (&va, &remaining, chunk out or 0): eax = the physical address of va; va
// and remaining move on by the chunk up to the page end.
void sub_00132225() {
    const uint32_t va_at = vavodo_arg(0), remaining_at = vavodo_arg(1), chunk_out = vavodo_arg(2);
    const uint32_t va = rd32(va_at), remaining = rd32(remaining_at);
    const uint32_t to_page_end = kPage - (va & 0xFFF);
    const uint32_t chunk = to_page_end < remaining ? to_page_end : remaining;
    const uint32_t pa = physical(va, 0x00132226);
    wr32(va_at, va + chunk);
    wr32(remaining_at, remaining - chunk);
    if (chunk_out) wr32(chunk_out, chunk);
    g_eax = pa;
    vavodo_ret(12);
}
