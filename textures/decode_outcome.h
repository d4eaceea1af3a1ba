// What both CPU decoders (decoder_gdk.cpp, decoder_wic.cpp) tell their
// caller, written once: the first failure reason, the size as shown, and the
// rule that a decode on the worker never throws (it would end the host).
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "textures/image_decoder.h"
#include "textures/image_header.h"

namespace tp {

inline bool DecodeCancelled(const DecodeControl& control) {
    return control.cancel != nullptr && control.cancel->load(std::memory_order_relaxed);
}

// Notes why the decode gives no picture; the first reason given stays.
inline void FailDecode(const DecodeControl& control, DecodeFailure failure) {
    if (control.report != nullptr && control.report->failure == DecodeFailure::None)
        control.report->failure = failure;
}

// The picture's decoded size, and the size as shown: a quarter turn when
// its orientation tag (1..8) is 5 to 8.
inline void NoteShownSize(const DecodeControl& control, uint32_t width, uint32_t height,
                          int orientation) {
    if (control.report == nullptr) return;
    const bool turned = TurnsAQuarter(orientation);
    control.report->shownWidth = turned ? height : width;
    control.report->shownHeight = turned ? width : height;
    control.report->turned = turned;
}

// Whether a width x height decode needing `copies` 4-byte pixels of it at
// once passes the budget.
inline bool OverDecodeBudget(double width, double height, double copies, uint64_t budget) {
    return width * height * 4 * copies > static_cast<double>(budget);
}

// Runs a decode with no exception leaving it: memory that runs out is a
// picture too big for the budget, anything else a picture the decoder gave
// up on; either gives null.
template <typename Decode>
Texture* DecodeWithoutThrowing(const DecodeControl& control, Decode&& decode) noexcept {
    try {
        return decode();
    } catch (const std::bad_alloc&) {
        FailDecode(control, DecodeFailure::TooBig);
    } catch (...) {
        FailDecode(control, DecodeFailure::Damaged);
    }
    return nullptr;
}

}  // namespace tp
