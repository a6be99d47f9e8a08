// Versus functions that only versus calls and whose rules come later: empty
// bodies until then, each recording its calls for the tests. The steps of
// the versus frame among them note their names in the order they ran; the
// sounds note themselves with their arguments; the answers are a test's.
#pragma once
#include <cstdint>

constexpr int kVsLaterNotes = 96;
struct vs_later_record {
    // The steps in the order they were called, as text
    // ("vs_test_switches(8)", "vs_round_pickups"); the
    // first kVsLaterNotes kept, the rest only counted.
    int n;
    char notes[kVsLaterNotes][64];
};
extern vs_later_record g_vs_later;
