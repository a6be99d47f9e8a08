// Jump tables whose case addresses only the routine's own code knows: the
// word's rank among the table's distinct words (lowest address first)
// names the case, in the order the routine holds its cases.
#pragma once
#include <algorithm>
#include <cstdint>

#include "runtime/vavodo.h"

namespace script {

// The case the table word `word` names among the `count` words at `table`
// of a routine whose code is [code_begin, code_end); -1 when the word lies
// outside the routine (the guest jumps there) or the table does not hold
// `cases` distinct words inside it.
inline int32_t case_rank(uint32_t table, uint32_t count, uint32_t word, uint32_t code_begin, uint32_t code_end,
                         uint32_t cases) {
    if (word < code_begin || word >= code_end) return -1;
    uint32_t words[64];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count && i < 64; i++) {
        const uint32_t w = rd32(table + 4 * i);
        if (w >= code_begin && w < code_end) words[n++] = w;
    }
    std::sort(words, words + n);
    n = static_cast<uint32_t>(std::unique(words, words + n) - words);
    if (n != cases) {
        VAVODO_LOG_ONCE("[SCRIPT] jump table %08X does not hold %u cases\n", table, cases);
        return -1;
    }
    return static_cast<int32_t>(std::find(words, words + n, word) - words);
}

}  // namespace script
