// The four-slot factor list and its match entries: the entry's set-up,
// match and factor queries, the list's adds, removes and clear, the
// any-match query and the product query. A count outside 0 .. 4 is read as
// the nearest bound. The aim scorers' rank count, rank query and the list
// dispatch between rank and product queries.
#include "guest/actors/factor_list.h"

#include "guest/actors/actor_layout.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

constexpr uint32_t kAcceptanceContext = 0x00411510;  // the targeting code's record

bool matches(uint32_t entry, uint32_t object) {
    switch (rd32(entry + factor_entry::kKind)) {
        case factor_entry::kOne:
            return rd32(entry + factor_entry::kObject) == object;
        case factor_entry::kTypes:
            return (rd32(entry + factor_entry::kTypeSet) >> (rd32(object + game_object::kKindCode) & 31)) & 1;
        default:
            return false;
    }
}

uint32_t reset_entry(uint32_t entry) {
    const uint32_t one = rd32(kEmptyFactor);
    wr32(entry + factor_entry::kKind, factor_entry::kEmpty);
    wr32(entry + factor_entry::kOnMatch, one);
    wr32(entry + factor_entry::kOtherwise, one);
    return one;
}

// Entries in use.
uint32_t in_use(uint32_t list) {
    const int32_t n = static_cast<int8_t>(rd8(list + factor_list::kCount));
    if (n >= 0 && n <= factor_list::kSlots) return static_cast<uint32_t>(n);
    VAVODO_LOG_ONCE("[ACTOR] factor list %08X holds %d entries\n", list, n);
    return n < 0 ? 0 : factor_list::kSlots;
}

// (key, factor on match, factor otherwise) into the next free entry.
void add(uint32_t kind, uint32_t key_field) {
    const uint32_t list = g_ecx, n = in_use(list);
    if (n < static_cast<uint32_t>(factor_list::kSlots)) {
        const uint32_t entry = factor_list::entry(list, n);
        wr32(entry + factor_entry::kKind, kind);
        wr32(entry + key_field, vavodo_arg(0));
        wr32(entry + factor_entry::kOnMatch, vavodo_arg(1));
        wr32(entry + factor_entry::kOtherwise, vavodo_arg(2));
        wr8(list + factor_list::kCount, static_cast<uint8_t>(n + 1));
    }
    vavodo_ret(12);
}

// (key): the first entry of the kind with that key taken out, the later
// ones moved down and the freed last place reset.
void remove(uint32_t kind, uint32_t key_field, uint32_t return_address) {
    const uint32_t list = g_ecx, key = vavodo_arg(0), n = in_use(list);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t entry = factor_list::entry(list, i);
        if (rd32(entry + factor_entry::kKind) != kind || rd32(entry + key_field) != key) continue;
        wr8(list + factor_list::kCount, static_cast<uint8_t>(n - 1));
        for (uint32_t j = i; j + 1 < n; j++)
            for (uint32_t w = 0; w < factor_entry::kBytes; w += 4)
                wr32(factor_list::entry(list, j) + w, rd32(factor_list::entry(list, j + 1) + w));
        g_ecx = factor_list::entry(list, n - 1);
        vavodo_call(sub_000560B0, return_address);
        break;
    }
    vavodo_ret(4);
}

}  // namespace

// Entry constructor and reset: empty, both factors 1.
void sub_00056030() {
    reset_entry(g_ecx);
    g_eax = g_ecx;
    vavodo_ret();
}
void sub_000560B0() {
    g_eax = reset_entry(g_ecx);
    vavodo_ret();
}

// Entry set-up (object / type set / key): eax the argument.
void sub_00055FC0() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + factor_entry::kKind, factor_entry::kOne);
    wr32(g_ecx + factor_entry::kObject, g_eax);
    vavodo_ret(4);
}
void sub_00055FD0() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + factor_entry::kKind, factor_entry::kTypes);
    wr32(g_ecx + factor_entry::kTypeSet, g_eax);
    vavodo_ret(4);
}
void sub_00055FE0() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + factor_entry::kKind, factor_entry::kKeyed);
    wr32(g_ecx + factor_entry::kKey, g_eax);
    vavodo_ret(4);
}

// (object): al = 1 when the entry matches it.
void sub_00055FF0() {
    vavodo_set_al(matches(g_ecx, vavodo_arg(0)) ? 1 : 0);
    vavodo_ret(4);
}

// (object): st0 the entry's factor for it.
void sub_00056050() {
    const uint32_t entry = g_ecx;
    vavodo_fpush(rdf(entry + (matches(entry, vavodo_arg(0)) ? factor_entry::kOnMatch : factor_entry::kOtherwise)));
    vavodo_ret(4);
}

// (unread word): st0 the factor on a match / otherwise.
void sub_000560A0() {
    vavodo_fpush(rdf(g_ecx + factor_entry::kOnMatch));
    vavodo_ret(4);
}
void sub_00056090() {
    vavodo_fpush(rdf(g_ecx + factor_entry::kOtherwise));
    vavodo_ret(4);
}

// Adds (key, factor on match, factor otherwise); a full list is left.
void sub_000538B0() {
    add(factor_entry::kOne, factor_entry::kObject);
}
void sub_00053870() {
    add(factor_entry::kTypes, factor_entry::kTypeSet);
}
void sub_000538F0() {
    add(factor_entry::kKeyed, factor_entry::kKey);
}

// Removes (key).
void sub_00054290() {
    remove(factor_entry::kOne, factor_entry::kObject, 0x00054291);
}
void sub_00054390() {
    remove(factor_entry::kTypes, factor_entry::kTypeSet, 0x00054391);
}
void sub_00054310() {
    remove(factor_entry::kKeyed, factor_entry::kKey, 0x00054311);
}

// Clear: product mode, no entries, all four reset.
void sub_00053930() {
    const uint32_t list = g_ecx;
    wr8(list + factor_list::kMode, 0);
    wr8(list + factor_list::kCount, 0);
    for (uint32_t i = 0; i < static_cast<uint32_t>(factor_list::kSlots); i++) {
        g_ecx = factor_list::entry(list, i);
        vavodo_call(sub_000560B0, 0x00053931);
    }
    vavodo_ret();
}

// (object): al = 1 when an entry in use matches it.
void sub_000536A0() {
    const uint32_t list = g_ecx, object = vavodo_arg(0), n = in_use(list);
    bool any = false;
    for (uint32_t i = 0; i < n && !any; i++) any = matches(factor_list::entry(list, i), object);
    vavodo_set_al(any ? 1 : 0);
    vavodo_ret(4);
}

// (object, result byte): st0 the product of the matching entries' factors
// when one matches, else the product of every entry's factor for the
// object; the byte says whether one matched.
void sub_000537C0() {
    const uint32_t list = g_ecx, object = vavodo_arg(0), result = vavodo_arg(1), n = in_use(list);
    const double start = rdf(kProductStart);
    double every = start, matched = start;
    bool any = false;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t entry = factor_list::entry(list, i);
        const bool m = matches(entry, object);
        const double factor = rdf(entry + (m ? factor_entry::kOnMatch : factor_entry::kOtherwise));
        every *= factor;
        if (m) {
            matched *= factor;
            any = true;
        }
    }
    wr8(result, any ? 1 : 0);
    vavodo_fpush(any ? matched : every);
    vavodo_ret(8);
}

// Rank count (scorer, object): the entries before the first match that the
// scorer accepts (their object word through the acceptance test); -1 when
// no entry matches.
void sub_000536E0() {
    const uint32_t list = g_ecx, scorer = vavodo_arg(0), object = vavodo_arg(1), n = in_use(list);
    int32_t rank = -1, count = 0;
    for (uint32_t i = 0; i < n && rank < 0; i++) {
        const uint32_t entry = factor_list::entry(list, i);
        if (matches(entry, object)) {
            rank = count;
        } else {
            g_ecx = kAcceptanceContext;
            vavodo_call_args(sub_00056210, 0x000536E1, {scorer, rd32(entry + factor_entry::kObject)});
            if (g_eax) count++;
        }
    }
    g_eax = static_cast<uint32_t>(rank);
    vavodo_ret(8);
}

// Rank query (scorer, object, result byte): the first entry's match factor
// (byte 1) at rank 0, its miss factor at a later rank, the last entry's
// miss factor when nothing matches (the game's zero for an empty list).
void sub_00053750() {
    const uint32_t list = g_ecx, scorer = vavodo_arg(0), object = vavodo_arg(1), result = vavodo_arg(2);
    wr8(result, 0);
    g_ecx = list;
    vavodo_call_args(sub_000536E0, 0x00053751, {scorer, object});
    const int32_t rank = static_cast<int32_t>(g_eax);
    const uint32_t n = in_use(list);
    double factor;
    if (rank == 0) {
        wr8(result, 1);
        factor = rdf(factor_list::entry(list, 0) + factor_entry::kOnMatch);
    } else if (rank > 0) {
        factor = rdf(factor_list::entry(list, 0) + factor_entry::kOtherwise);
    } else {
        factor = n ? rdf(factor_list::entry(list, n - 1) + factor_entry::kOtherwise) : rdf(kZeroConstant);
    }
    vavodo_fpush(factor);
    vavodo_ret(12);
}

// (a1, a2, a3): the rank query in rank mode, else the product query of
// (a2, a3).
void sub_00054270() {
    if (rd8(g_ecx + factor_list::kMode)) {
        vavodo_jump(sub_00053750);
        return;
    }
    vavodo_call_args(sub_000537C0, 0x00054271, {vavodo_arg(1), vavodo_arg(2)});
    vavodo_ret(12);
}
