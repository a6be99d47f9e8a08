/*
 * Plays the hardware side of a USB host controller against descriptor lists in guest memory. A
 * loop sleeps 4 ms and runs one pass, which advances the frame number, offers the gamepad on its
 * port, walks the lists and, if an enabled status bit is set, calls the guest's interrupt routine.
 * Finished TDs are chained into a done queue, and no list is walked again until the driver has
 * cleared the done-queue status bit. Registers and descriptors are shared with guest code that may
 * change them at the same time, hence the atomic operations and the compare-and-exchange on each
 * queue head. The control transfer in progress lives in globals, so its stages can spread over
 * several TDs and passes.
 */
#include "input/usb_thread.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/usb_trace.h"
#include "kernel/guest_threads.h"
#include "kernel/irql.h"
#include "kernel/timer_thread.h"
#include "platform/hostsync.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"

volatile int g_ohci_phase;
uint32_t g_usb_reports;
usb_setup_packet g_setup;
// Pending covers one control transfer, from its SETUP to the OUT or STALL that ends it. Seen stays
// set after the first SETUP and stops the gamepad from being presented again.
int g_setup_pending, g_setup_seen;
uint8_t g_ctrl_buf[64];
// A length of -1 means the gamepad has not been asked for its reply yet. The sent count says how
// much of the reply earlier IN TDs have already carried.
int g_ctrl_len = -1, g_ctrl_sent;
int g_ohci_device_hc, g_ohci_ndp = 2;

namespace {

// Condition codes, stored in the top four bits of a TD's first word.
enum : uint32_t { CC_NO_ERROR = 0, CC_STALL = 4 };
// ED_SKIP is a bit of the ED's first word, while HEAD_HALTED is bit 0 of its head pointer word.
// Descriptors are 16-byte aligned, so the low four bits of a pointer are free for flags.
enum : uint32_t { ED_SKIP = 0x4000, HEAD_HALTED = 1 };
// The USB interrupt routine returns to no guest code: a marker return address.
const uint32_t kIsrReturnAddress = 0xDEADBEEFu;

// First-seen and changed EDs, for 'S' records.
struct seen_ed {
    uint32_t ed, head, tail, info;
};
seen_ed s_seen[8];
int s_seen_n;

// Counters that cap each kind of log line, so a loop running every 4 ms cannot flood the log.
uint32_t s_ed_lines, s_td_lines, s_report_lines, s_out_lines, s_raise_lines, s_notrans_lines, s_usbrep_lines;
// Cached environment switches: -1 is not read yet, then 0 or 1.
int s_outlog = -1, s_usb_dump = -1;
bool s_dumped;
uint64_t s_dump_at;
void (*s_sleep)(uint32_t);
std::atomic<bool> s_stop;

bool usb_dump_on() {
    if (s_usb_dump < 0) s_usb_dump = vavodo_cgetenv("VAVODO_USB_DUMP") ? 1 : 0;
    return s_usb_dump > 0;
}

bool readable(uint32_t physical, uint32_t n) {
    return ohci_phys_ok(ohci_phys_va(physical), n);
}

// An empty or unmapped range is skipped silently; the caller gets no sign of it.
void copy_to(uint32_t physical, const uint8_t* data, uint32_t n) {
    uint32_t va = ohci_phys_va(physical);
    if (n && ohci_phys_ok(va, n)) vavodo_copy_in(va, data, n);
}

// On false the destination is left untouched, so do_td zeroes its buffer first.
bool copy_from(uint32_t physical, uint8_t* data, uint32_t n) {
    uint32_t va = ohci_phys_va(physical);
    if (!n || !ohci_phys_ok(va, n)) return false;
    vavodo_copy_out(data, va, n);
    return true;
}

// Records an ED when it is first met and again when its head, tail or info differs from the last
// visit, so an idle queue adds nothing to the trace. The table holds 8 EDs; further ones are
// ignored.
void note_ed(uint32_t ed, uint32_t info, uint32_t head, uint32_t tail) {
    for (int i = 0; i < s_seen_n; i++) {
        seen_ed& s = s_seen[i];
        if (s.ed != ed) continue;
        if (s.head == head && s.tail == tail && s.info == info) return;
        s = {ed, head, tail, info};
        uint32_t td = head & ~0xFu;
        otr_add('S', ed, head, tail, td, ohci_phys_rd32(td), ohci_phys_rd32(td + 8), 0, head);
        return;
    }
    if (s_seen_n >= 8) return;
    s_seen[s_seen_n++] = {ed, head, tail, info};
    uint32_t td = head & ~0xFu;
    otr_add('S', ed, head, tail, td, ohci_phys_rd32(td), ohci_phys_rd32(td + 8), 0, head);
}

// New CBP after n of `length` bytes moved.
uint32_t advance(uint32_t cbp, int n, int length) {
    // A current buffer pointer of 0 tells the driver the whole buffer was used. After a short
    // packet it points past the last byte moved: 20 bytes of a 32-byte buffer at 0x1F00 leave
    // 0x1F14.
    return n < length ? cbp + static_cast<uint32_t>(n) : 0;
}

// Carries out one TD and returns its condition code. Direction 2 is IN, 1 and 3 are handled as
// OUT, and 0 is SETUP. It updates the TD's buffer pointer, while the caller writes the code and
// links the TD onto the done queue.
uint32_t do_td(ohci_controller* hc, uint32_t ed, uint32_t td, uint32_t td_va, uint32_t dir, uint32_t ep,
               uint32_t cbp, int length) {
    if (dir == 2 && ep != 0) {
        uint8_t report[32] = {};
        int size = usb_gamepad_report(report, sizeof report);
        uint32_t count = __atomic_add_fetch(&g_usb_reports, 1, __ATOMIC_RELAXED);
        if (s_report_lines < 4) {
            s_report_lines++;
            mk_dbg("  [OHCI%d] report #%u on ep%u: TD %08X info %08X cbp %08X be %08X len %d (report %d bytes) ed "
                   "%08X\n",
                   hc->number, count, ep, td, rd32(td_va), cbp, rd32(td_va + 12), length, size, ed);
        }
        if (usb_dump_on() && s_usbrep_lines < 9) {
            s_usbrep_lines++;
            mk_dbg("  [USBREP] TD %08X info %08X cbp %08X be %08X len %d next %08X\n", td, rd32(td_va), cbp,
                   rd32(td_va + 12), length, rd32(td_va + 8));
        }
        // The smaller of report and buffer wins: a 32-byte buffer receives the 20 report bytes, an
        // 8-byte buffer the first 8.
        int n = std::min(size, length);
        if (n > 0) copy_to(cbp, report, static_cast<uint32_t>(n));
        wr32(td_va + 4, advance(cbp, n, length));
        return CC_NO_ERROR;
    }
    if (dir == 2) {
        // After an OUT data stage the request has already been dealt with, so the closing IN
        // status stage just succeeds without asking the gamepad again.
        if (!g_setup_pending) return CC_NO_ERROR;
        // The request is executed once, at the first IN after its SETUP, and later INs continue
        // from the stored reply. A request without data is therefore carried out during its status
        // stage.
        if (g_ctrl_len < 0) {
            g_ctrl_len = usb_gamepad_control(g_setup, g_ctrl_buf, sizeof g_ctrl_buf);
            if (g_ctrl_len < 0) {
                mk_dbg("  [OHCI%d] STALL: unhandled control request %02X %02X value %04X index %04X len %u\n",
                       hc->number, g_setup.request_type, g_setup.request, g_setup.value, g_setup.index,
                       g_setup.length);
                // The transfer ends here; the returned code makes perform_tds halt the ED.
                g_setup_pending = 0;
                return CC_STALL;
            }
        }
        // Sends the next piece of the reply. With 8-byte TDs an 18-byte reply goes out as 8, 8 and
        // 2 bytes, and a further IN gets 0 bytes.
        int n = std::max(0, std::min(g_ctrl_len - g_ctrl_sent, length));
        if (n > 0) copy_to(cbp, g_ctrl_buf + g_ctrl_sent, static_cast<uint32_t>(n));
        g_ctrl_sent += n;
        wr32(td_va + 4, advance(cbp, n, length));
        if (g_ohci_trace) mk_dbg("  [OHCI%d] IN ep0 %d bytes (%d/%d)\n", hc->number, n, g_ctrl_sent, g_ctrl_len);
        return CC_NO_ERROR;
    }
    if (dir == 1 || dir == 3) {
        uint8_t data[64] = {};
        int n = std::min(length, static_cast<int>(sizeof data));
        bool have = n > 0 && copy_from(cbp, data, static_cast<uint32_t>(n));
        if (s_outlog < 0) s_outlog = vavodo_cgetenv("VAVODO_USB_OUTLOG") ? 1 : 0;
        if (s_outlog && s_out_lines < 40) {
            s_out_lines++;
            char line[64] = "";
            for (int i = 0; i < n && i < 8; i++) snprintf(line + 3 * i, sizeof line - 3 * i, " %02X", data[i]);
            mk_dbg("  [OHCI%d] OUT ep%u len %d:%s\n", hc->number, ep, length, line);
        }
        // Rumble data can arrive two ways: on an OUT endpoint, or as the data stage of a class
        // request 0x21/0x09 (SET_REPORT) on endpoint 0. Other endpoint 0 data is read but not
        // passed on.
        if (have) {
            if (ep != 0)
                usb_gamepad_output(data, n);
            else if (g_setup_pending && g_setup.request_type == 0x21 && g_setup.request == 0x09)
                usb_gamepad_output(data, n);
        }
        // An OUT closes the control transfer, whether it was the data stage of a write or the
        // empty status stage of a read.
        g_setup_pending = 0;
        wr32(td_va + 4, 0);
        return CC_NO_ERROR;
    }
    // SETUP
    if (length >= 8 && copy_from(cbp, reinterpret_cast<uint8_t*>(&g_setup), 8)) {
        g_setup_pending = 1;
        g_setup_seen = 1;
        g_ctrl_len = -1;
        g_ctrl_sent = 0;
        if (g_ohci_trace)
            mk_dbg("  [OHCI%d] SETUP %02X %02X value %04X index %04X len %u\n", hc->number, g_setup.request_type,
                   g_setup.request, g_setup.value, g_setup.index, g_setup.length);
        wr32(td_va + 4, advance(cbp, 8, length));
    }
    return CC_NO_ERROR;
}

// Takes TDs off one ED until its head reaches the tail, a TD stalls or the queue cannot be
// followed. The tail is the value read at the start of the visit, so TDs the driver appends later
// wait for another visit.
uint32_t perform_tds(ohci_controller* hc, uint32_t ed, uint32_t ed_va, uint32_t info, uint32_t tail,
                     uint32_t* done_head) {
    uint32_t completed = 0;
    // The limit ends the loop even if the guest's TDs form a ring.
    for (int k = 0; k < 63; k++) {
        uint32_t head = rd32(ed_va + 8);
        uint32_t td = head & ~0xFu;
        if (td == tail || td <= 15) break;
        if (!readable(td, 16)) break;
        uint32_t td_va = ohci_phys_va(td);
        uint32_t td_info = rd32(td_va), cbp = rd32(td_va + 4), next = rd32(td_va + 8), be = rd32(td_va + 12);
        // The successor must be the tail or a readable TD before the head moves to it. Otherwise
        // the TD stays queued and an 'N' record notes why.
        if (!(next == tail || (next > 15 && readable(next, 16)))) {
            otr_add('N', ed, head, tail, td, td_info, next, 0, head);
            break;
        }
        // Bit 1 of the head, the data toggle carry, must survive the move: head 0x1E02 with next
        // 0x1E20 becomes 0x1E22. The halted bit is dropped.
        uint32_t new_head = (next & ~0xFu) | (head & 0xEu);
        // The TD is claimed by moving the head before any data is transferred. If the driver
        // changed the head in between, the exchange fails and the TD is left alone.
        uint32_t seen = atomic_cmpxchg32(ed_va + 8, head, new_head);
        if (seen != head) {
            otr_add('R', ed, head, tail, td, td_info, next, new_head, seen);
            break;
        }
        // The driver skipped the ED meanwhile: put the TD back for it.
        if ((rd32(ed_va) & ED_SKIP) && atomic_cmpxchg32(ed_va + 8, new_head, head) == new_head) break;
        uint32_t dir = (td_info >> 19) & 3;
        uint32_t ep = (info >> 7) & 0xF;
        // The buffer end is inclusive, so 0x1F00 to 0x1F13 is 20 bytes. A zero buffer pointer
        // means an empty packet.
        int length = cbp && cbp <= be ? static_cast<int>(be - cbp + 1) : 0;
        if (g_ohci_trace && s_td_lines < 80) {
            s_td_lines++;
            mk_dbg("  [OHCI%d] TD %08X dp=%u ep=%u cbp=%08X be=%08X len=%d\n", hc->number, td, dir, ep, cbp, be,
                   length);
        }
        uint32_t cc = do_td(hc, ed, td, td_va, dir, ep, cbp, length);
        // Replaces just the top four bits: a stall turns the leading hex digit into 4.
        wr32(td_va, (rd32(td_va) & 0x0FFFFFFFu) | cc << 28);
        // The TD's next field is reused to link the done queue, which is why the old value was
        // read beforehand. The newest TD comes first: finishing A, then B, gives B -> A.
        wr32(td_va + 8, *done_head);
        *done_head = td;
        if (ep != 0) otr_add('C', ed, head, tail, td, rd32(td_va), next, new_head, rd32(ed_va + 8));
        completed++;
        // A stalled TD still counts as completed, so the driver finds it on the done queue with
        // its error code. The halted bit keeps later walks off this ED while it stays set, and it
        // is written only if the head is still the one stored above.
        if (cc == CC_STALL) {
            atomic_cmpxchg32(ed_va + 8, new_head, new_head | HEAD_HALTED);
            break;
        }
    }
    return completed;
}

uint32_t& reg(ohci_controller* hc, uint32_t offset) {
    return hc->regs[offset / 4];
}

bool hcca_set(ohci_controller* hc) {
    // The written flag makes guest physical address 0 usable as an HCCA, which a test of the
    // register alone would take for unset.
    return reg(hc, OHCI_HCCA) || hc->hcca_written;
}

void present(ohci_controller* hc, uint32_t port) {
    // Sets "connected" and "connection changed" on the port, then the root-hub interrupt status.
    // The atomic OR keeps bits that another thread changes at the same moment.
    __atomic_or_fetch(&reg(hc, OHCI_RH_PORT_STATUS + 4 * port), OHCI_PORT_CCS | OHCI_PORT_CSC, __ATOMIC_RELAXED);
    __atomic_or_fetch(&reg(hc, OHCI_INT_STATUS), OHCI_INT_RHSC, __ATOMIC_RELAXED);
}

uint32_t device_port() {
    const char* text = vavodo_cgetenv("VAVODO_USB_PORT");
    long p = text ? strtol(text, nullptr, 0) : ohci_default_pad_place(vavodo_cgetenv("MK_USB_HLE")).port;
    if (p < 0) p = 0;
    // With two ports the result is 0 or 1; larger numbers are clamped to the last port.
    if (p > g_ohci_ndp - 1) p = g_ohci_ndp - 1;
    return static_cast<uint32_t>(p);
}

// Connects the gamepad on the 11th pass that finds root-hub interrupts enabled. If no SETUP
// follows, it is presented again on every 50th pass, about 200 ms apart, at most ten times.
void arrival(ohci_controller* hc, ohci_thread_state& st) {
    uint32_t port = device_port();
    if (!st.presented) {
        if (!(reg(hc, OHCI_INT_ENABLE) & OHCI_INT_RHSC)) return;
        if (++st.arrival_passes < 11) return;
        present(hc, port);
        mk_dbg("  [OHCI0] operational after %u ms; device arriving on port 1\n", st.idle_passes * 20);
        if (vavodo_cgetenv("VAVODO_USB_MISS_FIRST")) {
            // The arrival is lost, to exercise the re-presentation.
            __atomic_and_fetch(&reg(hc, OHCI_RH_PORT_STATUS + 4 * port), ~(OHCI_PORT_CCS | OHCI_PORT_CSC),
                               __ATOMIC_RELAXED);
            __atomic_and_fetch(&reg(hc, OHCI_INT_STATUS), ~OHCI_INT_RHSC, __ATOMIC_RELAXED);
        }
        // Set even when the arrival was withdrawn above, so the retry branch below takes over from
        // the next pass.
        st.presented = true;
        st.unenumerated = 0;
        return;
    }
    if (g_setup_seen || st.represented >= 10) return;
    if (++st.unenumerated <= 49) return;
    st.represented++;
    st.unenumerated = 0;
    present(hc, port);
    mk_dbg("  [OHCI0] the driver has not enumerated the pad; presenting it again (%d)\n",
           static_cast<int>(st.represented));
}

// The game has stopped getting pad reports: what the controller and the
// driver's descriptors look like, and the last transfers.
void silence_report(ohci_controller* hc, ohci_thread_state& st) {
    uint32_t last = __atomic_load_n(&g_usb_report_ms, __ATOMIC_RELAXED);
    // Quiet during startup: it needs a report stamp and more than 200 answered reports before
    // silence means anything.
    if (!last || __atomic_load_n(&g_usb_reports, __ATOMIC_RELAXED) <= 200) return;
    uint64_t now = mk_tick_ms();
    // The stamp has its lowest bit set, so it can be a millisecond ahead.
    int32_t age = static_cast<int32_t>(static_cast<uint32_t>(now) - last);
    if (age < 3001) {
        st.said_silence = false;
        return;
    }
    // One printout for each silence; the flag is cleared once a recent report is seen.
    if (st.said_silence) return;
    st.said_silence = true;
    int n = static_cast<int>(hc->number);
    mk_dbg("  [OHCI%d] no pad report for %ld ms: status %08X enable %08X control %08X cmd %08X done %08X; irq held off "
           "%u ticks (IRQL depth %d); acks %u\n",
           n, static_cast<long>(age), reg(hc, OHCI_INT_STATUS), reg(hc, OHCI_INT_ENABLE), reg(hc, OHCI_CONTROL),
           reg(hc, OHCI_COMMAND_STATUS), reg(hc, OHCI_DONE_HEAD), st.held, static_cast<int>(xbox_IrqlRaisedCount()),
           hc->acks);
    if (hcca_set(hc)) {
        for (uint32_t slot = 0; slot < 32; slot++) {
            uint32_t ed = ohci_phys_rd32(reg(hc, OHCI_HCCA) + 4 * slot) & ~0xFu;
            if (ed <= 15) continue;
            mk_dbg("  [OHCI%d]   slot %u ED %08X info %08X tail %08X head %08X next %08X\n", n, slot, ed,
                   ohci_phys_rd32(ed), ohci_phys_rd32(ed + 4), ohci_phys_rd32(ed + 8), ohci_phys_rd32(ed + 12));
            break;
        }
    }
    uint32_t ced = reg(hc, OHCI_CONTROL_HEAD_ED) & ~0xFu;
    mk_dbg("  [OHCI%d]   control ED %08X info %08X tail %08X head %08X next %08X\n", n, ced, ohci_phys_rd32(ced),
           ohci_phys_rd32(ced + 4), ohci_phys_rd32(ced + 8), ohci_phys_rd32(ced + 12));
    for (uint32_t td = 0x1E00; td < 0x1F00; td += 32) {
        uint32_t w[8];
        for (uint32_t i = 0; i < 8; i++) w[i] = ohci_phys_rd32(td + 4 * i);
        mk_dbg("  [OHCI%d]   TD %08X: %08X %08X %08X %08X | %08X %08X %08X %08X\n", n, td, w[0], w[1], w[2], w[3],
               w[4], w[5], w[6], w[7]);
    }
    mk_dbg("  [OHCI%d]   last transfers on the input endpoints:\n", n);
    uint32_t count = std::min(otr_count(), OTR_SIZE);
    for (uint32_t back = count; back-- > 0;) {
        ohci_trace_record r = otr_get(back);
        unsigned long ago = static_cast<unsigned long>(static_cast<uint32_t>(now) - r.time);
        // Register-write records reuse the ED fields: register in ed, new value in head, old value
        // in tail, thread in td.
        if (r.kind == 'W')
            mk_dbg("  [OHCI%d]   -%5lu ms W reg %02X = %08X (was %08X) thread %u\n", n, ago, r.ed, r.head, r.tail,
                   r.td);
        else
            mk_dbg("  [OHCI%d]   -%5lu ms %c ED %08X head %08X tail %08X TD %08X info %08X next %08X -> head %08X (ED "
                   "had %08X)\n",
                   n, ago, r.kind, r.ed, r.head, r.tail, r.td, r.td_info, r.td_next, r.head_written, r.head_now);
    }
}

// VAVODO_USB_DUMP: the interrupt table and every nonzero word the driver
// keeps in low guest memory, at most every 10 s.
void usb_dump(ohci_controller* hc) {
    if (!usb_dump_on()) return;
    uint64_t now = mk_tick_ms();
    // The flag lets the first dump through whatever the tick count is.
    if (s_dumped && now - s_dump_at < 10000) return;
    s_dumped = true;
    s_dump_at = now;
    std::string line;
    char word[32];
    uint32_t hcca = reg(hc, OHCI_HCCA);
    snprintf(word, sizeof word, "%u", __atomic_load_n(&g_usb_reports, __ATOMIC_RELAXED));
    line = std::string("  [USBDUMP] ") + word + " reports so far;";
    snprintf(word, sizeof word, " status %08X", reg(hc, OHCI_INT_STATUS));
    line += word;
    snprintf(word, sizeof word, " enable %08X", reg(hc, OHCI_INT_ENABLE));
    line += word;
    snprintf(word, sizeof word, " control %08X", reg(hc, OHCI_CONTROL));
    line += word;
    line += "; HCCA slots:";
    for (uint32_t slot = 0; slot < 32; slot++) {
        snprintf(word, sizeof word, " %X", ohci_phys_rd32(hcca + 4 * slot));
        line += word;
    }
    line += "\n  [USBDUMP] nonzero words 0x000-0x2000:";
    for (uint32_t at = 0x80; at <= 0x1FFC; at += 4) {
        uint32_t v = ohci_phys_rd32(at);
        if (!v) continue;
        snprintf(word, sizeof word, " %X=%X", at, v);
        line += word;
    }
    line += "\n";
    mk_dbg("%s", line.c_str());
}

// Runs the lists enabled in HcControl: periodic (0x04), bulk (0x20) and control (0x10). All of
// them feed one done queue, which is published once at the end.
void walk_lists(ohci_controller* hc, ohci_thread_state& st) {
    uint32_t done = 0, completed = 0;
    uint32_t control = reg(hc, OHCI_CONTROL);
    if (control & 0x04) {
        if (!hc->periodic_logged) {
            hc->periodic_logged = 1;
            mk_dbg("  [OHCI%d] periodic list enabled (HcControl=%08X HCCA=%08X)\n", hc->number, control,
                   reg(hc, OHCI_HCCA));
        }
        if (hcca_set(hc)) {
            usb_dump(hc);
            uint32_t hcca = reg(hc, OHCI_HCCA);
            // All 32 slots are walked in one pass, though real hardware serves one per frame. An
            // ED linked from several slots is met repeatedly, but the first visit normally drains
            // it.
            for (uint32_t slot = 0; slot < 32; slot++) {
                uint32_t ed = ohci_phys_rd32(hcca + 4 * slot) & ~0xFu;
                if (ed <= 15) continue;
                if (!st.said_first_walk) {
                    st.said_first_walk = true;
                    uint32_t va = ohci_phys_va(hcca);
                    mk_dbg("  [OHCI%d] HCCA %08X identity=%d -> va %08X; words at contig: %08X %08X, at va: %08X "
                           "%08X\n",
                           hc->number, hcca, va == hcca ? 1 : 0, va, ohci_phys_rd32(hcca & 0x3FFFFFFu),
                           ohci_phys_rd32((hcca & 0x3FFFFFFu) + 4), ohci_phys_ok(va, 8) ? rd32(va) : 0,
                           ohci_phys_ok(va, 8) ? rd32(va + 4) : 0);
                    mk_dbg("  [OHCI%d] periodic slot %u -> ED %08X info=%08X\n", hc->number, slot, ed,
                           ohci_phys_rd32(ed));
                }
                completed += ohci_walk_eds(hc, ed, &done);
            }
        }
    }
    if (control & 0x20) {
        uint32_t head = reg(hc, OHCI_BULK_HEAD_ED) & ~0xFu;
        if (head > 15 && readable(head, 16) && ohci_walk_eds(hc, head, &done)) {
            completed++;
            // The "list filled" bit is cleared after a walk that completed something; bit 0x2 does
            // the same for the control list below.
            __atomic_and_fetch(&reg(hc, OHCI_COMMAND_STATUS), ~0x4u, __ATOMIC_RELAXED);
        }
    }
    if (control & 0x10) {
        uint32_t head = reg(hc, OHCI_CONTROL_HEAD_ED) & ~0xFu;
        if (head > 15 && readable(head, 16) && ohci_walk_eds(hc, head, &done)) {
            completed++;
            __atomic_and_fetch(&reg(hc, OHCI_COMMAND_STATUS), ~0x2u, __ATOMIC_RELAXED);
        }
    }
    if (completed) {
        // The queue head is stored at HCCA + 0x84 before the done-queue status bit is set, so the
        // interrupt routine finds the list in place. While that bit stays set, ohci_pass does not
        // call this function, and the stored head is not overwritten.
        if (hcca_set(hc)) ohci_phys_wr32(reg(hc, OHCI_HCCA) + 0x84, done);
        reg(hc, OHCI_DONE_HEAD) = done;
        hc->done_pending = 1;
        __atomic_or_fetch(&reg(hc, OHCI_INT_STATUS), OHCI_INT_WDH, __ATOMIC_RELAXED);
    }
}

}  // namespace

uint32_t ohci_walk_eds(ohci_controller* hc, uint32_t ed, uint32_t* done_head) {
    uint32_t completed = 0;
    // Stops at a null or unreadable ED, or after 63 of them, so a circular chain cannot hold the
    // thread.
    for (int n = 0; n < 63 && ed > 15; n++) {
        if (!readable(ed, 16)) break;
        uint32_t va = ohci_phys_va(ed);
        uint32_t info = rd32(va), tail = rd32(va + 4) & ~0xFu, head = rd32(va + 8), next = rd32(va + 12);
        if (g_ohci_trace && s_ed_lines < 60) {
            s_ed_lines++;
            mk_dbg("  [OHCI%d] ED %08X info=%08X head=%08X tail=%08X next=%08X\n", hc->number, ed, info, head, tail,
                   next);
        }
        note_ed(ed, info, head, tail);
        // A skipped or halted ED is passed over, but the walk goes on to the EDs behind it.
        if (!(info & ED_SKIP) && !(head & HEAD_HALTED)) completed += perform_tds(hc, ed, va, info, tail, done_head);
        ed = next & ~0xFu;
    }
    return completed;
}

// Calls the guest's connected interrupt routine on this thread, with a borrowed worker stack. The
// result says whether the routine ran, not whether it claimed the interrupt.
bool ohci_raise(ohci_controller* hc, uint32_t status) {
    uint32_t object = xbox_GetConnectedInterrupt(VECTOR_USB);
    if (!object || !xbox_IsMappedWord(object) || !xbox_IsMappedWord(object + 4)) return false;
    // The first two words of the interrupt object are the routine and its context.
    uint32_t routine = rd32(object), context = rd32(object + 4);
    if (!routine) return false;
    if (!vavodo_resolve(routine)) {
        if (s_notrans_lines < 20) {
            s_notrans_lines++;
            mk_dbg("  [OHCI%d] ISR 0x%08X has no translation\n", hc->number, routine);
        }
        return false;
    }
    int stack = xbox_worker_stack_alloc();
    if (stack < 0) {
        mk_dbg("  [OHCI%d] no worker stack for the ISR\n", hc->number);
        return false;
    }
    // The routine runs as the timer thread's do: under the CPU lock, so no
    // guest thread is at raised IRQL while it runs.
    xbox_CpuLock();
    uint8_t irql = xbox_KeRaiseIrqlToDpcLevel();
    vavodo_gpr_snapshot saved = vavodo_save_gprs();
    // Worker stacks lie 0x40000 bytes apart, so index 2 gives 0x00A5FFEC. The other registers
    // start at zero, and the saved set is put back after the call.
    vavodo_restore_gprs({0, 0, 0, 0x009DFFECu + 0x40000u * static_cast<uint32_t>(stack), 0, 0, 0});
    const uint32_t args[] = {object, context};
    g_ohci_in_isr = 1;
    hc->done_pending = 0;
    bool claimed = mk_gcall_at(routine, kIsrReturnAddress, 0, 2, args) & 1u;
    g_ohci_in_isr = 0;
    vavodo_restore_gprs(saved);
    // Undone in reverse order: IRQL first, then the lock, and the stack is freed once nothing runs
    // on it.
    xbox_KfLowerIrql(irql);
    xbox_CpuUnlock();
    xbox_worker_stack_free(stack);
    if (s_raise_lines < 20) {
        s_raise_lines++;
        mk_dbg("  [OHCI%d] raised %08X -> ISR %s\n", hc->number, status, claimed ? "claimed it" : "declined it");
    }
    return true;
}

bool ohci_pass(ohci_thread_state& st) {
    ohci_controller* hc = ohci_hc(g_ohci_device_hc);
    // Bits 6 and 7 of HcControl must hold 2, the operational state. Other passes add to a count
    // that is not reset, and the 1500th, about 6 s of sleeping, ends the thread.
    if (((reg(hc, OHCI_CONTROL) >> 6) & 3) != 2) {
        return ++st.idle_passes < 1500;
    }
    uint32_t enable = reg(hc, OHCI_INT_ENABLE);
    // With the master interrupt enable off nothing moves, not even the frame number, and the pass
    // does not count as idle.
    if (!(enable & OHCI_INT_MIE)) return true;
    arrival(hc, st);
    silence_report(hc, st);
    // Sampled before the walk, which may set the same bit itself.
    bool done_pending = reg(hc, OHCI_INT_STATUS) & OHCI_INT_WDH;
    // Four 1 ms frames for each 4 ms pass, kept to 16 bits: 0xFFFE wraps to 0x0002.
    uint32_t frame = (reg(hc, OHCI_FM_NUMBER) + 4) & 0xFFFF;
    reg(hc, OHCI_FM_NUMBER) = frame;
    if (hcca_set(hc)) ohci_phys_wr32(reg(hc, OHCI_HCCA) + 0x80, frame);
    __atomic_or_fetch(&reg(hc, OHCI_INT_STATUS), OHCI_INT_SF, __ATOMIC_RELAXED);
    // The driver has not taken the last done queue: nothing is written over it.
    if (!done_pending) walk_lists(hc, st);

    // Read again after the walk, so transfers finished in this pass can raise their interrupt at
    // once.
    uint32_t status = enable & reg(hc, OHCI_INT_STATUS) & 0x7F;
    if (!status) return true;
    if (xbox_IrqlBlocksInterrupts()) {
        // Interrupts never preempt code at raised IRQL, however long it stays there.
        st.held++;
        if (!st.said_held) {
            st.said_held = true;
            mk_dbg("  [OHCI%d] irq held off by guest IRQL (depth %d, status=0x%02X)\n", hc->number,
                   static_cast<int>(xbox_IrqlRaisedCount()), status);
        }
        if (st.held > 500 && !st.said_long_hold) {
            st.said_long_hold = true;
            mk_dbg("  [OHCI%d] guest IRQL has not dropped for 500 passes (depth %d); the interrupt keeps waiting\n",
                   hc->number, static_cast<int>(xbox_IrqlRaisedCount()));
        }
        return true;
    }
    uint32_t acks = __atomic_load_n(&hc->acks, __ATOMIC_RELAXED);
    // Detects a driver that never acknowledges. The first delivery starts the count, the next 200
    // with the same status and acknowledgement count still go out, and the one after ends the
    // thread.
    if (st.raised_once && status == st.last_status && acks == st.acks_at_raise) {
        if (++st.repeats >= 201) {
            mk_dbg("  [OHCI%d] status %08X delivered 200 times with no acknowledgement; stopping\n", hc->number,
                   status);
            return false;
        }
    } else {
        st.repeats = 0;
    }
    st.raised_once = true;
    st.last_status = status;
    st.acks_at_raise = acks;
    g_ohci_phase = 3;
    st.held = 0;
    // The enable bits are read again because the driver may have masked the interrupt since the
    // start of the pass.
    uint32_t now_enable = reg(hc, OHCI_INT_ENABLE);
    if ((now_enable & OHCI_INT_MIE) && (now_enable & status)) {
        if (!ohci_raise(hc, status) && g_ohci_trace && s_raise_lines < 20) {
            s_raise_lines++;
            mk_dbg("  [OHCI%d] raised %08X -> ISR %s\n", hc->number, status, "not callable");
        }
    }
    return true;
}

void ohci_thread() {
    uint32_t tib = xbox_AllocThreadTib();
    if (!tib) {
        mk_dbg("  [OHCI0] no TIB for the controller thread; not delivering interrupts\n");
        return;
    }
    // Must be set before the first pass, since the interrupt routine is guest code running on this
    // thread and needs a thread block behind FS.
    g_fs_base = tib;
    ohci_thread_state st{};
    while (!s_stop.load(std::memory_order_relaxed)) {
        g_ohci_phase = 1;
        if (s_sleep)
            s_sleep(4);
        else
            hs_sleep(4, false);
        g_ohci_phase = 2;
        if (!ohci_pass(st)) break;
    }
}

void ohci_sleep_for_tests(void (*sleep_ms)(uint32_t)) {
    s_sleep = sleep_ms;
}

void ohci_thread_request_stop() {
    s_stop.store(true);
}

// Call this with the thread stopped. Most of these variables are plain, and clearing the stop flag
// would cancel a request the loop has not seen yet. It also drops the test sleep function, so
// install that afterwards.
void usb_thread_reset_for_tests() {
    g_ohci_phase = 0;
    g_usb_reports = 0;
    g_setup = {};
    g_setup_pending = g_setup_seen = 0;
    memset(g_ctrl_buf, 0, sizeof g_ctrl_buf);
    g_ctrl_len = -1;
    g_ctrl_sent = 0;
    g_ohci_device_hc = 0;
    g_ohci_ndp = 2;
    memset(s_seen, 0, sizeof s_seen);
    s_seen_n = 0;
    s_ed_lines = s_td_lines = s_report_lines = s_out_lines = s_raise_lines = s_notrans_lines = s_usbrep_lines = 0;
    s_outlog = s_usb_dump = -1;
    s_dumped = false;
    s_dump_at = 0;
    s_sleep = nullptr;
    s_stop.store(false);
}
