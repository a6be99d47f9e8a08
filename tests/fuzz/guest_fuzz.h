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
//       guest.plant(0x02000000, data, size);
//       ... fakes, then GuestCall(reader).args({...}).run();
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

    // The input's bytes at guest `at` (cut at `cap` bytes).
    static void plant(uint32_t at, const uint8_t* data, size_t size, size_t cap);
};

// Spends `units` of the input's budget; past it, the run stops as a hang.
void spend(uint32_t units = 1);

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

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

}  // namespace vavodo_fuzz
