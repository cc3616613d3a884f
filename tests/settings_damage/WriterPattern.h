// The text settings_writer stores beside its counter.
#pragma once

#include <string>

#include <SupportDefs.h>

inline std::string writer_pattern(int64 i)
{
    std::string text = std::to_string((long long)i) + ":";
    text.append((size_t)(i * 7919 % 20000), (char)('a' + i % 26));
    return text;
}
