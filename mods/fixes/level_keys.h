// The level load's hooks: the area package load (id 3) marks which level
// loads, resets the per-level state and starts the extra heroes; the
// placement loop (id 10) gives an extra hero his own records, weapons and
// private resource keys, or builds the co-op players' key pairs.
#pragma once
#include <cstdint>
#include <vector>

#include "mods/fixes/hero_hooks.h"

int area_package_load(HookRegs& regs);
void area_package_log(const HookRegs& regs, int phase);
int placement_loop(HookRegs& regs);

// An extra hero's private resource key from his skin-table key: whatever
// serves his resources names them so.
uint32_t private_key(uint32_t key);

// The level buffer's key table sorted by key (unsigned), at most 4096
// entries; find answers the entry a binary search lands on, or null.
struct KeyIndex {
    struct Entry {
        uint32_t key, kind, offset;
    };
    std::vector<Entry> entries;
    void build(uint32_t table, uint32_t count);
    const Entry* find(uint32_t key) const;
    bool has(uint32_t key, uint32_t kind) const {
        const Entry* e = find(key);
        return e && e->kind == kind;
    }
};
