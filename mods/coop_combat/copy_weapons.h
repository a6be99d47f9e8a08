// The enemy copies' weapons in clone mode: the copy's attachment list made to
// hold its own weapons, a broken copy weapon's death event, and the source
// weapons' numbers taken over. Run by the threat pass (threat.h) under its
// gates, before its rules. Game thread only.
#pragma once

// The three steps below, in order.
void coop_oc_weapon_upkeep();
// Source weapons in a copy's attachment list become the paired copy weapons
// or leave the list (unless MK_COOP_NOCOPYDETACH, read every pass).
void coop_oc_detach();
// A copy weapon's fall to no hit points runs the source weapon's death event
// once per fall (unless MK_COOP_NOCOPYBREAK).
void coop_oc_breaks();
// At most once a second, copy weapons take the source weapons' id and
// numbers (unless MK_COOP_NOCOPYWPN).
void coop_oc_numbers();
