#include "support/entry_probe.h"

#include "runtime/checked_calls.h"
#include "runtime/entry_labels.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

namespace {
EntryProbe* g_probe = nullptr;
}

EntryProbe::EntryProbe(uint32_t address, uint32_t stack_bytes) : address_(address), stack_bytes_(stack_bytes) {
    g_probe = this;
    vavodo_hook_set(g_vavodo_label_hook, &EntryProbe::on_label);
}

EntryProbe::~EntryProbe() {
    vavodo_hook_set(g_vavodo_label_hook, static_cast<vavodo_label_fn>(nullptr));
    g_probe = nullptr;
}

void EntryProbe::on_label(uint32_t address) {
    EntryProbe* p = g_probe;
    if (!p || p->hit_ || address != p->address_) return;
    p->hit_ = true;
    p->snapshot_ = vavodo_save_full();
    p->stack_.clear();
    for (uint32_t off = 0; off < p->stack_bytes_; off += 4) p->stack_.push_back(rd32(p->snapshot_.gprs.esp + off));
}

void EntryProbe::restore() const {
    for (uint32_t i = 0; i < stack_.size(); i++) wr32(snapshot_.gprs.esp + 4 * i, stack_[i]);
    vavodo_restore_full(snapshot_);
    // The test enters the entry's own function next, not through a checked
    // call: recorded here (no return address) so the entry counts as run.
    vavodo_call_pair_note(0, address_, 1);
}

}  // namespace vavodo_test
