/*
 * Keeps a fixed ring of trace records that otr_add fills and otr_count and otr_get read back from
 * the newest, with one mutex guarding the ring, its running count and the log budget.
 */
#include "input/usb_trace.h"

#include <mutex>

#include "runtime/clock.h"
#include "runtime/env.h"

namespace {
// Writers are the USB thread and guest threads writing registers.
std::mutex s_otr_lock;
ohci_trace_record s_otr[OTR_SIZE];
uint32_t s_otr_n;
int s_otr_logged;
}  // namespace

void otr_add(char kind, uint32_t ed, uint32_t head, uint32_t tail, uint32_t td, uint32_t td_info, uint32_t td_next,
             uint32_t head_written, uint32_t head_now) {
    std::lock_guard<std::mutex> hold(s_otr_lock);
    // Only the newest record is compared, and td_info, head_written and head_now are left out, so
    // a repeat that differs just in those is dropped too.
    if (kind == 'N' && s_otr_n) {
        const ohci_trace_record& last = s_otr[(s_otr_n - 1) % OTR_SIZE];
        if (last.kind == 'N' && last.ed == ed && last.head == head && last.tail == tail && last.td == td &&
            last.td_next == td_next)
            return;
    }
    ohci_trace_record& r = s_otr[s_otr_n % OTR_SIZE];
    r = {static_cast<uint32_t>(mk_tick_ms()), ed, head, tail, td, td_info, td_next, head_written, head_now, kind};
    s_otr_n++;
    if ((kind == 'N' || kind == 'R') && s_otr_logged < 20) {
        s_otr_logged++;
        mk_dbg("  [OHCI] %s on ED %08X (head %08X, TD %08X next %08X, ED now %08X): left to the driver\n",
               kind == 'N' ? "TD with no valid NextTD" : "driver moved HeadP during a transfer", ed, head, td, td_next,
               head_now);
    }
}

uint32_t otr_count() {
    std::lock_guard<std::mutex> hold(s_otr_lock);
    return s_otr_n;
}

ohci_trace_record otr_get(uint32_t back) {
    std::lock_guard<std::mutex> hold(s_otr_lock);
    if (back >= s_otr_n || back >= OTR_SIZE) return {};
    // With 513 records written, back 0 reads slot 0 and back 511 reads slot 1, the oldest one
    // kept.
    return s_otr[(s_otr_n - 1 - back) % OTR_SIZE];
}

void otr_reset_for_tests() {
    std::lock_guard<std::mutex> hold(s_otr_lock);
    for (ohci_trace_record& r : s_otr) r = {};
    s_otr_n = 0;
    s_otr_logged = 0;
}
