// What every fuzz target of the game's data readers shares: each input runs
// on the fresh guest a translated-code test starts from (guest_code_start:
// the window zeroed, page 0 trapped, the game bound, checked calls on), the
// checks a test fails on (a GuestCall mismatch, an undeclared call-gate
// report) stop the run as a crash, and a budget of guest work bounds it:
// every call of a fake spends one unit (a target may spend more where it
// counts work itself), and a reader that keeps calling past it has not ended
// a loop the input made. A loop that calls nothing is ended by libFuzzer's
// own -timeout.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//       vavodo_fuzz::FuzzGuest guest;
//       vavodo_fuzz::InputReader input(data, size);
//       const uint32_t at = vavodo_fuzz::plant_at_ram_end(input.rest(kMaxFile), 4);
//       ... fakes, then GuestCall(reader).args({at}).run();
//   }
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vavodo_fuzz {

// Units of guest work an input may spend.
inline constexpr uint32_t kDefaultBudget = 100000;

class FuzzGuest {
public:
    explicit FuzzGuest(uint32_t budget = kDefaultBudget);
    ~FuzzGuest();
    FuzzGuest(const FuzzGuest&) = delete;
    FuzzGuest& operator=(const FuzzGuest&) = delete;
};

// Spends `units` of the input's budget; past it, the run stops as a hang.
void spend(uint32_t units = 1);

// The end of guest RAM: a file planted against it faults on a read past it.
inline constexpr uint32_t kRamEnd = 0x04000000;
// Where a file of `bytes` starts that ends at most `align` - 1 bytes before
// the end of guest RAM, its start a multiple of `align` (a power of two).
inline uint32_t ram_end_slot(uint32_t bytes, uint32_t align) { return kRamEnd - ((bytes + align - 1) & ~(align - 1)); }
// `file` copied to its slot at the end of guest RAM; its address.
uint32_t plant_at_ram_end(const std::string& file, uint32_t align);

// Guest blocks handed out one after another from [start, end), 16-byte
// aligned, as a fake allocator answers; 0 once the range is spent.
class GuestBlocks {
public:
    GuestBlocks(uint32_t start, uint32_t end) : next_(start), end_(end) {}
    uint32_t take(uint32_t bytes) {
        if (bytes > end_ - next_) return 0;
        const uint32_t at = next_;
        next_ = (next_ + bytes + 15) & ~15u;
        return at;
    }

private:
    uint32_t next_, end_;
};

// Reads the input front to back: a target takes its choices (counts,
// indexes, modes) first and the file from the rest.
class InputReader {
public:
    InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
        at_ = size_;
        return s;
    }
    // The rest, cut at `cap` bytes.
    std::string rest(size_t cap) {
        std::string s = rest();
        if (s.size() > cap) s.resize(cap);
        return s;
    }

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

}  // namespace vavodo_fuzz
