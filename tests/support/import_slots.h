// The kernel import slots of the game's image, bound to the real kernel: a
// synthetic image whose import table lies at 0x0016FFA0 and holds, slot by
// slot, the ordinals of the services the system library names (looked up by
// name in the kernel's export table), laid out and bound as start-up does, so
// a call through a slot's word reaches the real bridge. A test points one
// slot at a recording fake to script a status or see the arguments.
//
//   ImportSlotTable slots = ImportSlotTable::system_library();
//   slots.add(0x00170108, "NtQueryDirectoryFile");   // libraries add theirs behind
//   BoundImports imports(slots, image);               // lays out and binds
//   SlotFake create(0x0016FFE8, 16);                  // NtCreateEvent now records
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_layout.h"
#include "support/xbe_builder.h"

namespace vavodo_test {

class ImportSlotTable {
public:
    static const uint32_t kFirstSlot = 0x0016FFA0;

    // The slots of the system library, 0x0016FFA0..0x00170104.
    static ImportSlotTable system_library();
    // The system library's slots with those the graphics and sound
    // libraries add behind them, up to 0x00170164: the display services of
    // the graphics library (saved-data address query and set, encoder
    // option, display-mode step) among them.
    static ImportSlotTable guest_libraries();

    // The service bound at `slot` (a kernel export name). Slots are kept in
    // address order; a slot left out between the first and the last gets a
    // harmless filler, so the table has no zero word before its end.
    ImportSlotTable& add(uint32_t slot, const std::string& service);

    // Ordinals slot by slot from kFirstSlot (0 for a name the kernel lacks).
    std::vector<uint32_t> ordinals() const;
    uint32_t end() const;  // the address of the table's closing zero word

private:
    struct Row {
        uint32_t slot;
        std::string service;
    };
    std::vector<Row> rows_;
};

// The image every guest-library test starts from: .text up to the import
// table, .rdata from 0x0016FFA0 (the table, filled out to as many entries as
// the translated game calls through, the TLS directory at 0x00184EDC), .data
// from 0x001D8000 to 0x008E0000 with a 19-byte TLS template at 0x001E0000
// and 0x21 bytes of zero fill, the code above it to 0x008F1000, and a
// certificate: the supported release's values, so the program starts on it.
XbeBuilder system_library_image(const ImportSlotTable& slots);

// Lays the image out and binds its import table with the kernel's own
// binding; the kernel's handle, thread and heap state start afresh. Page 0
// of the laid-out window traps, as the fixture's does (`PageZeroMapped` for
// a test whose routine really reaches there). The guest window in force
// before comes back when it ends.
class BoundImports {
public:
    explicit BoundImports(const ImportSlotTable& slots = ImportSlotTable::system_library());
    BoundImports(const ImportSlotTable& slots, const XbeBuilder& image);
    ~BoundImports();
    BoundImports(const BoundImports&) = delete;
    BoundImports& operator=(const BoundImports&) = delete;

    // The word the binding wrote into a slot.
    uint32_t bound(uint32_t slot) const;

    const GuestLayout& layout() const { return *layout_; }

private:
    void bind();

    uintptr_t saved_offset_;
    GuestLayout* layout_;
};

// A recording fake in place of one slot's service, with the service's pops:
// the slot's word points at a code address of its own (at the start of
// .text, where no routine lies) that reaches the fake, and gets its bound
// word back when the fake ends.
class SlotFake : public FakeFn {
public:
    SlotFake(uint32_t slot, uint32_t pops);
    ~SlotFake();
    static uint32_t code_for(uint32_t slot) { return 0x00011000 + (slot - ImportSlotTable::kFirstSlot); }
    // From a body: the call's arguments passed on to the service the slot
    // was bound to (eax its result; the stack as the body found it).
    void pass_on(const FakeCall& call);

private:
    uint32_t slot_, bound_;
};

}  // namespace vavodo_test
