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

// Pictures whose decode has long stretches that cannot be cancelled, as
// found in the wild: an RLE-compressed 8-bit BMP of 11000 x 11000 in about
// a megabyte, a 14000 x 14000 progressive JPEG (grey, so that its
// coefficient buffer fits the decoder's budget) and a 20000 x 20000
// baseline JPEG. Written a row at a time.
const std::string& HugeRleBmp();
const std::string& HugeProgressiveJpeg();
const std::string& HugeBaselineJpeg();

}  // namespace tp::bench
