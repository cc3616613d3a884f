/*
 * Reports success for any call without looking at its arguments.
 */
#include "Mime.h"

status_t update_mime_info(const char*, bool, bool, bool) { return B_OK; }
