// The simple placement kinds: the shared factory contract, then each kind's
// own body (effect, shape and quad volumes, point and actor paths, the level
// camera and placed render lights).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "guest/core/factory_contract.h"

using namespace vavodo_test;

namespace {

const std::vector<FactoryRow> kKindRows = {
    {"ActorKind", 0x000F1B00, 8, false, 0x170, 0x00052480, 0, Role::RecordKind, 0, 0, 12, false, {}, {}},
    {"WeaponActorKind", 0x000F1E90, 8, false, 0x170, 0x0008E100, 0, Role::RecordKind, 0, 0, 12, false, {}, {}},
    {"PickupActorKind", 0x000F1F40, 8, false, 0x180, 0x0008E040, 0, Role::RecordKind, 0, 0, 12, false, {}, {}},
    {"SpawnerBase", 0x000F1BB0, 8, false, 0x480, 0x000934C0, 0, Role::RecordKind, 0, 0, 12, false, {}, {}},
    {"StateMachineActor", 0x000F1C60, 8, false, 0x4490, 0x000525F0, 0, Role::Untouched, 0, -1, -1, false, {}, {}},
    {"ListedActor", 0x000F1CA0, 8, false, 0x480, 0x00055760, 0, Role::Untouched, 0, -1, -1, false, {}, {}},
    {"Effect", 0x000F1880, 8, false, 0x310, 0x0008E5D0, 0, Role::RecordKind, 0, 8, 20, false, {{0, 0}},
     {{0x0008E6A0, 0, 1}, {0x0008E770, 4, 1}, {0x00097920, 8, 0}}},
    {"ShapeVolume", 0x000F1990, 8, false, 0x340, 0x00096260, 16, Role::RecordKind, 0, 0, -1, false, {{12, 0}},
     {{0x00096100, 0, 0}}},
    {"Quad", 0x000F1FF0, 8, false, 0x300, 0x00089530, 16, Role::RecordKind, 0, 0, -1, false, {}, {}},
    {"PointPath", 0x000F1CE0, 8, false, 0x380, 0x0008ED50, 0, Role::Fixed, 18, -1, -1, false, {{0, 0}}, {}},
    {"ActorPath", 0x000F1D80, 8, false, 0x390, 0x000C54E0, 0, Role::Fixed, 20, 4, 16, false, {{28, 0}}, {}},
    {"Camera", 0x000F1470, 8, false, 0xF00, 0x000611E0, 0, Role::Fixed, 6, 4, 16, true, {{104, 0}, {108, 0}},
     {{0x00060E90, 4, 0}, {0x00060F50, 4, 0}, {0x00060F60, 4, 0}, {0x000614A0, 16, 0}, {0x000D24E0, 0, 0}}},
};

class PlacementKindContract : public FactoryContractTest {};

TEST_P(PlacementKindContract, Builds) {
    check_builds(GetParam());
}
TEST_P(PlacementKindContract, PoolFailureWritesNothing) {
    check_pool_failure(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Kinds, PlacementKindContract, ::testing::ValuesIn(kKindRows), row_name);

}  // namespace
