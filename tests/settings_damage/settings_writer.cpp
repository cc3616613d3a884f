// Writes the settings file "Quorvel" over and over with changing values,
// as fast as it can, until it is killed. Each write holds a counter and a
// text made from it (of a length that changes with it), so a reader can
// tell a complete write from a mixed or cut one.
#include <cstdio>
#include <string>

#include "Settings_.h"
#include "WriterPattern.h"

int main()
{
    vesk::Settings settings("Quorvel", false);
    settings.SetDefaultInt64("counter", 0);
    settings.SetDefaultString("check", "");
    int64 start = settings.GetInt64("counter") + 1;
    for (int64 i = start;; i++) {
        settings.SetInt64("counter", i);
        settings.SetString("check", writer_pattern(i).c_str());
        if (settings.Write("Quorvel") != B_OK)
            return 1;
    }
}
