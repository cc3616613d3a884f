// Image bytes for the hostile cases: real JPEG and PNG frames of a given
// size and their damaged forms.
#pragma once

#include <string>

// A JPEG of width x height; seed changes the picture.
std::string JpegFrame(int width, int height, int seed = 0);
// The JPEG with the size in its frame header replaced.
std::string JpegClaimingSize(int width, int height);
std::string PngFrame(int width, int height);
// The PNG with one bit of its image data's checksum flipped.
std::string PngWithBrokenChecksum(int width, int height);
// An HTTP/1.1 200 reply with a length, kept alive.
std::string GoodReply(const std::string& body, const char* type = "image/jpeg");
