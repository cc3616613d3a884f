#include "AltText.h"

#include <cctype>
#include <cstring>

namespace kit
{

bool alt_composed_text(int32 key, const char* text, bool leftAlt, bool rightAlt)
{
    if (leftAlt || !rightAlt || text == nullptr || text[0] == '\0')
        return false;
    // The key's own character in either case (Alt+Shift+F is "F") is the
    // command; everything else, one byte or several, is composed.
    unsigned char c = (unsigned char)text[0];
    bool own =
        text[1] == '\0' && c < 0x80 && key >= 0 && key < 0x80 && tolower(c) == tolower((int)key);
    return !own;
}

} // namespace kit
