// --check FOLDER: what the module's scan finds there, in the catalogue's
// order, and whether each file decodes, so users can see why a picture
// shows black.
#pragma once

#include <cstdio>
#include <string>

namespace tp::player {

// What a file's first bytes say about it, without decoding it.
struct FileSniff {
    std::string kind;  // "JPEG", "BMP", "TGA", or empty when not one of them
    int width = 0;     // from the header, 0 when unknown
    int height = 0;
    std::string reason;     // why it cannot be a picture, empty when it may be one
    bool readable = false;  // a regular file whose bytes could be read
};
FileSniff SniffFile(const std::string& path);

// Writes the report to out. Returns 0 when the folder lists at least one file
// and every file decodes, 1 otherwise.
int RunCheck(const std::string& folder, std::FILE* out);

}  // namespace tp::player
