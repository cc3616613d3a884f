// BMessage's printer: PrintToStream's text form, one field value a line.
#include "Message.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <String.h>

namespace
{
void PrintIndent(int depth)
{
    for (int i = 0; i < depth; i++)
        fputs("    ", stdout);
}

// Prints a code as four characters, highest byte first: 0x41424344 comes out as 'ABCD', while 1
// comes out as 0x00000001. One unprintable byte is enough to switch to hex.
void PrintCode(uint32 code)
{
    char c[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    bool printable = true;
    for (char ch : c)
        if (ch < 0x20 || ch > 0x7e)
            printable = false;
    if (printable)
        printf("'%.4s'", c);
    else
        printf("0x%08" PRIx32, code);
}
} // namespace

struct BMessagePrinter {
    static void Print(const BMessage& m, int depth);
};

void BMessage::PrintToStream() const
{
    BMessagePrinter::Print(*this, 0);
}

// Prints one message and calls itself for nested ones. The opening line isn't indented, because a
// nested message continues its "name[0] = " line; values go one level deeper than depth, and the
// closing brace returns to depth.
void BMessagePrinter::Print(const BMessage& m, int depth)
{
    fputs("BMessage(", stdout);
    PrintCode(m.what);
    fputs(") {\n", stdout);
    // B_ANY_TYPE makes the index run over the names of all types, and GetInfo below must use the
    // same filter for i to mean the same field.
    int32 count = m.CountNames(B_ANY_TYPE);
    for (int32 i = 0; i < count; i++) {
        const char* name = "";
        type_code type = 0;
        int32 values = 0;
        m.GetInfo(B_ANY_TYPE, i, &name, &type, &values);
        for (int32 j = 0; j < values; j++) {
            const void* data = nullptr;
            ssize_t size = 0;
            // Asked before anything is printed, so a value that can't be fetched leaves no
            // half-written line.
            if (m.FindData(name, type, j, &data, &size) != B_OK)
                continue;
            PrintIndent(depth + 1);
            printf("%s[%" PRId32 "] = ", name, j);
            const uint8* d = static_cast<const uint8*>(data);
            switch (type) {
            case B_INT8_TYPE:
                printf("int8(%d)\n", (int)*(const int8*)d);
                break;
            case B_UINT8_TYPE:
                printf("uint8(%u)\n", (unsigned)*d);
                break;
            case B_BOOL_TYPE:
                printf("bool(%s)\n", *d ? "true" : "false");
                break;
            case B_INT16_TYPE: {
                int16 v;
                // The wider numbers are copied out because the stored bytes are a plain byte
                // array, with no promise of alignment for the type. The copied sizes match
                // FixedSize, and no byte swap is needed since the host must be little-endian.
                memcpy(&v, d, 2);
                printf("int16(%d)\n", v);
                break;
            }
            case B_UINT16_TYPE: {
                uint16 v;
                memcpy(&v, d, 2);
                printf("uint16(%u)\n", v);
                break;
            }
            case B_INT32_TYPE: {
                int32 v;
                memcpy(&v, d, 4);
                printf("int32(%" PRId32 ")\n", v);
                break;
            }
            case B_UINT32_TYPE: {
                uint32 v;
                memcpy(&v, d, 4);
                printf("uint32(%" PRIu32 ")\n", v);
                break;
            }
            case B_INT64_TYPE: {
                int64 v;
                memcpy(&v, d, 8);
                printf("int64(%" PRId64 ")\n", v);
                break;
            }
            case B_UINT64_TYPE: {
                uint64 v;
                memcpy(&v, d, 8);
                printf("uint64(%" PRIu64 ")\n", v);
                break;
            }
            case B_FLOAT_TYPE: {
                float v;
                memcpy(&v, d, 4);
                // %g keeps six significant digits, so 1234567 prints as 1.23457e+06; the text is
                // for reading, not for restoring the value.
                printf("float(%g)\n", v);
                break;
            }
            case B_DOUBLE_TYPE: {
                double v;
                memcpy(&v, d, 8);
                printf("double(%g)\n", v);
                break;
            }
            case B_POINTER_TYPE: {
                // Pointers are stored as 8 bytes, so they are read as a uint64 and not as a void*.
                uint64 v;
                memcpy(&v, d, 8);
                printf("pointer(0x%" PRIx64 ")\n", v);
                break;
            }
            case B_STRING_TYPE:
                // Relies on the stored terminator, which Parse insists on for unflattened
                // messages.
                printf("string(\"%s\")\n", (const char*)d);
                break;
            case B_REF_TYPE:
                // Bounded by size, since Parse asks for no terminator in this type.
                printf("entry_ref(\"%.*s\")\n", (int)size, (const char*)d);
                break;
            case B_POINT_TYPE: {
                float v[2];
                memcpy(v, d, 8);
                // Two floats, x then y, cut to one decimal: 3.14159 shows as 3.1.
                printf("BPoint(x:%.1f, y:%.1f)\n", v[0], v[1]);
                break;
            }
            case B_RECT_TYPE: {
                float v[4];
                memcpy(v, d, 16);
                printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", v[0], v[1], v[2], v[3]);
                break;
            }
            case B_MESSAGE_TYPE: {
                // The value is in flattened form, so it is turned back into a message before it
                // can be printed.
                BMessage nested;
                m.FindMessage(name, j, &nested);
                Print(nested, depth + 1);
                break;
            }
            default:
                // Types without a case of their own, such as B_RGB_COLOR_TYPE, show only their
                // code and size, here 4 bytes.
                PrintCode(type);
                printf(" %zd bytes\n", size);
            }
        }
    }
    PrintIndent(depth);
    fputs("}\n", stdout);
}
