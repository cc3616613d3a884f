// Message codes of the application kit and the types they travel with.
#pragma once

#include <SupportDefs.h>

typedef int32 team_id;
typedef int32 port_id;

// A messenger whose looper is gone answers with this.
#ifndef B_BAD_PORT_ID
#define B_BAD_PORT_ID (B_OS_ERROR_BASE + 0x200)
#endif

enum {
    // application
    B_ABOUT_REQUESTED = '_ABR',
    B_APP_ACTIVATED = '_AAC',
    B_ARGV_RECEIVED = '_ARG',
    B_QUIT_REQUESTED = '_QRQ',
    B_READY_TO_RUN = '_RTR',
    B_REFS_RECEIVED = '_RRC',
    B_PULSE = '_PUL',
    B_SILENT_RELAUNCH = 'AREL',

    // replies and errors
    B_NO_REPLY = '_NRP',
    B_REPLY = '_RPL',
    B_MESSAGE_NOT_UNDERSTOOD = '_MNU',

    // input
    B_KEY_DOWN = '_KYD',
    B_KEY_UP = '_KYU',
    B_UNMAPPED_KEY_DOWN = '_UKD',
    B_UNMAPPED_KEY_UP = '_UKU',
    B_MODIFIERS_CHANGED = '_MCH',
    B_MOUSE_DOWN = '_MDN',
    B_MOUSE_UP = '_MUP',
    B_MOUSE_MOVED = '_MMV',
    B_MOUSE_WHEEL_CHANGED = '_MWC',

    // windows and views
    B_WINDOW_ACTIVATED = '_ACT',
    B_WINDOW_MOVED = '_WMV',
    B_WINDOW_RESIZED = '_WRS',
    B_WORKSPACES_CHANGED = '_WCG',
    B_WORKSPACE_ACTIVATED = '_WAC',
    B_SCREEN_CHANGED = '_SCH',
    B_MINIMIZE = '_WMN',
    B_ZOOM = '_WZM',
    B_VIEW_MOVED = '_VMV',
    B_VIEW_RESIZED = '_VRS',

    // data and editing
    B_SIMPLE_DATA = 'DATA',
    B_MIME_DATA = 'MIME',
    B_ARCHIVED_OBJECT = 'ARCV',
    B_CUT = 'CCUT',
    B_COPY = 'COPY',
    B_PASTE = 'PSTE',
    B_SELECT_ALL = 'SALL',
    B_UNDO = 'UNDO',
    B_REDO = 'REDO',
    B_CANCEL = '_CNC',
    B_SAVE_REQUESTED = 'SAVE',

    // controls
    B_CONTROL_INVOKED = 'CIVK',
    B_CONTROL_MODIFIED = 'CMOD',
};
