// Partial-page writes of the memory units: a page the write leaves partly
// uncovered is read into the one page buffer and written back whole,
// composed of the buffer and the caller's data. With one buffer for all
// units, the IRPs wait their turn in the partial-write queue.
#include "guest/usb/unit_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kDataError = 0xC000003E;
const uint32_t kPhaseMask = 0xF0000000;

uint32_t phase_of(uint32_t unit) { return rd32(unit + kUnitFlags) >> 28; }
void set_phase(uint32_t unit, uint32_t phase) {
    wr32(unit + kUnitFlags, (rd32(unit + kUnitFlags) & ~kPhaseMask) | (phase << 28));
}

// The IRP's write as the partial phases see it: offset, length, data, the
// page size and the part of the first page before the write.
struct Write {
    uint64_t offset;
    uint32_t length, data, page, before;
};

Write write_of(uint32_t unit) {
    const uint32_t location = location_of(rd32(unit + kUnitIrp));
    const uint32_t page = rd32(unit + kUnitPageSize);
    return {rd64(location + kIoOffset), rd32(location + kIoLength), rd32(location + kIoBuffer), page,
            page - rd32(unit + kUnitFirstPart)};
}

// One command of a phase: +44 bytes at `start`.
void phase_command(uint32_t unit, uint8_t direction, uint32_t data, uint32_t length, uint64_t start,
                   uint32_t return_address) {
    wr8(unit + kUnitDirection, direction);
    wr32(unit + kUnitData, data);
    wr32(unit + kUnitLength, length);
    clear_command(unit);
    start_block_command(unit, direction == 1 ? kScsiRead : kScsiWrite, start, return_address);
}

// The part just read could not be: the page buffer part carries the
// lost-data marker and is written back so.
void mark_lost(uint32_t unit, uint32_t return_address) {
    g_ecx = unit + kUnitData;  // {+40 address, +44 length}
    vavodo_call(sub_0016B286, return_address);
}

// The head IRP leaves the queue and ends; the next queued write starts, and
// the device's next packet. A failure reports no bytes written.
void finish(uint32_t unit, uint32_t status, uint32_t return_address) {
    set_phase(unit, 0);
    const uint32_t entry = rd32(kPartialWriteQueue);
    const uint32_t next = rd32(entry), previous = rd32(entry + 4);
    wr32(previous, next);
    wr32(next + 4, previous);
    const uint32_t irp = entry - kIrpListEntry;
    wr32(irp + kIrpInformation, status >= 0xC0000000 ? 0 : rd32(location_of(irp) + kIoLength));
    wr32(irp + kIrpStatus, status);
    complete_irp(irp, return_address);
    vavodo_call(sub_0016B26A, return_address + 1);
    start_next_packet(unit, return_address + 2);
}

}  // namespace

// (unit, status of the whole-page write before, 0 with none): the IRP
// queued for its partial pages; it starts at once when nothing waits.
void sub_0016B9CB() {
    const uint32_t unit = vavodo_arg(0), status = vavodo_arg(1);
    set_phase(unit, 0);
    const uint32_t irp = rd32(unit + kUnitIrp);
    if (status >= 0xC0000000) {
        end_irp(unit, irp, status, 0, 0x0016B9CC, 0x0016B9CD);
        vavodo_ret(8);
        return;
    }
    clear_command(unit);
    wr16(unit + kUnitStatusTimeout, 8);
    wr8(unit + kUnitRetries, 2);
    wr32(unit + kUnitCompletion, (rd8(unit + kUnitPhaseByte) & kWithinOnePage) ? 0x0016B7F8 : 0x0016B612);
    set_phase(unit, 1);
    const bool was_empty = rd32(kPartialWriteQueue) == kPartialWriteQueue;
    const uint32_t entry = irp + kIrpListEntry, tail = rd32(kPartialWriteQueue + 4);
    wr32(entry, kPartialWriteQueue);
    wr32(entry + 4, tail);
    wr32(tail, entry);
    wr32(kPartialWriteQueue + 4, entry);
    if (was_empty) vavodo_icall_args(rd32(unit + kUnitCompletion), 0x0016B9CE, {unit, 0});
    vavodo_ret(8);
}

// (unit, status): the pages path: the first page's uncovered part read and
// the page written, then the last page's likewise, then the finish.
void sub_0016B612() {
    const uint32_t unit = vavodo_arg(0);
    uint32_t status = vavodo_arg(1);
    const uint32_t done = phase_of(unit);
    const uint8_t parts = rd8(unit + kUnitPhaseByte);
    uint32_t phase;
    if (static_cast<int32_t>(status) < 0) {
        if ((done == 2 || done == 4) && status == kDataError) {
            mark_lost(unit, 0x0016B613);
            status = 0;
            phase = done + 1;
        } else {
            phase = 6;
        }
    } else if (done == 1) {
        phase = (parts & kFirstPagePartial) ? 2 : (parts & kLastPagePartial) ? 4 : 6;
    } else if (done == 3) {
        phase = (parts & kLastPagePartial) ? 4 : 6;
    } else {
        phase = done + 1;
    }
    set_phase(unit, phase);
    const Write w = write_of(unit);
    const uint32_t covered = rd32(unit + kUnitLastPart);  // of the last page
    switch (phase) {
    case 2:
        phase_command(unit, 1, kUnitPageBuffer, w.before, w.offset - w.before, 0x0016B614);
        break;
    case 3:
        wr32(unit + kUnitSplitStart, w.before);
        wr32(unit + kUnitSplitEnd, w.page);
        phase_command(unit, 6, w.data, w.page, w.offset - w.before, 0x0016B615);
        break;
    case 4:
        phase_command(unit, 1, kUnitPageBuffer, w.page - covered, w.offset + w.length, 0x0016B616);
        break;
    case 5:
        wr32(unit + kUnitSplitStart, 0);
        wr32(unit + kUnitSplitEnd, covered);
        phase_command(unit, 6, w.data + w.length - covered, w.page, w.offset + w.length - covered, 0x0016B617);
        break;
    default:
        finish(unit, status, 0x0016B618);
        break;
    }
    vavodo_ret(8);
}

// (unit, status): the single-page path: the parts before and after the
// write read into the page buffer, the page written, the finish.
void sub_0016B7F8() {
    const uint32_t unit = vavodo_arg(0);
    uint32_t status = vavodo_arg(1);
    const uint32_t done = phase_of(unit);
    uint32_t phase = done + 1;
    if (static_cast<int32_t>(status) < 0) {
        if ((done == 2 || done == 3) && status == kDataError) {
            mark_lost(unit, 0x0016B7F9);
            status = 0;
        } else {
            phase = 5;
        }
    }
    set_phase(unit, phase);
    const Write w = write_of(unit);
    const uint32_t after = rd32(unit + kUnitLastPart);
    switch (phase) {
    case 2:
        phase_command(unit, 1, kUnitPageBuffer, w.before, w.offset - w.before, 0x0016B7FA);
        break;
    case 3:
        phase_command(unit, 1, kUnitPageBuffer + w.before, after, w.offset + w.length, 0x0016B7FB);
        break;
    case 4:
        wr32(unit + kUnitSplitStart, w.before);
        wr32(unit + kUnitSplitEnd, w.page - after);
        phase_command(unit, 6, w.data, w.page, w.offset - w.before, 0x0016B7FC);
        break;
    default:
        finish(unit, status, 0x0016B7FD);
        break;
    }
    vavodo_ret(8);
}
