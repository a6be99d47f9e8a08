// Hits on props and the hero stance: overrides of the prop hit handler, the
// prop message handler, the hero record's stance multiplier and the
// damage-versus-props command (their rows in dispatch.inc). Game thread only.
#pragma once

// Tests: the program-wide line budgets back to their start.
void prop_hits_reset_for_tests();
