/*
 * Compares a painted Canvas with a picture drawn in characters and, on a mismatch, saves both as
 * PNG files and prints the actual one as text. PictureIs builds the expected canvas while it
 * compares, so it is ready to save if the test fails.
 */
#include "DrawTestUtil.h"

#include <sys/stat.h>

#include <PngWriter.h>

namespace
{

std::string picture_dir()
{
    std::string dir = std::string(QV_BUILD_DIR) + "/test-pictures";
    // Fails harmlessly if the directory exists; the build directory above it must already be
    // there.
    mkdir(dir.c_str(), 0755);
    return dir;
}

} // namespace

std::string SavePicture(const Canvas& canvas, const std::string& name)
{
    std::string path = picture_dir() + "/" + name + ".png";
    WritePngFile(path.c_str(), canvas.pixels.data(), canvas.width, canvas.height, canvas.width * 4);
    return path;
}

testing::AssertionResult PictureIs(const Canvas& canvas, const std::vector<std::string>& rows,
                                   const std::map<char, uint32>& legend, const std::string& name)
{
    bool ok = (int32)rows.size() == canvas.height;
    // Opaque black remains wherever rows are missing or too short, which makes a size mismatch
    // visible in the expected PNG.
    Canvas expected(canvas.width, canvas.height, 0xff000000u);
    for (int32 y = 0; y < canvas.height && y < (int32)rows.size(); y++) {
        ok = ok && (int32)rows[y].size() == canvas.width;
        for (int32 x = 0; x < canvas.width && x < (int32)rows[y].size(); x++) {
            auto it = legend.find(rows[y][x]);
            // A character missing from the legend is expected as pure green.
            uint32 want = it != legend.end() ? it->second : 0xff00ff00u;
            expected.pixels[(size_t)y * canvas.width + x] = want;
            ok = ok && canvas.At(x, y) == want;
        }
    }
    if (ok)
        return testing::AssertionSuccess();
    std::string actual;
    for (int32 y = 0; y < canvas.height; y++) {
        actual += "  ";
        for (int32 x = 0; x < canvas.width; x++) {
            char c = '?';
            // The loop runs on after a match, so if two characters share a colour the later one in
            // map order is shown; colours outside the legend stay '?'.
            for (const auto& entry : legend)
                if (entry.second == canvas.At(x, y))
                    c = entry.first;
            actual += c;
        }
        actual += "\n";
    }
    std::string a = SavePicture(canvas, name + "-actual");
    SavePicture(expected, name + "-expected");
    return testing::AssertionFailure() << "picture differs (written to " << a << "):\n" << actual;
}
