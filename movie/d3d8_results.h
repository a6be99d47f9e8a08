// Windows result codes of the movie device's Direct3D-8-style interfaces.
#pragma once
#include <cstdint>

inline constexpr uint32_t D3D8_OK = 0;
inline constexpr uint32_t D3D8_E_NOTIMPL = 0x80004001u;
inline constexpr uint32_t D3D8_E_NOINTERFACE = 0x80004002u;
inline constexpr uint32_t D3D8_E_FAIL = 0x80004005u;
inline constexpr uint32_t D3D8_E_OUTOFMEMORY = 0x8007000Eu;
inline constexpr uint32_t D3D8_E_INVALIDARG = 0x80070057u;
inline constexpr uint32_t D3D8_E_UNEXPECTED = 0x8000FFFFu;

// Reference counts are the one thing other threads may touch.
inline int32_t d3d8_ref_add(int32_t* count) { return __atomic_add_fetch(count, 1, __ATOMIC_ACQ_REL); }
inline int32_t d3d8_ref_drop(int32_t* count) { return __atomic_sub_fetch(count, 1, __ATOMIC_ACQ_REL); }
