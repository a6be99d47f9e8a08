// The level's structure dumps of the versus frame's diagnostics: the
// collision tree (MK_COLLDUMP: its root, nodes, leaf meshes and triangles)
// and the world object (MK_WORLDDUMP: its sectors and portals), each once
// into the log as soon as the level has a world. Every walk is bounded by
// the counts it reads and follows only pointers whose span is mapped.
#pragma once

// The frame's step 8: the dumps that are asked for and not yet written.
void vs_dumps_frame();

// Tests: the dumps not written yet.
void vs_dumps_reset_for_tests();
