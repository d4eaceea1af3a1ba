// The image catalogue: full paths of the files matching the three patterns,
// newest-found first.
#include "textures/catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace tp {
namespace {

// Searched in this order, and every find goes to the head, so JPEGs end up before bitmaps and
// bitmaps before TGAs.
constexpr const char* kPatterns[] = {"*.tga", "*.bmp", "*.jpg"};
// The present need is 1 + 5 + 1 = 7 bytes; a longer pattern must still fit, or it would be cut
// short.
constexpr size_t kWorkSlack = 32;  // room for a separator, a pattern and the NUL

bool EndsWithSeparator(const char* text, size_t length) {
    return length > 0 && text[length - 1] == kPathSeparator;
}

// Puts prefix + name at the head of the list. A failed allocation skips the entry.
void AddEntry(TextureSlots& slots, const char* prefix, size_t prefixLength, const char* name) {
    const size_t nameLength = std::strlen(name);
    auto* node = static_cast<ImagePathNode*>(std::malloc(sizeof(ImagePathNode)));
    char* path = static_cast<char*>(std::malloc(prefixLength + nameLength + 1));
    // Either allocation may have failed alone; free accepts null, so both are released without
    // telling which.
    if (node == nullptr || path == nullptr) {
        std::free(node);
        std::free(path);
        return;
    }
    std::memcpy(path, prefix, prefixLength);
    // The extra byte copies the name's NUL, which ends the joined path.
    std::memcpy(path + prefixLength, name, nameLength + 1);
    node->path = path;
    node->next = slots.head;
    slots.head = node;
    ++slots.count;
}

}  // namespace

bool FormImageFolder(const char* moduleDirectory, char (&folder)[kImageFolderSize]) {
    const int written = std::snprintf(folder, kImageFolderSize, "%s%c%s", moduleDirectory,
                                      kPathSeparator, "resources/textures");
    // snprintf returns the length it wanted, without the NUL: 259 still fits, 260 means the path
    // was cut.
    if (written < 0 || static_cast<size_t>(written) >= kImageFolderSize) {
        folder[0] = '\0';
        return false;
    }
    return true;
}

void ScanImageFolder(TextureSlots& slots, const char* folder) {
    const size_t folderLength = std::strlen(folder);
    const size_t workSize = folderLength + kWorkSlack;
    char* pattern = static_cast<char*>(std::malloc(workSize));
    char* prefix = static_cast<char*>(std::malloc(workSize));
    // Cleared before the buffers are checked, so a failed allocation leaves an empty catalogue,
    // not the previous folder's.
    ClearCatalogue(slots);
    if (pattern != nullptr && prefix != nullptr) {
        const bool trailing = EndsWithSeparator(folder, folderLength);
        // A first character of NUL makes this an empty string, so a folder already ending in a
        // separator does not get a second.
        const char separator[2] = {trailing ? '\0' : kPathSeparator, '\0'};
        std::snprintf(prefix, workSize, "%s%s", folder, separator);
        const size_t prefixLength = std::strlen(prefix);
        for (const char* ext : kPatterns) {
            std::snprintf(pattern, workSize, "%s%s", prefix, ext);
            FindEntry entry{};
            const FindHandle handle = slots.platform->findFirst(pattern, &entry);
            if (handle == kFindNone) continue;
            // findFirst has already filled entry, so it is added before findNext overwrites it.
            do {
                AddEntry(slots, prefix, prefixLength, entry.name);
            } while (slots.platform->findNext(handle, &entry) == 0);
            slots.platform->findClose(handle);
        }
    }
    std::free(pattern);
    std::free(prefix);
}

const char* CatalogueEntryForDraw(const TextureSlots& slots, int draw) {
    if (slots.head == nullptr || slots.count <= 0) return nullptr;
    // With 3 entries, draw 7 gives k = 1, the second from the head. The count check above keeps
    // the division from being by zero.
    const int k = draw % slots.count;
    const ImagePathNode* node = slots.head;
    for (int i = 0; i < k && node != nullptr; ++i) node = node->next;
    return node != nullptr ? node->path : nullptr;
}

const char* PickRandomImage(const TextureSlots& slots) {
    if (slots.head == nullptr || slots.count <= 0) return nullptr;
    return CatalogueEntryForDraw(slots, slots.platform->drawRandom(slots.platform->context));
}

void ClearCatalogue(TextureSlots& slots) {
    ImagePathNode* node = slots.head;
    while (node != nullptr) {
        // Read before the node is freed, since its link is gone afterwards.
        ImagePathNode* next = node->next;
        std::free(node->path);
        std::free(node);
        node = next;
    }
    // Reset so that a scan can refill the list and a second clear finds nothing to free.
    slots.head = nullptr;
    slots.count = 0;
}

}  // namespace tp
