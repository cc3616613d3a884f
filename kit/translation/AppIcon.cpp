/*
 * Collects the program's icon in each size it can find and hands the set to set_window_icon. For
 * each size load_app_icon builds two paths, one beside the installed program and one in the
 * identity's data folder, and read_picture loads, decodes and checks the file. A missing or
 * unsuitable file merely leaves that size out.
 */
#include "AppIcon.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <AppIdentity.h>
#include <Bitmap.h>
#include <DisplayBackend.h>

#include "FrameDecoder.h"

namespace kit
{

namespace
{

// The hicolor theme's usual sizes; a desktop scales the nearest one.
const int32 kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// An icon file is small; anything larger is not one.
const long kMaxFileBytes = 1 << 20;

// Fails for an empty file as well as for one that can't be opened. The limit is tested after each
// block, so an oversized file is given up at most 16384 bytes past it.
bool read_file(const std::string& path, std::vector<unsigned char>* data)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    data->clear();
    unsigned char buffer[16384];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) {
        data->insert(data->end(), buffer, buffer + got);
        if ((long)data->size() > kMaxFileBytes)
            break;
    }
    fclose(f);
    return !data->empty() && (long)data->size() <= kMaxFileBytes;
}

// The picture of that size, square as the theme's are.
bool read_picture(const std::string& path, int32 size, IconPicture* picture)
{
    std::vector<unsigned char> data;
    if (!read_file(path, &data))
        return false;
    BBitmap* bitmap = nullptr;
    if (decode_frame(data.data(), data.size(), nullptr, &bitmap) != B_OK || bitmap == nullptr)
        return false;
    BRect b = bitmap->Bounds();
    // Bounds are inclusive: a 16-pixel picture spans 0 to 15, so IntegerWidth() is 15 and needs
    // the 1 added.
    int32 w = b.IntegerWidth() + 1, h = b.IntegerHeight() + 1;
    bool alpha = bitmap->ColorSpace() == B_RGBA32;
    // Only an exact match counts; a 48-pixel picture under a 32-pixel name is refused, not scaled.
    // The picture is left untouched on failure, so the caller can try another path with it.
    bool ok = w == size && h == size;
    if (ok) {
        picture->width = w;
        picture->height = h;
        picture->argb.resize((size_t)w * h);
        const uint8* row = (const uint8*)bitmap->Bits();
        for (int32 y = 0; y < h; y++, row += bitmap->BytesPerRow()) {
            uint32* out = &picture->argb[(size_t)y * w];
            std::memcpy(out, row, (size_t)w * 4);
            // Without an alpha channel the top byte means nothing, so it is set to opaque.
            if (!alpha)
                for (int32 x = 0; x < w; x++)
                    out[x] |= 0xff000000u;
        }
    }
    delete bitmap;
    return ok;
}

std::string installed_share()
{
    char exe[PATH_MAX];
    // readlink writes no NUL; the byte held back here leaves room for the one added below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0)
        return std::string();
    exe[n] = '\0';
    std::string folder(exe);
    // Drops the program's name: /opt/app/bin/prog leads to /opt/app/bin/../share.
    folder.erase(folder.rfind('/'));
    return folder + "/../share";
}

} // namespace

int32 load_app_icon()
{
    AppIdentity identity = app_identity();
    std::vector<IconPicture> pictures;
    if (!identity.iconName.empty()) {
        std::string share = installed_share();
        for (int32 size : kSizes) {
            std::string n = std::to_string(size);
            std::string installed =
                share + "/icons/hicolor/" + n + "x" + n + "/apps/" + identity.iconName + ".png";
            std::string source =
                identity.dataFolder + "/icons/" + identity.iconName + "-" + n + ".png";
            IconPicture p;
            // The installed file wins, and the data folder is tried only when it fails, so a size
            // enters the list at most once. An empty folder name is skipped, as its path would
            // start at the root.
            if ((!share.empty() && read_picture(installed, size, &p)) ||
                (!identity.dataFolder.empty() && read_picture(source, size, &p)))
                pictures.push_back(std::move(p));
        }
    }
    // Also called with an empty list when nothing was found.
    set_window_icon(pictures);
    return (int32)pictures.size();
}

} // namespace kit
