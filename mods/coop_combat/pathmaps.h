// The game's walk grids, read (never written) by the co-op code: the grid of
// a character's area, the class of a cell, a straight walk between two
// cells, and a diagnostic listing of the objects near a point. The record's
// fields and the grid test are pathmap_record.h's. Game thread only.
#pragma once
#include <cstdint>

#include "mods/coop_combat/pathmap_record.h"

// The grid of the character's area, or 0.
uint32_t coop_pathmap(uint32_t character);
// The class 0 to 3 of cell (x, y) of a valid grid; -1 outside it.
int coop_pm_cell(uint32_t map, int x, int y);
// Whether cell (x, y) of a valid grid lies inside it and is walkable (class
// 0 or 2), settled by one test for the common open cell.
bool coop_pm_walkable(uint32_t map, int x, int y);
// 1 when every cell of the straight line from (x0, y0) to (x1, y1), both
// ends included, is inside the valid grid and walkable; else 0.
int coop_pm_line(uint32_t map, int x0, int y0, int x1, int y1);
// Logs the registered objects within r of (x, y) (every one with r <= 0).
void mk_objs_near(float x, float y, float r);
