// --check FOLDER: what the module's scan finds there, in the catalogue's
// order, and whether each file decodes, so users can see why a picture
// shows black.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tp::player {

// What a file's first bytes say about it, without decoding it.
struct FileSniff {
    std::string kind;  // "JPEG", "BMP", "TGA", or empty when not one of them
    int width = 0;     // as shown, after any orientation tag; 0 when unknown
    int height = 0;
    bool turned = false;    // the orientation tag swaps the stored sides
    std::string reason;     // why it cannot be a picture, empty when it may be one
    bool readable = false;  // a regular file whose bytes could be read
};
FileSniff SniffFile(const std::string& path);

// The files the module's scan finds in folder (an existing folder), in the
// order it keeps them, as paths under folder. False with a message when the
// module could not scan it.
bool CatalogueFiles(const std::string& folder, std::vector<std::string>* files, std::string* error);

// Whether the file decodes as the module decodes it.
bool Decodes(const std::string& path);

// Writes the report to out: the module's files and their verdicts, then the
// folder's other entries, which it never reads. Returns 0 when the folder lists at least one file
// and every file decodes, 1 otherwise.
int RunCheck(const std::string& folder, std::FILE* out);

}  // namespace tp::player
