// sounds.conf as a user may have edited it: any bytes. A name found maps
// to a trimmed path, and the first line for a name wins.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "SoundMapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    // The names asked for: the program's, one with odd bytes, and the first
    // line's text before a '=' (so the fuzzer can make names match).
    std::string own = text.substr(0, text.find_first_of("=\n"));
    const std::string names[] = {"Quorvel", "", " ", "a=b", own};
    for (const std::string& name : names) {
        std::string file = "unchanged";
        status_t status = kit::media::find_sound_in_text(text, name, &file);
        if (status != B_OK) {
            if (file != "unchanged")
                abort();
            continue;
        }
        if (!file.empty() && (file.front() == ' ' || file.front() == '\t' || file.back() == ' ' ||
                              file.back() == '\t' || file.back() == '\r'))
            abort();
        if (file.find('\n') != std::string::npos || text.find(file) == std::string::npos)
            abort();
        // The same text with a later line for that name changes nothing.
        std::string later = text + "\n" + name + "=/elsewhere.wav\n";
        std::string again;
        if (kit::media::find_sound_in_text(later, name, &again) != B_OK || again != file)
            abort();
    }
    return 0;
}
