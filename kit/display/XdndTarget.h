// Drops from other programs on X11 (the XDND protocol), taken in a thread of
// its own on a connection of its own: every window of ours names that
// thread's window as its XdndProxy, so the drags reach it and not SDL (which
// takes only local files). Links come as text/uri-list, text/x-moz-url,
// _NETSCAPE_URL or plain text; each drop reaches its window as B_SIMPLE_DATA
// with "be:url" (a file as its file:// URL: the window decides).
#pragma once

#include <string>

#include <Messenger.h>
#include <SupportDefs.h>

namespace kit
{
namespace xdnd
{

// Starts the thread once (false without an X display); thread-safe.
bool start();
// Ends the thread and closes its connection (the display closes).
void stop();
// Drops on the X window `window` go to `target` (until forgotten).
void add_window(unsigned long window, const BMessenger& target);
void forget_window(unsigned long window);

// The first link or text line of a drop's data of that type ("" when it
// holds none): URI lists skip comments, Mozilla's URL type is UTF-16.
std::string drop_text(const std::string& type, const std::string& data);
// The type names the target takes, best first.
const char* const* accepted_types();

} // namespace xdnd
} // namespace kit
