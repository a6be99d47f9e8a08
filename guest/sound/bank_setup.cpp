// A definition bank's set-up from its data, the name index, the registered
// notification requests, the sound and player unlinks and the teardown.
#include "guest/sound/bank_bounds.h"
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"
#include "runtime/guest_strings.h"

using namespace audio_runtime;

namespace {

const uint32_t kEmpty = 0xFFFFFFFF, kEveryEntry = 0xFFFFFFFF;
const uint32_t kRequestBytes = 24, kRequestKind = 0, kRequestEntry = 8;
const uint32_t kWaitingLink = 8;
// Entry names longer than this are compared over this many bytes.
const uint32_t kMaxEntryName = 1u << 20;
// More buckets than this would wrap the array's byte count.
const uint32_t kMaxBuckets = 0xFFFFFFFFu / 8;

namespace name_index {
const uint32_t kNext = 0, kEntry = 4, kBytes = 8;
}

uint32_t data_of(uint32_t bank) { return rd32(bank + def_bank::kData); }
uint32_t play_entry(uint32_t data, uint32_t j) {
    return data + bank_data::kPlayTable + bank_data::kPlayEntryBytes * j;
}

// The first registered request of the kind for the entry (a request for
// every entry answers any index); 0 when none.
uint32_t find_request(uint32_t bank, uint32_t index, uint32_t kind) {
    const uint32_t head = bank + def_bank::kRequests;
    for (uint32_t l = rd32(head + link::kNext); l != head; l = rd32(l + link::kNext)) {
        const uint32_t slot = l - notification::kSlotLink;
        const uint32_t entry = rd32(slot + kRequestEntry);
        if ((entry == kEveryEntry || entry == index) && rd16(slot + kRequestKind) == kind) return slot;
    }
    return 0;
}

}  // namespace

// Set-up: ecx the bank, stack (bank data, bank parameter); eax 0 or out of
// memory. The cache has a word per wave-source name.
void sub_001364EC() {
    const uint32_t self = g_ecx, data = vavodo_arg(0), parameter = vavodo_arg(1);
    wr32(self + def_bank::kParameter, parameter);
    wr32(self + def_bank::kData, data);
    uint32_t result = 0;
    if (const uint32_t names = rd16(data + bank_data::kSourceNames)) {
        const uint32_t cache = alloc_by_class(alloc_class::kSmall, names * 4, 0x001364ED);
        wr32(self + def_bank::kSourceCache, cache);
        if (cache == 0) result = kOutOfMemory;
    }
    if (result == 0 && (rd8(data + bank_data::kFlags) & bank_data::kNoNameIndex) == 0) {
        g_ecx = self;
        vavodo_call(sub_00136370, 0x001364EE);
        result = g_eax;
    }
    g_eax = result;
    vavodo_ret(8);
}

// Build the name index: ecx the bank; eax 0 or out of memory (the index built
// so far stays). A play entry whose bucket is not below the count is left out,
// as are the entries past the bank's data; without buckets there is no index.
void sub_00136370() {
    const uint32_t self = g_ecx, data = data_of(self);
    const uint32_t buckets = rd32(data + bank_data::kBuckets), entries = rd16(data + bank_data::kEntryCount);
    uint32_t result = 0;
    if (buckets == 0) {
        VAVODO_LOG_ONCE("[AUDIO] bank %08X: no name buckets, no name index\n", self);
    } else if (buckets > kMaxBuckets) {
        VAVODO_LOG_ONCE("[AUDIO] bank %08X: %u name buckets refused\n", self, buckets);
        result = kOutOfMemory;
    } else if (const uint32_t index =
                   alloc_by_class(alloc_class::kNameIndex, buckets * name_index::kBytes, 0x00136371)) {
        wr32(self + def_bank::kNameIndex, index);
        for (uint32_t b = 0; b < buckets; b++) wr32(index + name_index::kBytes * b + name_index::kEntry, kEmpty);
        for (uint32_t j = 0; j < entries && result == 0; j++) {
            if (bank_play_entry(self, j) == 0) {
                VAVODO_LOG_ONCE("[AUDIO] bank %08X: play entries from %u of %u outside the bank, left out of the name index\n",
                                self, j, entries);
                break;
            }
            const uint32_t b = rd16(play_entry(data, j) + 14);
            if (b >= buckets) {
                VAVODO_LOG_ONCE("[AUDIO] bank %08X: play entry %u in bucket %u of %u, left out of the name index\n",
                                self, j, b, buckets);
                continue;
            }
            uint32_t element = index + name_index::kBytes * b;
            if (rd32(element + name_index::kEntry) == kEmpty) {
                wr32(element + name_index::kEntry, j);
                continue;
            }
            while (rd32(element + name_index::kNext) != 0) element = rd32(element + name_index::kNext);
            const uint32_t node = alloc_by_class(alloc_class::kNameIndex, name_index::kBytes, 0x00136372);
            if (node == 0) {
                result = kOutOfMemory;
                break;
            }
            wr32(element + name_index::kNext, node);
            wr32(node + name_index::kEntry, j);
        }
    } else {
        wr32(self + def_bank::kNameIndex, 0);
        result = kOutOfMemory;
    }
    g_eax = result;
    vavodo_ret();
}

// Find an entry by name: stack (bank, name, out index); eax 0 or refused, *out
// the entry or 0xFFFFFFFF. An entry's name matches every name it begins.
void sub_00136440() {
    const uint32_t bank = vavodo_arg(0), name = vavodo_arg(1), out = vavodo_arg(2);
    const uint32_t data = data_of(bank);
    wr32(out, kEmpty);
    uint32_t result = kFail;
    if ((rd8(data + bank_data::kFlags) & bank_data::kNoNameIndex) == 0) {
        g_ecx = bank;
        vavodo_call_args(sub_00135F40, 0x00136441, {name});
        const uint32_t bucket = g_eax, index = rd32(bank + def_bank::kNameIndex);
        if (index != 0 && rd32(data + bank_data::kBuckets) != 0) {
            for (uint32_t element = index + name_index::kBytes * bucket; element != 0;
                 element = rd32(element + name_index::kNext)) {
                const uint32_t j = rd32(element + name_index::kEntry);
                if (j == kEmpty) continue;
                const uint32_t entry_name = data + rd32(play_entry(data, j) + 4);
                // The name's offset comes from the bank: it is read only as
                // far as the bank's data goes, and one outside matches nothing.
                const uint32_t room = bank_room(bank, entry_name, kMaxEntryName);
                if (room == 0) {
                    VAVODO_LOG_ONCE("[AUDIO] bank %08X: name of play entry %u outside its bank\n", bank, j);
                    continue;
                }
                const uint32_t length = vavodo_guest_strlen(entry_name, room);
                vavodo_call_cdecl(sub_000FF950, 0x00136442, {name, entry_name, length});
                if (g_eax == 0) {
                    wr32(out, j);
                    result = 0;
                    break;
                }
            }
        }
    }
    g_eax = result;
    vavodo_ret(12);
}

// Find a registered request: ecx the bank, stack (play-entry index, kind);
// eax the slot or 0. An index past the bank's entries finds nothing.
void sub_001361A8() {
    const uint32_t self = g_ecx, index = vavodo_arg(0), kind = vavodo_arg(1);
    const uint32_t entries = rd16(data_of(self) + bank_data::kEntryCount);
    if (index != kEveryEntry && index >= entries) {
        VAVODO_LOG_ONCE("[AUDIO] bank %08X: request for play entry %u of %u\n", self, index, entries);
        g_eax = 0;
    } else {
        g_eax = find_request(self, index, kind & 0xFFFF);
    }
    vavodo_ret(8);
}

// Register (flag set) or remove a request: ecx the bank, stack (24-byte
// record, flag); eax the slot concerned or 0. A request already registered
// keeps its slot and contents.
void sub_001361DB() {
    const uint32_t self = g_ecx, record = vavodo_arg(0), registering = vavodo_arg(1);
    const uint32_t found = find_request(self, rd32(record + kRequestEntry), rd16(record + kRequestKind));
    const uint32_t free_slots = rd32(kInstance) + runtime::kFreeNotificationSlots;
    uint32_t slot = found;
    if (registering != 0 && found == 0 && !list_empty(free_slots)) {
        const uint32_t l = rd32(free_slots + link::kNext);
        list_unlink(l);
        slot = l - notification::kSlotLink;
        for (uint32_t i = 0; i < kRequestBytes; i += 4) wr32(slot + i, rd32(record + i));
        list_append(self + def_bank::kRequests, l);
    } else if (registering == 0 && found != 0) {
        list_unlink(found + notification::kSlotLink);
        list_append(free_slots, found + notification::kSlotLink);
    }
    g_eax = slot;
    vavodo_ret(8);
}

// Remove a sound from the lists: stack (sound); from its bank, and from the
// waiting list when it is on it.
void sub_0013627D() {
    const uint32_t sound = vavodo_arg(0);
    list_unlink(sound + playing::kBankLink);
    if (rd32(sound + kWaitingLink + link::kNext) != sound + kWaitingLink) list_unlink(sound + kWaitingLink);
    vavodo_ret(4);
}

// Unlink a player from its bank: stack (player); eax its link.
void sub_0013625A() {
    const uint32_t l = vavodo_arg(0) + player::kBankLink;
    list_unlink(l);
    g_eax = l;
    vavodo_ret(4);
}

// Release a player: stack (player); deleted with its last reference. eax the player.
void sub_00136C4C() {
    const uint32_t p = vavodo_arg(0);
    release_counted(p + player::kReferences, sub_00136AF7, 0x00136C4D);
    g_eax = p;
    vavodo_ret(4);
}

// Destructor body: ecx the bank. Its sounds stopped, its players released, its
// requests given back with their queued notifications, its tables freed.
void sub_001362B8() {
    const uint32_t self = g_ecx;
    vavodo_call_args(sub_00136137, 0x001362B9, {self, 0xFFFFFFFF, 2, 0});
    list_unlink(self + def_bank::kLink);
    each_on(self + def_bank::kPlayers, player::kBankLink,
            [](uint32_t p) { vavodo_call_args(sub_00136C4C, 0x001362BA, {p}); });
    const uint32_t runtime_object = rd32(kInstance);
    each_on(self + def_bank::kRequests, notification::kSlotLink, [&](uint32_t slot) {
        vavodo_call_args(sub_00135A46, 0x001362BB, {runtime_object, slot});
        vavodo_call_args(sub_0013597D, 0x001362BC, {runtime_object, slot});
    });
    vavodo_call_args(sub_00135E0F, 0x001362BD, {rd32(kInstance)});
    if (const uint32_t cache = rd32(self + def_bank::kSourceCache)) free_by_class(alloc_class::kSmall, cache, 0x001362BE);
    g_ecx = self;
    vavodo_call(sub_00135F88, 0x001362BF);
    wr32(self, alloc_class::kDefBank);
    vavodo_ret();
}

// Deleting destructor: ecx the bank, stack (flags); bit 0 frees it with the
// class word the body left at +0. eax the bank.
void sub_00136353() {
    const uint32_t self = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_001362B8, 0x00136354);
    if (flags & 1) free_by_class(rd32(self), self, 0x00136355);
    g_eax = self;
    vavodo_ret(4);
}

// Release: stack (bank); eax the count left, the bank deleted at 0.
void sub_001364D4() {
    g_eax = release_bank(vavodo_arg(0), 0x001364D5);
    vavodo_ret(4);
}
