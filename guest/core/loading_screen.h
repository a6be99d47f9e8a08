// The loading screen's thread works in passes: draw one frame, reset the
// wake-up event, wait on it until the next vertical blank. The thread routine
// repeats passes for ever; tests run single passes.
#pragma once

// One pass of the loading thread, on the calling guest thread.
void loading_screen_pass();
