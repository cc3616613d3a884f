// Basic types of the kit: fixed-width integers, status codes, type codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "Errors.h"

// Gives the kit short names for the standard fixed-width integers, builds its status, time and
// code types on them, and adds the field type codes and two small comparison templates.
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;
typedef uint32 perform_code;

// Four-character type codes of message fields.
enum {
    // Multi-character constants have a compiler-defined value; GCC and Clang put the first letter
    // in the highest byte, making 'BOOL' 0x424F4F4C.
    B_ANY_TYPE = 'ANYT',
    B_BOOL_TYPE = 'BOOL',
    B_CHAR_TYPE = 'CHAR',
    B_DOUBLE_TYPE = 'DBLE',
    B_FLOAT_TYPE = 'FLOT',
    B_INT8_TYPE = 'BYTE',
    B_INT16_TYPE = 'SHRT',
    B_INT32_TYPE = 'LONG',
    B_INT64_TYPE = 'LLNG',
    B_UINT8_TYPE = 'UBYT',
    B_UINT16_TYPE = 'USHT',
    B_UINT32_TYPE = 'ULNG',
    B_UINT64_TYPE = 'ULLG',
    B_MESSAGE_TYPE = 'MSGG',
    B_MESSENGER_TYPE = 'MSNG',
    B_POINTER_TYPE = 'PNTR',
    B_POINT_TYPE = 'BPNT',
    B_RECT_TYPE = 'RECT',
    B_REF_TYPE = 'RREF',
    B_RGB_COLOR_TYPE = 'RGBC',
    B_STRING_TYPE = 'CSTR',
    B_RAW_TYPE = 'RAWT',
};

#ifndef B_EMPTY_STRING
#define B_EMPTY_STRING ""
#endif

// Both arguments must have the same type, so mixed integers need a cast first. Unlike a macro, it
// evaluates each argument once.
template <typename T> inline T min_c(T a, T b) { return a < b ? a : b; }
template <typename T> inline T max_c(T a, T b) { return a > b ? a : b; }
