// The packed pixel loops, written once over an operations type that wraps
// one register width (SSE2: 4 pixels, AVX2: 8 pixels). Each channel is
// worked on in a 16-bit lane, so the multiplies, shifts and saturations are
// those of the scalar formulas.
//
// Include only from a file built for that instruction set, with the Ops type
// in an anonymous namespace: every instantiation then stays inside that file.
#pragma once

#include <cstdint>

#include "warper/block_warper.h"
#include "warper/row_kernels.h"

namespace tp {

// Bilinear weights in 16-bit lanes, every weight in both halves of a
// pixel's dword. acrossA and acrossB weight the texel pairs of the even and
// the odd pixels (255 - fu for the texel, fu for its right neighbour); top
// and bottom are 255 - fv and fv, in pixel order.
template <class Ops>
struct BilinearWeights {
    using R = typename Ops::Reg;
    R acrossA, acrossB, top, bottom;
};

// The weights from shifts and unpacks alone, for instruction sets without a
// byte shuffle.
template <class Ops>
void UnpackWeights(typename Ops::Reg u, typename Ops::Reg v, typename Ops::Reg k255,
                   BilinearWeights<Ops>* w) {
    using R = typename Ops::Reg;
    auto spread = [](R x) { return Ops::Or(x, Ops::template Slli32<16>(x)); };
    const R fu = Ops::And(Ops::template Srli32<13>(u), k255);
    const R fv = Ops::And(Ops::template Srli32<13>(v), k255);
    // Pixels 0, 2, 1, 3 in each 128-bit half, so the unpacks pair them up.
    const R au = Ops::template Shuffle32<0xD8>(spread(Ops::Xor(fu, k255)));
    const R bu = Ops::template Shuffle32<0xD8>(spread(fu));
    w->acrossA = Ops::Unpacklo32(au, bu);
    w->acrossB = Ops::Unpackhi32(au, bu);
    w->top = spread(Ops::Xor(fv, k255));
    w->bottom = spread(fv);
}

template <class Ops, bool kBilinear, bool kBlend>
struct PackedRow {
    using R = typename Ops::Reg;

    struct Context {
        R texelWeight, prevWeight;  // in every 16-bit lane
        R k255, lowBytes, zero;
        const uint32_t* padded;
    };

    // Lane positions t with t^2 and t^3, all modulo 2^32: the same for every
    // row of a block, so the polynomial of a row costs three independent
    // multiplies instead of Horner's chain of three.
    struct Powers {
        R t, t2, t3;
    };
    static Powers PowersOf(R t) {
        const R t2 = Ops::Mullo32(t, t);
        return {t, t2, Ops::Mullo32(t2, t)};
    }

    // The channels of a register of pixels split by parity: even holds
    // channels 0 and 2, odd channels 1 and 3, each in the low byte of a
    // 16-bit lane, so no unpacking or packing is needed.
    struct Split {
        R even, odd;
    };

    static Split SplitChannels(const Context& c, R pixels) {
        return {Ops::And(pixels, c.lowBytes), Ops::template Srli16<8>(pixels)};
    }
    static R Join(Split s) { return Ops::Or(s.even, Ops::template Slli16<8>(s.odd)); }

    // a0 + a1 t + a2 t^2 + a3 t^3 modulo 2^32 for row j, equal to Horner's form.
    static R Cubic(const uint32_t (&a)[4][kRowRun], int j, const Powers& p) {
        return Ops::Add32(Ops::Add32(Ops::Set1(a[0][j]), Ops::Mullo32(Ops::Set1(a[1][j]), p.t)),
                          Ops::Add32(Ops::Mullo32(Ops::Set1(a[2][j]), p.t2),
                                     Ops::Mullo32(Ops::Set1(a[3][j]), p.t3)));
    }

    // Texel and right neighbour in adjacent dwords: TL * (255 - fu) / 256
    // and TR * fu / 256, each product shifted before the two are added.
    // The channel sits in the high byte of its lane, so mulhi gives the
    // shifted product. The sum lands in the texel's dword (kToTexel) or in
    // the neighbour's.
    template <bool kToTexel>
    static Split Across(const Context& c, R pairs, R weights) {
        const R even = Ops::MulHiU16(Ops::template Slli16<8>(pairs), weights);
        const R odd = Ops::MulHiU16(Ops::AndNot(c.lowBytes, pairs), weights);
        if constexpr (kToTexel) {
            return {Ops::Add16(even, Ops::template Srli64<32>(even)),
                    Ops::Add16(odd, Ops::template Srli64<32>(odd))};
        } else {
            return {Ops::Add16(even, Ops::template Slli64<32>(even)),
                    Ops::Add16(odd, Ops::template Slli64<32>(odd))};
        }
    }

    // The even pixels' sums sit in even dwords, the odd pixels' in odd ones.
    static Split Merge(Split evenPixels, Split oddPixels) {
        return {Ops::BlendOdd(evenPixels.even, oddPixels.even),
                Ops::BlendOdd(evenPixels.odd, oddPixels.odd)};
    }

    static R Down(R top, R bottom, R weightTop, R weightBottom) {
        return Ops::Add16(Ops::template Srli16<8>(Ops::Mullo16(top, weightTop)),
                          Ops::template Srli16<8>(Ops::Mullo16(bottom, weightBottom)));
    }

    static R Blend(const Context& c, R sample, R prev) {
        return Ops::template Srli16<8>(
            Ops::AddsU16(Ops::Mullo16(sample, c.texelWeight), Ops::Mullo16(prev, c.prevWeight)));
    }
    static Split Blend(const Context& c, Split sample, Split prev) {
        return {Blend(c, sample.even, prev.even), Blend(c, sample.odd, prev.odd)};
    }

    // Pixels i .. i + count - 1 of row j, lane positions p.
    template <bool kFull>
    static void Group(const Context& c, const WarpRows& rows, int j, const Powers& p, int32_t i,
                      int count) {
        const R u = Cubic(rows.a, j, p);
        const R v = Cubic(rows.b, j, p);
        const ptrdiff_t at = j * rows.stride + i;
        // Bits 21-28: shifted up past bit 31 and down again, no mask needed.
        const R col = Ops::template Srli32<24>(Ops::template Slli32<3>(u));
        const R row = Ops::template Srli32<24>(Ops::template Slli32<3>(v));
        const R index =
            Ops::Add32(Ops::Add32(Ops::template Slli32<8>(row), row), col);  // row * 257 + col

        R prev = c.zero;
        if constexpr (kBlend) {
            prev = kFull ? Ops::Load(rows.previous + at) : Ops::LoadPart(rows.previous + at, count);
        }

        R out;
        if constexpr (kBilinear) {
            R topEven, topOdd, bottomEven, bottomOdd;
            Ops::GatherPairs(c.padded, index, &topEven, &topOdd);
            Ops::GatherPairs(c.padded + kPaddedPitch, index, &bottomEven, &bottomOdd);
            BilinearWeights<Ops> w;
            Ops::Weights(u, v, c.k255, &w);
            const Split top =
                Merge(Across<true>(c, topEven, w.acrossA), Across<false>(c, topOdd, w.acrossB));
            const Split bottom = Merge(Across<true>(c, bottomEven, w.acrossA),
                                       Across<false>(c, bottomOdd, w.acrossB));
            Split sample{Down(top.even, bottom.even, w.top, w.bottom),
                         Down(top.odd, bottom.odd, w.top, w.bottom)};
            if constexpr (kBlend) sample = Blend(c, sample, SplitChannels(c, prev));
            out = Join(sample);
        } else {
            out = Ops::Gather32(c.padded, index);
            if constexpr (kBlend)
                out = Join(Blend(c, SplitChannels(c, out), SplitChannels(c, prev)));
        }

        if constexpr (kFull) {
            Ops::Store(rows.destination + at, out);
        } else {
            Ops::StorePart(rows.destination + at, out, count);
        }
    }

    static void Run(const WarpRows& rows) {
        Context c;
        c.texelWeight = Ops::Set1(rows.texelWeight * 0x10001u);
        c.prevWeight = Ops::Set1(rows.prevWeight * 0x10001u);
        c.k255 = Ops::Set1(255u);
        c.lowBytes = Ops::Set1(0x00FF00FFu);
        c.zero = Ops::Set1(0u);
        c.padded = rows.padded;
        const int32_t width = rows.width;

        // Column steps outermost: the lane powers serve every row of the run.
        int32_t i = 0;
        for (; width - i >= Ops::kLanes; i += Ops::kLanes) {
            const Powers p =
                PowersOf(Ops::Add32(Ops::LaneIndex(), Ops::Set1(static_cast<uint32_t>(i))));
            for (int j = 0; j < rows.count; ++j) Group<true>(c, rows, j, p, i, Ops::kLanes);
        }
        if (i == width) return;

        // A short tail is done as one more full step ending at the row's end.
        // It recomputes a few pixels of the block with the same result, which
        // is cheaper than a masked store; but not when blending in place,
        // where a second pass would blend twice.
        const int32_t last = width - Ops::kLanes;
        if (last >= 0 && rows.previous != rows.destination) {
            const Powers p =
                PowersOf(Ops::Add32(Ops::LaneIndex(), Ops::Set1(static_cast<uint32_t>(last))));
            for (int j = 0; j < rows.count; ++j) Group<true>(c, rows, j, p, last, Ops::kLanes);
        } else {
            const Powers p =
                PowersOf(Ops::Add32(Ops::LaneIndex(), Ops::Set1(static_cast<uint32_t>(i))));
            for (int j = 0; j < rows.count; ++j) Group<false>(c, rows, j, p, i, width - i);
        }
    }
};

template <class Ops>
constexpr RowKernels kPackedRowKernels = {
    {{PackedRow<Ops, false, false>::Run, PackedRow<Ops, false, true>::Run},
     {PackedRow<Ops, true, false>::Run, PackedRow<Ops, true, true>::Run}}};

}  // namespace tp
