#pragma once

// Fixed-width integer names used across the framework and the module.
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;

typedef u32 component_id_t;
typedef u32 entity_id_t;
