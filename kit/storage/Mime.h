// File types. Linux keeps no type attribute on files, so there is nothing
// to update.
#pragma once

#include <SupportDefs.h>

status_t update_mime_info(const char* path, bool recursive, bool synchronous, bool force);
