// The vector sine, cosine and arctangent against double-precision references:
// within 1 ulp everywhere the warp field can take them.
#include "motion/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace tp::vec {
namespace {

// |got - exact| in units of the last place of the float nearest exact.
double UlpError(float got, double exact) {
    // The unit is the gap from the rounded magnitude up to the next float. The difference is taken
    // in double, so got is not charged for the rounding of exact; a correctly rounded result
    // scores at most about 0.5.
    const float nearest = static_cast<float>(exact);
    const double ulp =
        std::nextafter(std::fabs(nearest), INFINITY) - static_cast<double>(std::fabs(nearest));
    return std::fabs(static_cast<double>(got) - exact) / ulp;
}

// Reads a full vector, so the caller must have kLanes floats left from in onward. Copying the
// bytes puts no alignment demand on the pointer.
FV Load(const float* in) {
    FV v;
    std::memcpy(&v, in, sizeof v);
    return v;
}

// Arguments across the range a long run reaches, plus near multiples of pi/2.
std::vector<float> TrigArguments() {
    std::vector<float> args;
    for (float x = -3000.0f; x < 3000.0f; x += 0.0137f) args.push_back(x);
    for (float x = -1.0e6f; x < 1.0e6f; x += 77.7f) args.push_back(x);
    // Near these multiples the sine or the cosine is close to zero, so a small error in reducing
    // the argument becomes many ulps. The neighbouring floats test both sides of each crossing.
    for (int k = -2000; k <= 2000; ++k) {
        const float near = static_cast<float>(k * 1.5707963267948966);
        args.push_back(near);
        args.push_back(std::nextafter(near, INFINITY));
        args.push_back(std::nextafter(near, -INFINITY));
    }
    for (float x : {0.0f, -0.0f, 1e-30f, -1e-20f, 1e-7f, 0.5f}) args.push_back(x);
    while (args.size() % kLanes != 0) args.push_back(1.0f);
    // The length is now a multiple of kLanes, so loading in whole vectors never reads past the
    // end.
    return args;
}

// Pairs a vector function with its double reference. SinCos gets a row for each half, so it is
// held to the same bound as Sin and Cos.
struct TrigCase {
    const char* name;
    std::function<FV(FV)> fast;
    double (*exact)(double);
};

TEST(VectorMath, SineAndCosineWithinOneUlp) {
    const std::vector<float> args = TrigArguments();
    const TrigCase cases[] = {
        {"Sin", [](FV x) { return Sin(x); }, [](double x) { return std::sin(x); }},
        {"Cos", [](FV x) { return Cos(x); }, [](double x) { return std::cos(x); }},
        {"SinCos.sin", [](FV x) { return SinCos(x).sin; }, [](double x) { return std::sin(x); }},
        {"SinCos.cos", [](FV x) { return SinCos(x).cos; }, [](double x) { return std::cos(x); }},
    };
    for (const TrigCase& c : cases) {
        double worst = 0.0;
        float worstAt = 0.0f;
        for (size_t i = 0; i < args.size(); i += kLanes) {
            const FV got = c.fast(Load(&args[i]));
            for (int l = 0; l < kLanes; ++l) {
                // Widening a float to double is exact, so the reference sees the very argument the
                // vector function saw.
                const double error = UlpError(got[l], c.exact(args[i + l]));
                if (error > worst) {
                    worst = error;
                    worstAt = args[i + l];
                }
            }
        }
        // One check per function on its worst lane, which names the argument to look at instead of
        // reporting every miss.
        EXPECT_LE(worst, 1.0) << c.name << " at " << worstAt;
    }
}

TEST(VectorMath, Atan2WithinOneUlpInEveryQuadrant) {
    std::vector<float> as, bs;
    // Both zeros are here, and the signs below put each pair in all four quadrants. 0.2679 and
    // 0.27 lie on either side of tan(pi/12), about 0.26795, a common switch point in arctangent
    // reductions.
    const float values[] = {0.0f, -0.0f, 1e-6f, 0.01f, 0.2679f, 0.27f,
                            0.5f, 0.7f,  1.0f,  1.5f,  3.7f,    100.0f};
    for (float a : values) {
        for (float b : values) {
            for (float sa : {1.0f, -1.0f}) {
                for (float sb : {1.0f, -1.0f}) {
                    as.push_back(sa * a);
                    bs.push_back(sb * b);
                }
            }
        }
    }
    for (float a = -2.0f; a < 2.0f; a += 0.00731f) {
        for (float b : {-1.3f, -0.41f, 0.05f, 0.77f, 1.9f}) {
            as.push_back(a);
            bs.push_back(b);
        }
    }
    // Both lists grow together, so each y keeps its x and the last vector is full.
    while (as.size() % kLanes != 0) {
        as.push_back(1.0f);
        bs.push_back(1.0f);
    }
    for (size_t i = 0; i < as.size(); i += kLanes) {
        const FV got = Atan2(Load(&as[i]), Load(&bs[i]));
        for (int l = 0; l < kLanes; ++l) {
            const double exact = std::atan2(static_cast<double>(as[i + l]), bs[i + l]);
            // UlpError cannot tell -0 from +0, and neither can the comparison with 0.0f, hence the
            // separate look at the sign bit.
            if (exact == 0.0) {
                // Signed zeros: atan2(+-0, +b) is +-0.
                EXPECT_EQ(std::signbit(got[l]), std::signbit(exact))
                    << as[i + l] << ", " << bs[i + l];
                EXPECT_EQ(got[l], 0.0f);
                continue;
            }
            EXPECT_LE(UlpError(got[l], exact), 1.0)
                << "atan2(" << as[i + l] << ", " << bs[i + l] << ")";
        }
    }
}

// IEEE 754 requires a correctly rounded square root, so the lanes must equal std::sqrt exactly,
// with no ulp allowance.
TEST(VectorMath, SqrtIsCorrectlyRounded) {
    float in[kLanes];
    for (int l = 0; l < kLanes; ++l) in[l] = 0.1f + 1.37f * static_cast<float>(l);
    const FV got = Sqrt(Load(in));
    for (int l = 0; l < kLanes; ++l) EXPECT_EQ(got[l], std::sqrt(in[l]));
}

}  // namespace
}  // namespace tp::vec
