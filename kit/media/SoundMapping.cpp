/*
 * Finds and adds event lines in a text file that the user may edit at the same time. Nothing is
 * cached: a lookup reads the whole file again, so an edit counts from the next sound on. Adding
 * first looks the name up and appends only when it is absent, so existing text stays as it is.
 * Both ways build the path from the settings folder and the application's identity.
 */
#include "SoundMapping.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include <AppIdentity.h>
#include <FindDirectory.h>
#include <Path.h>

namespace kit
{
namespace media
{

namespace
{

const char* const kFileName = "sounds.conf";
const char* const kFileHeader =
    "# Sounds of the program's events, one per line: EventName=/path/to/sound.wav\n"
    "# An empty path silences the event. Lines are only ever added here.\n";

// Dropping \r as well lets a file with Windows line ends work.
std::string trim(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits at the first '=', so a path may contain one but a name cannot: " Alarm = /a=b.wav" gives
// "Alarm" and "/a=b.wav". An empty value is still a valid line, the one that silences an event.
bool parse_line(const std::string& line, std::string* name, std::string* value)
{
    std::string text = trim(line);
    if (text.empty() || text[0] == '#')
        return false;
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    *name = trim(text.substr(0, equals));
    *value = trim(text.substr(equals + 1));
    return !name->empty();
}

} // namespace

std::string mapping_file_path()
{
    BPath settings;
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &settings) != B_OK)
        return std::string();
    return std::string(settings.Path()) + "/" + kit::app_identity().configFolder + "/" + kFileName;
}

// Leaves file untouched when the name is not found. Names must match exactly, including case.
status_t find_sound_in_text(const std::string& text, const std::string& name, std::string* file)
{
    std::istringstream in(text);
    std::string line, key, value;
    while (std::getline(in, line)) {
        if (parse_line(line, &key, &value) && key == name) {
            *file = value;
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

status_t find_sound_for_event(const std::string& name, std::string* file)
{
    std::string path = mapping_file_path();
    if (path.empty())
        return B_NAME_NOT_FOUND;
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty text, and so ends as B_NAME_NOT_FOUND.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return find_sound_in_text(text, name, file);
}

// name is written as given; the caller must keep out '=', '#' and line breaks, or the line would
// not be found again.
status_t add_event_line(const std::string& name, const std::string& file)
{
    std::string existing;
    if (find_sound_for_event(name, &existing) == B_OK)
        return B_OK;
    std::string path = mapping_file_path();
    if (path.empty())
        return B_ENTRY_NOT_FOUND;

    BPath settings;
    if (find_directory(B_USER_SETTINGS_DIRECTORY, &settings, true) != B_OK)
        return B_FROM_POSIX_ERROR(errno);
    std::string folder = std::string(settings.Path()) + "/" + kit::app_identity().configFolder;
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        return B_FROM_POSIX_ERROR(errno);

    int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return B_FROM_POSIX_ERROR(errno);
    // A file a user left without a final newline must not glue our line
    // onto theirs.
    std::string text;
    off_t size = lseek(fd, 0, SEEK_END);
    // Starts as a newline so that a failed pread adds no blank line. After a file ending in
    // "A=/x.wav" the text becomes "\nB=/y.wav\n".
    char last = '\n';
    if (size == 0)
        text = kFileHeader;
    else if (pread(fd, &last, 1, size - 1) == 1 && last != '\n')
        text = "\n";
    text += name + "=" + file + "\n";
    // One write with O_APPEND: two programs registering at once each add a
    // whole line.
    ssize_t written = write(fd, text.data(), text.size());
    status_t status = written == ssize_t(text.size()) ? B_OK : B_IO_ERROR;
    // errno is read before close, which could change it.
    if (written < 0)
        status = B_FROM_POSIX_ERROR(errno);
    close(fd);
    return status;
}

} // namespace media
} // namespace kit
