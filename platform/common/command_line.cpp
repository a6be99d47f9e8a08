// Splitting a command line into its arguments (no system call).
#include "platform/process.h"

std::vector<std::string> plat_split_command_line(const char* command_line) {
    std::vector<std::string> args;
    if (!command_line) return args;
    std::string cur;
    bool in_arg = false, quoted = false;
    for (const char* p = command_line; *p; p++) {
        const char c = *p;
        if (c == '"') {
            // Quotes toggle the state and are dropped. Setting in_arg here lets "" yield an empty
            // argument, and a"b c"d comes out as the single argument ab cd.
            quoted = !quoted;
            in_arg = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (in_arg) args.push_back(cur);
            cur.clear();
            in_arg = false;
        } else {
            cur += c;
            in_arg = true;
        }
    }
    // An argument cut off by the end of the line, even inside an unclosed quote, still counts.
    if (in_arg) args.push_back(cur);
    return args;
}
