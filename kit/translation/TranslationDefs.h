// Type codes and descriptions shared by the translation kit's classes.
#pragma once

#include <SupportDefs.h>

typedef uint32 translator_id;

enum {
    // The kit's bitmap format: what a BBitmapStream holds.
    B_TRANSLATOR_BITMAP = 'bits',
    B_TRANSLATOR_ANY_TYPE = 0,
};

// Which translator handled (or may handle) some data. The roster fills it
// in for callers that ask; Translate accepts NULL to let it choose.
struct translator_info {
    uint32 type;
    translator_id translator;
    uint32 group;
    float quality;
    float capability;
    char name[251];
    char MIME[251];
};
