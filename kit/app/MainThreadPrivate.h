// The application's side of the main thread (kit-internal).
#pragma once

namespace kit
{
void main_thread_reset(); // a new application: pumps return true again
void main_thread_begin(); // Run() started in the calling thread
void main_thread_end();   // Run() returns; what is still queued is dropped
} // namespace kit
