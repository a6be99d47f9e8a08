// Fuzz target of the readers of the game's wave banks as the versus sounds
// read them. The first byte chooses the reader, the rest is the file: 0 a
// cue table, 1 an in-memory bank (every entry found is decoded), 2 a
// streaming bank asked for a named wave (read through a bounded reader),
// 3 the interface bank's two ring entries. No span found may leave the
// input, and the decoder never writes past its room.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mods/versus/vs_voices.h"

namespace {

void check(bool ok) {
    if (!ok) abort();
}

struct Input {
    const uint8_t* data;
    size_t size;
};
int read_input(void* file, uint64_t at, void* buffer, uint32_t length) {
    const Input* in = static_cast<const Input*>(file);
    check(at <= in->size && length <= in->size - at);
    std::memcpy(buffer, in->data + at, length);
    return 1;
}

// Decodes a span with exactly the room the players give it.
void decode(const uint8_t* data, size_t size, const wave_span& s) {
    check(s.at <= size && s.length <= size - s.at);
    const size_t room = static_cast<size_t>(s.length / 36) * 65 + 65;
    std::vector<int16_t> out(room);
    const uint32_t n = xadpcm(data + s.at, s.length, out.data(), out.size());
    check(n % 65 == 0 && n <= room && n / 65 <= s.length / 36);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t choice = data[0] % 4;
    const uint8_t* file = data + 1;
    const size_t length = size - 1;
    wave_span s{};
    switch (choice) {
    case 0: {
        const int64_t i = wave_cue_index(file, length, 40);
        check(i < 0 || static_cast<uint64_t>(12 + 8 * i) <= length);
        break;
    }
    case 1:
        for (uint64_t i = 0; i < 64; i++)
            if (wave_bank_entry(file, length, i, 256, &s)) decode(file, length, s);
        break;
    case 2: {
        Input in{file, length};
        for (const char* name : {"Sylvar_01", "Sylvar_02", "Sylvar_03"})
            if (stream_bank_find(&read_input, &in, length, name, &s) == 1) decode(file, length, s);
        break;
    }
    default:
        for (uint64_t i : {11u, 12u})
            if (wave_bank_entry(file, length, i, 1024, &s)) decode(file, length, s);
        break;
    }
    return 0;
}
