// The rules a derived row must keep before the walk runs it: operands in the
// image's read-only data or written by an earlier initialiser, destinations
// in the writable data and written by no other store of the family, and a
// group's step only inside a whole group of eight in the family's order.
// A group with a refused step is refused whole.
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "guest/xapi/derived_from_image.h"

namespace derived_image {

namespace {

constexpr const char* kStepNames[8] = {"P + P", "U / P", "U / X", "Q + Q", "Q x M", "V / Q", "Q x M", "V / Q"};

bool one_operand(DerivedOp op) {
    return op == DerivedOp::doubled || op == DerivedOp::copy || op == DerivedOp::negate || op == DerivedOp::sine;
}

bool in_stretch(uint32_t a) { return a >= kStretchStart && a < kStretchEnd; }
bool read_only(uint32_t a) { return a >= kReadOnlyStart && a < kWritableStart; }
bool writable(uint32_t a) { return a >= kWritableStart && a <= kWritableLast; }
bool overlap(uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) < 4; }

// The same store, a product's factors in either order.
bool same_store(const DerivedStore& x, const DerivedStore& y) {
    if (x.dest != y.dest || x.op != y.op) return false;
    if (one_operand(x.op)) return x.a == y.a;
    return (x.a == y.a && x.b == y.b) || (x.op == DerivedOp::product && x.a == y.b && x.b == y.a);
}

struct Initialiser {
    std::vector<DerivedStore> stores;
    unsigned leaves = 0;
    bool from_table = false;
    bool decoded = false;  // a derived candidate
    bool walked = false;
    bool refused = false;
    uint32_t group = 0;    // its group's first initialiser, when in one
    bool in_group = false;
    // The initialiser whose stores these are: itself, or for a gap entry the
    // one its filler runs into (the same stores, so no second writer).
    uint32_t body = 0;
};

bool same_stores(const Decoded& d, const Initialiser& in) {
    if (d.stores.size() != in.stores.size() || d.leaves != in.leaves) return false;
    for (size_t i = 0; i < d.stores.size(); i++)
        if (!same_store(d.stores[i], in.stores[i])) return false;
    return true;
}

class Deriver {
public:
    Deriver(const Bytes& bytes, const std::vector<WalkedEntry>& walked, const DerivedEntry* table, size_t n) {
        for (size_t i = 0; i < n; i++) {
            if (table[i].kind == DerivedEntryKind::only_return) continue;
            Initialiser& in = inits_[table[i].address];
            in.stores.assign(table[i].stores, table[i].stores + table[i].count);
            in.leaves = table[i].leaves;
            in.from_table = true;
            in.body = table[i].kind == DerivedEntryKind::alias ? table[i].runs : table[i].address;
        }
        for (const WalkedEntry& w : walked) {
            if (seen_.count(w.address)) continue;
            seen_.insert(w.address);
            order_.push_back(w.address);
            Initialiser& in = inits_[w.address];
            in.walked = true;
            if (in.from_table && in_stretch(w.address)) {
                const Decoded d = decode_initialiser(bytes, w.address);
                if (d.matched && !same_stores(d, in)) disagreeing_.push_back(w.address);
            }
            if (in.from_table || w.translated) continue;
            if (!in_stretch(w.address)) {
                refuse(w.address, {w.address, Refusal::outside_stretch});
                continue;
            }
            Decoded d = decode_initialiser(bytes, w.address);
            if (!d.matched) {
                refuse(w.address, {w.address, Refusal::no_form, d.failed_at});
                continue;
            }
            in.stores = std::move(d.stores);
            in.leaves = d.leaves;
            in.decoded = true;
            in.body = w.address + d.filler;
        }
    }

    Family run() {
        place_in_groups();
        // Refusals only grow, so this ends; both checks run every round.
        for (;;) {
            const bool rows_refused = check_rows();
            const bool groups_refused = refuse_broken_groups();
            if (!rows_refused && !groups_refused) break;
        }
        Family f;
        for (uint32_t a : order_) {
            const Initialiser& in = inits_[a];
            if (in.decoded && !in.refused) f.rows.push_back({a, in.stores, in.leaves});
        }
        for (uint32_t a : order_)
            if (auto it = refusals_.find(a); it != refusals_.end()) f.refused.push_back(it->second);
        f.disagreeing = disagreeing_;
        f.totals = totals();
        return f;
    }

private:
    void refuse(uint32_t a, Refused r) {
        Initialiser& in = inits_[a];
        if (in.refused) return;
        in.refused = true;
        refusals_[a] = r;
    }

    // What is known of the entry at `a`: a table row, a walked entry, or null.
    const Initialiser* at(uint32_t a) const {
        auto it = inits_.find(a);
        return it == inits_.end() ? nullptr : &it->second;
    }

    // The group at G, its steps as they stand now: fits when every step is
    // walked, has one store and fits its place. On a misfit, `bad` names it.
    bool group_fits(uint32_t G, Refused& bad) const {
        const Initialiser* first = at(G);
        if (!first || !first->walked || first->stores.size() != 1 || first->stores[0].op != DerivedOp::doubled)
            return false;
        const uint32_t S = first->stores[0].a, X = first->stores[0].dest;
        for (unsigned k = 0; k < 8; k++) {
            const uint32_t a = G + kGroupOffsets[k];
            const Initialiser* in = at(a);
            bad = {0, Refusal::group_step, a, G, k + 1};
            if (!in || !in->walked) {
                bad.why = Refusal::group_not_walked;
                return false;
            }
            if (in->refused) {
                bad.why = Refusal::group_step_refused;
                return false;
            }
            if (in->stores.size() != 1 || !fits_group_step(in->stores[0], k, S, X)) return false;
            if (k == 0 && (S < kGroupPairFirst || S > kGroupPairLast)) return false;
        }
        return true;
    }

    // Every candidate that is a group's step by its shape finds its group,
    // or is refused with the nearest misfit: of the groups around it (a
    // double at their start), the one it fits furthest into. Refused only
    // once all are placed, so that each names its own misfit.
    void place_in_groups() {
        std::vector<Refused> misfits;
        for (uint32_t a : order_) {
            Initialiser& in = inits_[a];
            if (!in.decoded || in.refused || in.stores.size() != 1 || !group_shaped(in.stores[0])) continue;
            Refused nearest{a, Refusal::in_no_group};
            for (unsigned k = 0; k < 8 && !in.in_group; k++) {
                if (in.body < kGroupOffsets[k]) continue;
                const uint32_t G = in.body - kGroupOffsets[k];
                Refused bad{};
                if (group_fits(G, bad)) {
                    in.group = G;
                    in.in_group = true;
                } else if (bad.step > nearest.step) {
                    nearest = bad;
                    nearest.initialiser = a;
                }
            }
            if (!in.in_group) misfits.push_back(nearest);
        }
        for (const Refused& r : misfits) refuse(r.initialiser, r);
        for (auto& [a, in] : inits_)
            if (in.from_table && in.stores.size() == 1)
                for (unsigned k = 0; k < 8 && !in.in_group; k++) {
                    Refused bad{};
                    if (in.body >= kGroupOffsets[k] && group_fits(in.body - kGroupOffsets[k], bad)) {
                        in.group = in.body - kGroupOffsets[k];
                        in.in_group = true;
                        break;
                    }
                }
    }

    // One pass over the walk: the destinations and operands of every
    // candidate still standing. True when it refused one.
    bool check_rows() {
        bool changed = false;
        // Every store of the family with its writer, table rows and candidates alike.
        std::set<std::pair<uint32_t, uint32_t>> writers;  // destination, body
        for (const auto& [a, in] : inits_) {
            if (!in.from_table && !in.decoded) continue;
            for (const DerivedStore& s : in.stores) writers.insert({s.dest, in.body});
        }
        std::set<uint32_t> written;
        for (uint32_t a : order_) {
            Initialiser& in = inits_[a];
            if (in.decoded && !in.refused) {
                Refused why{a, Refusal::no_form};
                bool ok = true;
                for (size_t i = 0; i < in.stores.size() && ok; i++) {
                    ok = check_store(a, in.body, in.stores[i], writers, written, why);
                    // Two stores of its own to one word.
                    for (size_t j = 0; j < i && ok; j++)
                        if (overlap(in.stores[j].dest, in.stores[i].dest)) {
                            why = {a, Refusal::destination_shared, in.stores[i].dest, a};
                            ok = false;
                        }
                }
                if (!ok) {
                    refuse(a, why);
                    changed = true;
                    continue;
                }
            }
            if (in.from_table || (in.decoded && !in.refused))
                for (const DerivedStore& s : in.stores) written.insert(s.dest);
        }
        return changed;
    }

    bool check_store(uint32_t a, uint32_t body, const DerivedStore& s,
                     const std::set<std::pair<uint32_t, uint32_t>>& writers, const std::set<uint32_t>& written,
                     Refused& why) const {
        if (!writable(s.dest)) {
            why = {a, Refusal::destination_outside, s.dest};
            return false;
        }
        // Another initialiser's store on an overlapping word.
        for (auto it = writers.lower_bound({s.dest - 3, 0}); it != writers.end() && it->first < s.dest + 4; ++it) {
            if (it->second == body) continue;
            why = {a, Refusal::destination_shared, s.dest, it->second};
            return false;
        }
        const uint32_t operands[2] = {s.a, s.b};
        for (size_t i = 0; i < (one_operand(s.op) ? 1u : 2u); i++) {
            const uint32_t o = operands[i];
            if (read_only(o)) continue;
            if (!writable(o)) {
                why = {a, Refusal::operand_outside, o};
                return false;
            }
            if (!written.count(o)) {
                why = {a, Refusal::operand_unwritten, o};
                return false;
            }
        }
        return true;
    }

    // The candidates of a group that lost a step go with it, each naming
    // the step that was lost.
    bool refuse_broken_groups() {
        std::vector<Refused> broken;
        for (uint32_t a : order_) {
            const Initialiser& in = inits_[a];
            if (!in.decoded || in.refused || !in.in_group) continue;
            Refused bad{};
            if (group_fits(in.group, bad)) continue;
            bad.initialiser = a;
            broken.push_back(bad);
        }
        for (const Refused& r : broken) refuse(r.initialiser, r);
        return !broken.empty();
    }

    Totals totals() const {
        Totals t;
        std::set<uint32_t> groups;
        for (const auto& [a, in] : inits_) {
            const bool counts = in.from_table || (in.decoded && !in.refused);
            if (!counts) continue;
            for (const DerivedStore& s : in.stores) t.stores[static_cast<size_t>(s.op)]++;
            if (in.in_group && !in.refused) {
                Refused bad{};
                if (group_fits(in.group, bad)) groups.insert(in.group);
            }
        }
        t.groups = static_cast<uint32_t>(groups.size());
        return t;
    }

    std::map<uint32_t, Initialiser> inits_;
    std::map<uint32_t, Refused> refusals_;
    std::vector<uint32_t> order_;
    std::set<uint32_t> seen_;
    std::vector<uint32_t> disagreeing_;
};

const char* const kOpNames[6] = {"quotients", "products", "doubles", "copies", "negations", "sines"};

}  // namespace

bool fits_group_step(const DerivedStore& s, unsigned k, uint32_t S, uint32_t X) {
    const uint32_t Q = S + 4;
    switch (k) {
    case 0: return s.op == DerivedOp::doubled && s.a == S;
    case 1: return s.op == DerivedOp::quotient && s.a == kU && s.b == S;
    case 2: return s.op == DerivedOp::quotient && s.a == kU && s.b == X;
    case 3: return s.op == DerivedOp::doubled && s.a == Q;
    case 4:
    case 6: return s.op == DerivedOp::product && ((s.a == Q && s.b == kM) || (s.a == kM && s.b == Q));
    default: return s.op == DerivedOp::quotient && s.a == kV && s.b == Q;
    }
}

bool group_shaped(const DerivedStore& s) {
    switch (s.op) {
    case DerivedOp::doubled: return true;
    case DerivedOp::quotient: return s.a == kU || s.a == kV;
    case DerivedOp::product: return s.a == kM || s.b == kM;
    default: return false;
    }
}

std::string reason_text(const Refused& r) {
    char text[160];
    switch (r.why) {
    case Refusal::outside_stretch: snprintf(text, sizeof text, "outside the initialiser stretch"); break;
    case Refusal::no_form: snprintf(text, sizeof text, "matches no form at +0x%X", r.at); break;
    case Refusal::destination_outside:
        snprintf(text, sizeof text, "destination 0x%08X outside the writable data", r.at);
        break;
    case Refusal::destination_shared:
        snprintf(text, sizeof text, "destination 0x%08X also written by 0x%08X", r.at, r.other);
        break;
    case Refusal::operand_outside: snprintf(text, sizeof text, "operand 0x%08X outside the image's data", r.at); break;
    case Refusal::operand_unwritten:
        snprintf(text, sizeof text, "operand 0x%08X written by no earlier initialiser", r.at);
        break;
    case Refusal::in_no_group: snprintf(text, sizeof text, "in no group"); break;
    case Refusal::group_step:
        snprintf(text, sizeof text, "group 0x%08X: step %u at 0x%08X is not %s", r.other, r.step, r.at,
                 kStepNames[(r.step - 1) & 7]);
        break;
    case Refusal::group_not_walked:
        snprintf(text, sizeof text, "group 0x%08X: step %u at 0x%08X is not in the initialiser table", r.other,
                 r.step, r.at);
        break;
    case Refusal::group_step_refused:
        snprintf(text, sizeof text, "group 0x%08X: step %u at 0x%08X was refused", r.other, r.step, r.at);
        break;
    case Refusal::not_seen: snprintf(text, sizeof text, "not in the table when the walk began"); break;
    }
    return text;
}

Totals expected_totals() {
    // 205 groups; 822 quotients, 432 products, 411 doubles, 17 copies, 4
    // negations and one sine, less the 4 products of sub_0010B4E0, whose
    // formula code makes them.
    Totals t;
    t.groups = 205;
    const uint32_t stores[6] = {822, 428, 411, 17, 4, 1};
    for (size_t i = 0; i < 6; i++) t.stores[i] = stores[i];
    return t;
}

std::string totals_difference(const Totals& found, const Totals& expected) {
    std::string out;
    char part[64];
    auto add = [&](uint32_t got, uint32_t want, const char* what) {
        if (got == want) return;
        snprintf(part, sizeof part, "%s%u %s where %u", out.empty() ? "" : ", ", got, what, want);
        out += part;
    };
    add(found.groups, expected.groups, "groups");
    for (size_t i = 0; i < 6; i++) add(found.stores[i], expected.stores[i], kOpNames[i]);
    return out;
}

Family derive_family(const Bytes& bytes, const std::vector<WalkedEntry>& walked, const DerivedEntry* table,
                     size_t table_count) {
    return Deriver(bytes, walked, table, table_count).run();
}

}  // namespace derived_image
