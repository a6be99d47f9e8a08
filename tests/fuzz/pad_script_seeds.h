// The pad script target's seeds: scripts as a user writes them, one entry a
// line, every control name, and the shapes that end a script early; the
// menus' player-1 scripts (every token, a screen suffix, a line longer than
// the reader's piece), test pad items and mouse scripts (clicks, the wheel,
// positions out of bounds, a line longer than the reader takes).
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
        "0 100 DOWN\n200 300 DOWN\n400 500 A@4\n600 700 SHOT\n",
        "0 9 A\n0 9 B\n0 9 X\n0 9 Y\n0 9 BLACK\n0 9 WHITE\n0 9 LT\n0 9 RT\n0 9 START\n0 9 BACK\n"
        "0 9 UP\n0 9 LEFT\n0 9 RIGHT\n0 9 LUP\n0 9 LDOWN\n0 9 LLEFT\n0 9 LRIGHT\n0 9 LY=-40000\n"
        "0 9 RUP\n0 9 RDOWN\n0 9 TOKENTOOLONGFORIT\n",
        "0 100 " + std::string(120, 'A') + "\n5 6 B\n",
        "0:D,150:A,300:L,450:S,600:B,700:Z",
        "18446744073709551615:A,0:",
        "0 320 240 1\n100 330 250 1\n200 340 260 0\n300 350 270 3\n400 350 270 8\n450 350 270 16\n",
        "0 nan 1 1\n1 1 inf 1\n2 1e30 1 1\n3 -10000 10000 -1\n4294967295 0 0 2147483647\n",
        "0 1 2 3" + std::string(140, ' ') + "\n5 6 7 8\r\n",
    };
}

}  // namespace vavodo_fuzz
