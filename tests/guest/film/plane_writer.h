// A test-side writer of one picture plane's stream: every tree the
// identity code of tree 0, then per block row the bundle refills (a bundle
// that runs empty takes the values of as many whole rows as one refill's
// count and the bundle's buffer hold, or closes with a count of 0) and the blocks' own bits in
// block order.
#pragma once
#include <algorithm>
#include <bit>
#include <functional>
#include <map>
#include <vector>

#include "bit_writer.h"

namespace vavodo_test {

struct PlaneBlock {
    uint32_t kind;                                     // the block-kind value
    std::map<uint32_t, std::vector<int32_t>> values;   // per bundle, in order
    std::function<void(BitWriter&)> bits;              // bits read by the block itself
};

inline uint32_t plane_count_bits(uint32_t n) {
    const uint32_t b = static_cast<uint32_t>(std::bit_width(n));
    return b > 15 ? 15 : b;
}

class PlaneWriter {
public:
    explicit PlaneWriter(uint32_t width) {
        const uint32_t bw = width >> 3;
        const uint32_t n[9] = {bw + 511, (width >> 4) + 511, bw * 64 + 511, bw * 8 + 511, bw + 511,
                               bw + 511, bw + 511, bw + 511, bw * 48 + 511};
        for (uint32_t k = 0; k < 9; k++) {
            count_bits[k] = plane_count_bits(n[k]);
            capacity[k] = n[k];
        }
    }
    uint32_t count_bits[9];
    uint32_t capacity[9];  // values each bundle's buffer holds

    BitWriter build(const std::vector<std::vector<PlaneBlock>>& rows) const {
        BitWriter w;
        for (uint32_t k = 0; k < 2 + 17 + 4; k++) w.put(0, 4);  // every tree number 0
        std::vector<int32_t> all[9];
        std::vector<uint32_t> per_row[9];
        for (const auto& row : rows)
            for (uint32_t n = 0; n < 9; n++) {
                uint32_t c = 0;
                for (const PlaneBlock& b : row) {
                    if (n == 0) {
                        all[0].push_back(static_cast<int32_t>(b.kind));
                        c++;
                    }
                    const auto it = b.values.find(n);
                    if (it == b.values.end()) continue;
                    all[n].insert(all[n].end(), it->second.begin(), it->second.end());
                    c += static_cast<uint32_t>(it->second.size());
                }
                per_row[n].push_back(c);
            }
        uint32_t filled[9] = {}, consumed[9] = {};
        bool closed[9] = {};
        for (uint32_t r = 0; r < rows.size(); r++) {
            for (uint32_t n = 0; n < 9; n++) {
                if (closed[n] || consumed[n] != filled[n]) continue;
                // The rows from this one on whose values fit in one refill.
                const uint32_t most = std::min((1u << count_bits[n]) - 1, capacity[n]);
                uint32_t left = 0;
                for (uint32_t q = r; q < rows.size() && left + per_row[n][q] <= most; q++) left += per_row[n][q];
                w.put(left, count_bits[n]);
                if (left == 0) {
                    closed[n] = true;
                    continue;
                }
                write_values(w, n, all[n], filled[n], left);
                filled[n] += left;
            }
            for (uint32_t n = 0; n < 9; n++) consumed[n] += per_row[n][r];
            for (const PlaneBlock& b : rows[r])
                if (b.bits) b.bits(w);
        }
        return w;
    }

private:
    static void write_values(BitWriter& w, uint32_t n, const std::vector<int32_t>& v, uint32_t from, uint32_t count) {
        if (n == 6 || n == 7) {
            int32_t last = v[from];
            if (n == 7) {
                w.signed_value(last, 10);
            } else {
                w.put(static_cast<uint32_t>(last), 11);
            }
            for (uint32_t k = 1; k < count; k++) {
                if ((k - 1) % 8 == 0) w.put(15, 4);
                w.signed_value(v[from + k] - last, 15);
                last = v[from + k];
            }
            return;
        }
        if (n != 3) w.put(0, 1);  // symbols, not one literal
        for (uint32_t k = 0; k < count; k++) {
            const int32_t x = v[from + k];
            if (n == 2) {
                w.put(static_cast<uint32_t>(x) >> 4, 4);
                w.put(static_cast<uint32_t>(x) & 15, 4);
            } else if (n == 3) {
                w.put(static_cast<uint32_t>(x) & 15, 4);
                w.put(static_cast<uint32_t>(x) >> 4, 4);
            } else if (n == 4 || n == 5) {
                w.signed_value(x, 4);
            } else {
                w.put(static_cast<uint32_t>(x), 4);
            }
        }
    }
};

}  // namespace vavodo_test
