// Where a crash is told to the user: the log holds the report, but the user
// looks at the terminal the program was started from, or at the desktop.
#pragma once

// The file plat_redirect_stdio last sent the streams to, or null when they
// were not redirected.
const char* plat_stdio_log_path();

// Shows `text` where the user looks when standard error does not reach them:
// on the terminal the program was started from once the streams went to a
// log; on Windows, with no such terminal, in a message box (through
// plat_message_box, so its test seam applies). With standard error still on
// the terminal it does nothing: the caller printed the text there already.
void plat_crash_notice(const char* caption, const char* text);
