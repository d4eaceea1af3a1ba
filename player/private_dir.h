// The module's directory as the player hands it over: a private folder made
// with mkdtemp whose resources/textures is the chosen picture folder.
#pragma once

#include <string>

namespace tp::player {

class PrivateModuleDir {
  public:
    PrivateModuleDir() = default;
    PrivateModuleDir(const PrivateModuleDir&) = delete;
    PrivateModuleDir& operator=(const PrivateModuleDir&) = delete;
    ~PrivateModuleDir() { Remove(); }

    // pictures must name an existing folder.
    bool Make(const std::string& pictures, std::string* error);
    // Points the module's picture folder at pictures instead, in one rename,
    // for the module's next start.
    bool Relink(const std::string& pictures, std::string* error);
    // Removes the link and the two folders we made; never what they point to.
    void Remove();
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Removes this user's private folders in parent whose process no longer
// exists, and nothing else.
void RemoveStaleModuleDirs(const std::string& parent);

// The folder of the bundled pictures: beside an installed player's module,
// else the source tree it was built from.
std::string BundledPictures();
// The module directory those pictures are the image folder of: what an
// in-process core, given its pictures as a picture folder, is started on.
std::string BundledModuleDir();

// pictures given with --images, or the bundled ones; checked to be a folder.
bool ChoosePictures(const std::string& images, std::string* folder, std::string* error);

}  // namespace tp::player
