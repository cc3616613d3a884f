/*
 * Fills in one identity record, hands it to the kit and then has the kit load the icon, a call
 * that takes no name itself.
 */
#include "QVIdentity.h"

#include <AppIcon.h>
#include <AppIdentity.h>

void QVTellKitIdentity()
{
    kit::AppIdentity identity;
    identity.name = "quorvel";
    identity.title = "Quorvel";
    identity.envPrefix = "QV_";
    identity.configFolder = "quorvel";
    identity.soundFile = "quorvel-alarm.wav";
    identity.iconName = "quorvel";
#ifdef QV_SOURCE_DATA_DIR
    identity.dataFolder = QV_SOURCE_DATA_DIR;
#endif
    kit::set_app_identity(identity);
    // Its windows' icon, read once for all of them.
    kit::load_app_icon();
}
