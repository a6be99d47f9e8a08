// What the in-game main menu asks about the launcher: it offers no launcher
// entry, so both queries answer 0.
#include "runtime/startup.h"

static int s_launcher_asked;

int mk_launcher_avail() {
    s_launcher_asked = 1;
    return 0;
}

int mk_launcher_open() {
    return 0;
}
