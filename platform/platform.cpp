#include "platform/platform.h"

namespace tp {

void LcgSeed(LcgRandom* lcg, uint32_t seed) {
    lcg->state = seed;
}

int LcgDraw(LcgRandom* lcg) {
    lcg->state = lcg->state * 214013u + 2531011u;
    return static_cast<int>((lcg->state >> 16) & 0x7FFFu);
}

int LcgPeek(const LcgRandom* lcg) {
    LcgRandom copy = *lcg;
    return LcgDraw(&copy);
}

int LcgPeekAt(const LcgRandom* lcg, int ahead) {
    LcgRandom copy = *lcg;
    for (int i = 0; i < ahead; ++i) LcgDraw(&copy);
    return LcgDraw(&copy);
}

}  // namespace tp
