// The object factory's callees that a level-load test fakes: all but the
// path-map loader and the actor-type and weapon tables' resets and loaders,
// which run (a test that does not load path maps fakes that loader too).
#pragma once
#include "guest/core/level_bench.h"

namespace vavodo_test {

inline const Callee kFactoryCallees[] = {
    {0x000E6DB0, 0, 0}, {0x000E3CA0, 0, 3}, {0x000D2520, 0, 2}, {0x00043120, 0, 1}, {0x000447E0, 0, 1},
    {0x00042AB0, 0, 0}, {0x00042600, 0, 0}, {0x0004DF10, 0, 0}, {0x0009F1A0, 0, 1}, {0x00036740, 0, 1},
    {0x0003F180, 0, 3}, {0x0006BE20, 0, 0}, {0x0006CD50, 0, 0}, {0x0006BF00, 0, 1}, {0x0006CE30, 0, 1},
    {0x0006D220, 0, 0}, {0x0006D2A0, 0, 1}, {0x0006D480, 0, 0}, {0x0006D490, 0, 1}, {0x0006D730, 0, 0},
    {0x0006D7B0, 0, 1}, {0x0004DF40, 0, 2}, {0x000DB940, 8, 2}, {0x00052E90, 0, 0}, {0x00099000, 4, 1},
    {0x000C5E20, 4, 1}, {0x00068920, 0, 0}, {0x000F2160, 0, 0}, {0x000F5530, 8, 2}, {0x000F5BC0, 8, 2},
    {0x000E6B50, 0, 1},
};

}  // namespace vavodo_test
