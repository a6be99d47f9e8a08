// The troll records target's seeds: files as the game writes them, a record
// at each bound of its value, and lines past the reader's bounds.
#pragma once
#include <string>
#include <vector>

namespace vavodo_fuzz {

inline std::vector<std::string> troll_records_seeds() {
    return {
        "0 512 P1 06/14/25\n1 8350 P2 06/14/25\n2 4100 P4 -\n",
        "2 2147483647 P3 12/31/99\n2 2147483648 P3 12/31/99\n1 -5 P1 06/14/25\n0 9999999999 P1 06/14/25\n",
        "3 100 P1 x\n-1 100 P1 x\n0 100 P1\n\r\n0 7 P1234 123456789012345\n",
        std::string(159, 'x') + "1 50 P2 01/01/01\n" + std::string(400, ' ') + "0 1 P1 d",
        "0 1 P1 d\t1\t2 P2\v-\f2 +3 P3 +3\n",
    };
}

}  // namespace vavodo_fuzz
