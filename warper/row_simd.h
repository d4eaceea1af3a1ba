// The packed pixel loops, written once over an operations type that wraps
// one register width (SSE2: 4 pixels, AVX2: 8 pixels). Each channel is a
// 16-bit lane, so the multiplies, shifts and saturations are those of the
// scalar formulas.
//
// Include only from a file built for that instruction set, with the Ops type
// in an anonymous namespace: every instantiation then stays inside that file.
#pragma once

#include <cstdint>

#include "warper/block_warper.h"
#include "warper/row_kernels.h"

namespace tp {

template <class Ops, bool kBilinear, bool kBlend>
struct PackedRow {
    using R = typename Ops::Reg;

    struct Context {
        R a[4], b[4];
        R texelWeight, prevWeight;  // in every 16-bit lane
        R k255, zero;
        const uint32_t* padded;
        const uint32_t* previous;
        uint32_t* destination;
    };

    static R Horner(const R* c, R t) {
        R x = Ops::Add32(Ops::Mullo32(c[3], t), c[2]);
        x = Ops::Add32(Ops::Mullo32(x, t), c[1]);
        return Ops::Add32(Ops::Mullo32(x, t), c[0]);
    }

    // One texel and its right neighbour per 64 bits, channels in 16-bit
    // lanes: TL * (255 - fu) / 256 + TR * fu / 256.
    static R Across(R pairs, R weightsLo, R weightsHi, R zero) {
        // Bytes in the high half of each lane, so mulhi gives (x * w) >> 8.
        const R lo = Ops::MulHiU16(Ops::Unpacklo8(zero, pairs), weightsLo);
        const R hi = Ops::MulHiU16(Ops::Unpackhi8(zero, pairs), weightsHi);
        return Ops::Add16(Ops::Unpacklo64(lo, hi), Ops::Unpackhi64(lo, hi));
    }

    static R Down(R top, R bottom, R weightTop, R weightBottom) {
        return Ops::Add16(Ops::template Srli16<8>(Ops::Mullo16(top, weightTop)),
                          Ops::template Srli16<8>(Ops::Mullo16(bottom, weightBottom)));
    }

    static R Blend(const Context& c, R sample, R prev) {
        return Ops::template Srli16<8>(
            Ops::AddsU16(Ops::Mullo16(sample, c.texelWeight), Ops::Mullo16(prev, c.prevWeight)));
    }

    static R Spread16(R x) { return Ops::Or(x, Ops::template Slli32<16>(x)); }

    // Pixels i .. i + count - 1, lane coordinates t.
    template <bool kFull>
    static void Group(const Context& c, R t, int32_t i, int count) {
        const R u = Horner(c.a, t);
        const R v = Horner(c.b, t);
        const R col = Ops::And(Ops::template Srli32<21>(u), c.k255);
        const R row = Ops::And(Ops::template Srli32<21>(v), c.k255);
        const R index =
            Ops::Add32(Ops::Add32(Ops::template Slli32<8>(row), row), col);  // row * 257 + col

        R prev = c.zero;
        if constexpr (kBlend) {
            prev = kFull ? Ops::Load(c.previous + i) : Ops::LoadPart(c.previous + i, count);
        }

        R out;
        if constexpr (kBilinear) {
            const R fu = Ops::And(Ops::template Srli32<13>(u), c.k255);
            const R fv = Ops::And(Ops::template Srli32<13>(v), c.k255);
            const R au = Spread16(Ops::Xor(fu, c.k255));
            const R av = Spread16(Ops::Xor(fv, c.k255));
            const R bu = Spread16(fu);
            const R bv = Spread16(fv);
            // Group A holds the pixels that unpacklo of a pixel register
            // yields, group B those of unpackhi, so all stages line up.
            R topA, topB, bottomA, bottomB;
            Ops::GatherPairs(c.padded, index, &topA, &topB);
            Ops::GatherPairs(c.padded + kPaddedPitch, index, &bottomA, &bottomB);
            const R wa = Ops::Unpacklo32(au, bu);
            const R wb = Ops::Unpackhi32(au, bu);
            const R wLoA = Ops::Unpacklo32(wa, wa), wHiA = Ops::Unpackhi32(wa, wa);
            const R wLoB = Ops::Unpacklo32(wb, wb), wHiB = Ops::Unpackhi32(wb, wb);
            R sampleA = Down(Across(topA, wLoA, wHiA, c.zero), Across(bottomA, wLoA, wHiA, c.zero),
                             Ops::Unpacklo32(av, av), Ops::Unpacklo32(bv, bv));
            R sampleB = Down(Across(topB, wLoB, wHiB, c.zero), Across(bottomB, wLoB, wHiB, c.zero),
                             Ops::Unpackhi32(av, av), Ops::Unpackhi32(bv, bv));
            if constexpr (kBlend) {
                sampleA = Blend(c, sampleA, Ops::Unpacklo8(prev, c.zero));
                sampleB = Blend(c, sampleB, Ops::Unpackhi8(prev, c.zero));
            }
            out = Ops::PackUS16(sampleA, sampleB);
        } else {
            out = Ops::Gather32(c.padded, index);
            if constexpr (kBlend) {
                out = Ops::PackUS16(
                    Blend(c, Ops::Unpacklo8(out, c.zero), Ops::Unpacklo8(prev, c.zero)),
                    Blend(c, Ops::Unpackhi8(out, c.zero), Ops::Unpackhi8(prev, c.zero)));
            }
        }

        if constexpr (kFull) {
            Ops::Store(c.destination + i, out);
        } else {
            Ops::StorePart(c.destination + i, out, count);
        }
    }

    static void Run(const WarpRow& row) {
        Context c;
        for (int k = 0; k < 4; ++k) {
            c.a[k] = Ops::Set1(row.a[k]);
            c.b[k] = Ops::Set1(row.b[k]);
        }
        c.texelWeight = Ops::Set1(row.texelWeight * 0x10001u);
        c.prevWeight = Ops::Set1(row.prevWeight * 0x10001u);
        c.k255 = Ops::Set1(255u);
        c.zero = Ops::Set1(0u);
        c.padded = row.padded;
        c.previous = row.previous;
        c.destination = row.destination;

        const R step = Ops::Set1(static_cast<uint32_t>(Ops::kLanes));
        R t = Ops::LaneIndex();
        int32_t i = 0;
        for (; row.width - i >= Ops::kLanes; i += Ops::kLanes) {
            Group<true>(c, t, i, Ops::kLanes);
            t = Ops::Add32(t, step);
        }
        if (i == row.width) return;
        // A short tail is done as one more full step ending at the row's end.
        // It recomputes a few pixels of the block with the same result, which
        // is cheaper than a masked store. Not when blending in place, where
        // a second pass would blend twice.
        if (row.width >= Ops::kLanes && row.previous != row.destination) {
            const int32_t last = row.width - Ops::kLanes;
            Group<true>(c, Ops::Add32(Ops::LaneIndex(), Ops::Set1(static_cast<uint32_t>(last))),
                        last, Ops::kLanes);
        } else {
            Group<false>(c, t, i, row.width - i);
        }
    }
};

template <class Ops>
constexpr RowKernels kPackedRowKernels = {
    {{PackedRow<Ops, false, false>::Run, PackedRow<Ops, false, true>::Run},
     {PackedRow<Ops, true, false>::Run, PackedRow<Ops, true, true>::Run}}};

}  // namespace tp
