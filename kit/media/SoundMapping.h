// Kit-private: the editable file that maps event names to sound files.
#pragma once

#include <string>

#include <SupportDefs.h>

namespace kit
{
namespace media
{

// "" when no settings folder can be found.
std::string mapping_file_path();

// Looks name up; B_NAME_NOT_FOUND when the file has no line for it (a
// missing file has none). The first line for a name wins.
status_t find_sound_for_event(const std::string& name, std::string* file);

// The same lookup in the text of a mapping file (what the file reader uses;
// the fuzzer feeds it anything).
status_t find_sound_in_text(const std::string& text, const std::string& name, std::string* file);

// Appends "name=file" unless the file already has a line for name.
status_t add_event_line(const std::string& name, const std::string& file);

} // namespace media
} // namespace kit
