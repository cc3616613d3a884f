// What the parts of BMessage share: the flattened form's constants and
// byte order, the fixed value sizes, and the parser that fills a message.
#pragma once

#include <vector>

#include "Message.h"

// Values are kept in their flattened (little-endian) form, so flattening is
// a copy and the fixed-size accessors are a memcpy.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the kit assumes a little-endian host");

namespace kit
{
namespace flat
{

const uint32 kMagic = 0x474D5651; // "QVMG"
const uint32 kVersion = 1;
const size_t kHeaderSize = 20;
const size_t kFieldMinSize = 12 + 4; // type, name length, count, one value size

inline void Put32(std::vector<uint8>& out, uint32 v)
{
    uint8 b[4] = {uint8(v), uint8(v >> 8), uint8(v >> 16), uint8(v >> 24)};
    out.insert(out.end(), b, b + 4);
}

inline uint32 Get32(const uint8* p)
{
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// The size every value of a type must have, or 0 when it varies.
inline size_t FixedSize(type_code type)
{
    switch (type) {
    case B_BOOL_TYPE:
    case B_CHAR_TYPE:
    case B_INT8_TYPE:
    case B_UINT8_TYPE:
        return 1;
    case B_INT16_TYPE:
    case B_UINT16_TYPE:
        return 2;
    case B_INT32_TYPE:
    case B_UINT32_TYPE:
    case B_FLOAT_TYPE:
    case B_RGB_COLOR_TYPE:
        return 4;
    case B_INT64_TYPE:
    case B_UINT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_POINTER_TYPE:
    case B_POINT_TYPE:
        return 8;
    case B_RECT_TYPE:
        return 16;
    default:
        return 0;
    }
}

} // namespace flat
} // namespace kit

// The parser is a friend in spirit: it fills a message through this
// (MessageFlat.cpp). With out NULL it only checks.
struct BMessageParser {
    static status_t Parse(const uint8* data, size_t size, int depthLeft, BMessage* out);
};
