// Bring-up inputs of the NV2A acknowledge thread, read from the environment
// by the layout: command words to complete at once (g_dsp_ack) and guest
// words to hold at a value (g_poke).
#pragma once

// "a,b,..." (numbers in C notation, at most 8, first 127 characters).
void xbox_parse_dsp_ack(const char* text);
// "address[:value],..." (value 0 when absent, at most 8, first 191 characters).
void xbox_parse_poke(const char* text);
void xbox_clear_nv2a_inputs();
