// EntryProbe: takes the state that a routine's own path has at one of its
// entry labels (VAVODO_LABEL), so a test can enter the routine there with
// exactly that state and compare the outcome with the run from the start.
//
//   EntryProbe probe(0x000187DE, 48);   // 48 bytes of stack from esp up
//   run the routine from its start            -> final state F1
//   reset, plant the same memory, probe.restore(), call sub_000187DE()
//                                             -> final state F2 == F1
//
// The first pass at the address records the whole register file and the
// stack words from esp over `stack_bytes` (up to the routine's arguments);
// later passes are ignored. One probe at a time; the hook is cleared when it
// goes out of scope.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/host_calls.h"

namespace vavodo_test {

class EntryProbe {
public:
    EntryProbe(uint32_t address, uint32_t stack_bytes);
    ~EntryProbe();
    EntryProbe(const EntryProbe&) = delete;
    EntryProbe& operator=(const EntryProbe&) = delete;

    bool hit() const { return hit_; }
    const vavodo_full_snapshot& snapshot() const { return snapshot_; }
    uint32_t esp() const { return snapshot_.gprs.esp; }
    // Stack word i from the recorded esp.
    uint32_t stack(uint32_t i) const { return i < stack_.size() ? stack_[i] : 0xFFFFFFFFu; }
    // Writes the recorded stack words back and loads the recorded registers.
    void restore() const;

private:
    static void on_label(uint32_t address);
    uint32_t address_, stack_bytes_;
    bool hit_ = false;
    vavodo_full_snapshot snapshot_{};
    std::vector<uint32_t> stack_;
};

}  // namespace vavodo_test
