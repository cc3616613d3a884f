#include "LytMinMax.h"

#include <cstdio>

namespace lyt {

void MinMax2::PrintToStream() const
{
    printf("MinMax2(horz:%.1f-%.1f vert:%.1f-%.1f)\n", horz.min, horz.max, vert.min, vert.max);
}

} // namespace lyt
