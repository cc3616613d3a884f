/*
 * Keeps one identity for the whole process behind a mutex; it is replaced and copied whole, so a
 * reader never sees it half changed.
 */
#include "AppIdentity.h"

#include <stdlib.h>

#include <mutex>

namespace kit
{

namespace
{

std::mutex gIdentityLock;
AppIdentity gIdentity;

} // namespace

void set_app_identity(const AppIdentity& identity)
{
    std::lock_guard<std::mutex> lock(gIdentityLock);
    gIdentity = identity;
}

AppIdentity app_identity()
{
    std::lock_guard<std::mutex> lock(gIdentityLock);
    return gIdentity;
}

const char* app_getenv(const char* name)
{
    std::string variable;
    {
        std::lock_guard<std::mutex> lock(gIdentityLock);
        // With the default prefix, "DISPLAY" becomes "KIT_DISPLAY".
        variable = gIdentity.envPrefix + name;
    }
    return getenv(variable.c_str());
}

} // namespace kit
