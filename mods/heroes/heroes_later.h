// The file-open redirect's later members: the save commits, the menu file,
// and the upgrade and results pictures (the per-player level packs are
// mods/heroes/level_packs.h, the voice banks mods/heroes/voice_banks.h). Each takes the
// guest path and its basename and answers the host path that serves it, or
// null for the game's own. Empty until they are written: all answer null.
#pragma once

