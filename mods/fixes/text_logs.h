// The game's own text output and lookups copied into the log: its two debug
// prints (MK_GAMELOG), each looked-up text once per caller (MK_STRLOG) and
// the head of each package chunk (MK_PKCHUNK).
#pragma once

// Tests only: the cached switches and the lookup table back to their start.
void text_logs_reset();
