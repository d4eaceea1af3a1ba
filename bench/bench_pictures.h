// Pictures for the benchmarks, made at run time in a scratch folder that is
// removed at exit.
#pragma once

#include <filesystem>
#include <string>

namespace tp::bench {

const std::filesystem::path& Scratch();
// A 6000 x 4000 baseline JPEG with photo-like detail: smooth shading under
// fine texture and noise, so the entropy decoder has real work.
const std::string& PhotoJpeg();
// The same picture as a progressive JPEG, which decodes through a
// whole-image coefficient buffer.
const std::string& ProgressivePhotoJpeg();

}  // namespace tp::bench
