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

template <class Ops, int kLog2, bool kBilinear, bool kBlend>
struct PackedRow {
    using R = typename Ops::Reg;

    struct Context {
        R texelWeight, prevWeight;  // in every 16-bit lane
        R k255, lowBytes, highByte, highBytes, zero;
        const uint32_t* padded;
        const uint32_t* image;
        // Copies of the run's fields: the stores through destination could
        // alias the record, which would make the compiler reload them.
        uint32_t* destination;
        const uint32_t* previous;
        ptrdiff_t stride;
        int count;
    };

    // Lane positions t with t^2 and t^3, all modulo 2^32: the same for every
    // row of a block, so the polynomial of a row costs three independent
    // multiplies instead of Horner's chain of three. An Ops type without a
    // cheap 32-bit multiply brings its own Powers and Cubic.
    struct PlainPowers {
        R t, t2, t3;
    };
    static constexpr bool kOwnCubic = requires { typename Ops::Powers; };
    using Powers = decltype([] {
        if constexpr (kOwnCubic) {
            return typename Ops::Powers{};
        } else {
            return PlainPowers{};
        }
    }());
    static Powers PowersOf(R t) {
        if constexpr (kOwnCubic) {
            return Ops::PowersOf(t);
        } else {
            const R t2 = Ops::Mullo32(t, t);
            return {t, t2, Ops::Mullo32(t2, t)};
        }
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
        if constexpr (kOwnCubic)
            return Ops::Cubic(a[0][j], a[1][j], a[2][j], a[3][j], p);
        else
            return Ops::Add32(Ops::Add32(Ops::Set1(a[0][j]), Ops::Mullo32(Ops::Set1(a[1][j]), p.t)),
                              Ops::Add32(Ops::Mullo32(Ops::Set1(a[2][j]), p.t2),
                                         Ops::Mullo32(Ops::Set1(a[3][j]), p.t3)));
    }

    // The bilinear weights of the first and the second half of the pixels:
    // left ones (255 - fu) for TL and BL, right ones (fu) for TR and BR, both
    // in the low byte of each 16-bit lane; and down ones as (255 - fv, 255 -
    // fv, fv, fv) per two pixels, in the high byte.
    struct Weights {
        R left[2], right[2], down[2];
    };

    // From u << 3 and v << 3, which hold the fractions in bits 16-23, with
    // shifts and unpacks alone (SSE2 has no byte shuffle).
    static Weights UnpackedWeights(const Context& c, R u3, R v3) {
        const R fu = Ops::And(Ops::template Srli32<16>(u3), c.k255);
        const R fuBoth = Ops::Or(fu, Ops::template Slli32<16>(fu));
        const R fvHigh = Ops::And(Ops::template Srli32<8>(v3), c.highByte);
        const R fvBoth = Ops::Or(fvHigh, Ops::template Slli32<16>(fvHigh));
        const R notFu = Ops::Xor(fuBoth, c.lowBytes);
        const R notFv = Ops::Xor(fvBoth, c.highBytes);
        return {{Ops::template Shuffle32<0x44>(notFu), Ops::template Shuffle32<0xEE>(notFu)},
                {Ops::template Shuffle32<0x44>(fuBoth), Ops::template Shuffle32<0xEE>(fuBoth)},
                {Ops::Unpacklo64(notFv, fvBoth), Ops::Unpackhi64(notFv, fvBoth)}};
    }

    // Each 64-bit lane of a padded pair row holds a texel and the one below
    // it, so one 128-bit load brings TL, BL, TR, BR of a pixel. Ops places
    // the loaded pixels so that after these unpacks every result lands in
    // pixel order.
    //
    // Every product is floored on its own, as the lost low-byte carries
    // require. The channel sits in the high byte of one factor, so mulhi is
    // that floored product in a single step.
    static Split Bilinear(const Context& c, R u3, R v3, const R (&q)[4]) {
        Weights w;
        if constexpr (Ops::kByteShuffle) {
            Ops::ShuffledWeights(u3, v3, c.lowBytes, w.left, w.right, w.down);
        } else {
            w = UnpackedWeights(c, u3, v3);
        }
        const R(&left)[2] = w.left;
        const R(&right)[2] = w.right;
        const R(&down)[2] = w.down;

        R even[2], odd[2];
        for (int h = 0; h < 2; ++h) {
            const R lefts = Ops::Unpacklo32(q[2 * h], q[2 * h + 1]);   // TL TL BL BL
            const R rights = Ops::Unpackhi32(q[2 * h], q[2 * h + 1]);  // TR TR BR BR
            // (top, top, bottom, bottom) of two pixels, in the low bytes.
            const R acrossEven =
                Ops::Add16(Ops::MulHiU16(Ops::template Slli16<8>(lefts), left[h]),
                           Ops::MulHiU16(Ops::template Slli16<8>(rights), right[h]));
            const R acrossOdd =
                Ops::Add16(Ops::MulHiU16(Ops::AndNot(c.lowBytes, lefts), left[h]),
                           Ops::MulHiU16(Ops::AndNot(c.lowBytes, rights), right[h]));
            even[h] = Ops::MulHiU16(acrossEven, down[h]);
            odd[h] = Ops::MulHiU16(acrossOdd, down[h]);
        }
        return {Ops::Add16(Ops::Unpacklo64(even[0], even[1]), Ops::Unpackhi64(even[0], even[1])),
                Ops::Add16(Ops::Unpacklo64(odd[0], odd[1]), Ops::Unpackhi64(odd[0], odd[1]))};
    }

    // The blended channels, joined: the odd ones are kept in place in the
    // high byte instead of being shifted down and up again.
    static R Blend(const Context& c, Split sample, Split prev) {
        auto sum = [&c](R s, R p) {
            return Ops::AddsU16(Ops::Mullo16(s, c.texelWeight), Ops::Mullo16(p, c.prevWeight));
        };
        return Ops::Or(Ops::template Srli16<8>(sum(sample.even, prev.even)),
                       Ops::And(sum(sample.odd, prev.odd), c.highBytes));
    }

    // Pixels i .. i + count - 1 of row j, lane positions p.
    template <bool kFull>
    static void Group(const Context& c, const WarpRows& rows, int j, const Powers& p, int32_t i,
                      int count) {
        const R u = Cubic(rows.a, j, p);
        const R v = Cubic(rows.b, j, p);
        const ptrdiff_t at = j * c.stride + i;
        // The texel index (the log2(N) bits below bit 29): shifted up past
        // bit 31 and down again, no mask needed. The weights take the eight
        // bits below it moved to bits 16-23; at N = 256 one shift serves both.
        const R u3 = Ops::template Slli32<3>(u);
        const R v3 = Ops::template Slli32<3>(v);
        const R col = Ops::template Srli32<32 - kLog2>(u3);
        const R row = Ops::template Srli32<32 - kLog2>(v3);
        const R uw = kLog2 == 8 ? u3 : Ops::template Slli32<kLog2 - 5>(u);
        const R vw = kLog2 == 8 ? v3 : Ops::template Slli32<kLog2 - 5>(v);
        // Nearest sampling reads the plain image, which is half the size of
        // the pairs; bilinear reads the pairs, N + 1 to a row.
        const R rowStart = Ops::template Slli32<kLog2>(row);
        const R index =
            kBilinear ? Ops::Add32(Ops::Add32(rowStart, row), col) : Ops::Or(rowStart, col);

        R prev = c.zero;
        if constexpr (kBlend) {
            prev = kFull ? Ops::Load(c.previous + at) : Ops::LoadPart(c.previous + at, count);
        }

        R out;
        if constexpr (kBilinear) {
            R quads[4];
            Ops::GatherQuads(c.padded, index, quads);
            const Split sample = Bilinear(c, uw, vw, quads);
            out = kBlend ? Blend(c, sample, SplitChannels(c, prev)) : Join(sample);
        } else {
            out = Ops::Gather32(c.image, index);
            if constexpr (kBlend) out = Blend(c, SplitChannels(c, out), SplitChannels(c, prev));
        }

        if constexpr (kFull) {
            Ops::Store(c.destination + at, out);
        } else {
            Ops::StorePart(c.destination + at, out, count);
        }
    }

    static void Run(const WarpRows& rows) {
        Context c;
        c.texelWeight = Ops::Set1(rows.texelWeight * 0x10001u);
        c.prevWeight = Ops::Set1(rows.prevWeight * 0x10001u);
        c.k255 = Ops::Set1(255u);
        c.lowBytes = Ops::Set1(0x00FF00FFu);
        c.highByte = Ops::Set1(0xFF00u);
        c.highBytes = Ops::Set1(0xFF00FF00u);
        c.zero = Ops::Set1(0u);
        c.padded = rows.padded;
        c.image = rows.image;
        c.destination = rows.destination;
        c.previous = rows.previous;
        c.stride = rows.stride;
        c.count = rows.count;
        const int32_t width = rows.width;

        // Column steps outermost: the lane powers serve every row of the run.
        int32_t i = 0;
        for (; width - i >= Ops::kLanes; i += Ops::kLanes) {
            const Powers p =
                PowersOf(Ops::Add32(Ops::LaneIndex(), Ops::Set1(static_cast<uint32_t>(i))));
            for (int j = 0; j < c.count; ++j) Group<true>(c, rows, j, p, i, Ops::kLanes);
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
            for (int j = 0; j < c.count; ++j) Group<true>(c, rows, j, p, last, Ops::kLanes);
        } else {
            const Powers p =
                PowersOf(Ops::Add32(Ops::LaneIndex(), Ops::Set1(static_cast<uint32_t>(i))));
            for (int j = 0; j < c.count; ++j) Group<false>(c, rows, j, p, i, width - i);
        }
    }
};

template <class Ops, int kLog2>
constexpr void PackedRowsAt(RowKernel (&row)[2][2]) {
    row[0][0] = PackedRow<Ops, kLog2, false, false>::Run;
    row[0][1] = PackedRow<Ops, kLog2, false, true>::Run;
    row[1][0] = PackedRow<Ops, kLog2, true, false>::Run;
    row[1][1] = PackedRow<Ops, kLog2, true, true>::Run;
}

template <class Ops>
constexpr RowKernels PackedRowKernels(RowSetup setup) {
    RowKernels kernels{};
    PackedRowsAt<Ops, 8>(kernels.row[0]);
    PackedRowsAt<Ops, 9>(kernels.row[1]);
    PackedRowsAt<Ops, 10>(kernels.row[2]);
    PackedRowsAt<Ops, 11>(kernels.row[3]);
    static_assert(kImageSizes == 4 && kMinImageLog2 == 8);
    kernels.setup = setup;
    kernels.readsPadded = true;
    return kernels;
}

}  // namespace tp
