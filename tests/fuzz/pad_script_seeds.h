// The pad script target's seeds: scripts as a user writes them, one entry a
// line, every control name, and the shapes that end a script early.
#pragma once
#include <string>
#include <vector>

namespace vavodo_fuzz {

inline std::vector<std::string> pad_script_seeds() {
    return {
        "100 200 LX -32768\n0 5000 START 1\n",
        "0 1000 A 255\r\n0 1000 B 255\r\n0 1000 X 1\t0 1000 Y 2\n"
        "0 1000 BLACK 3 0 1000 WHITE 4 0 1000 LT 5 0 1000 RT 6\n"
        "0 1000 LY 100 0 1000 RX -5 0 1000 RY 32767\n"
        "0 1000 UP 1 0 1000 DOWN 1 0 1000 LEFT 1 0 1000 RIGHT 1 0 1000 BACK 1\n",
        "0 100 A\n",
        "0 100 STARTXYZ5\n",
        "4294967295 4294967296 A 1\n",
        "0 1 A -2147483648 0 1 B 2147483648\n",
    };
}

}  // namespace vavodo_fuzz
