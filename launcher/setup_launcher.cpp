// The launcher program "The Marrowgate Vavodoiled".
#include <string>

#include "launcher/launcher.h"

int main(int argc, char** argv) {
    // Options are found anywhere in the command line, as substrings.
    std::string command_line;
    for (int i = 1; i < argc; i++) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    return launcherMain(plat_launcher_ui(), command_line);
}
