// Guards in front of two game methods that follow pointers which are stale
// once an object, or what it carries, is gone: a character's show/hide with
// everything attached to its model, and a skinned model's draw.
#pragma once

// Tests only: the log budgets and the listed models back to their start.
void stale_guards_reset();
