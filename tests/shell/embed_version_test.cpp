// The embedding check a host compiles in: true for the headers the core was
// built from, false when any one part differs.
#include <gtest/gtest.h>

#include "tidepool/embed.h"

namespace tp {
namespace {

TEST(EmbedVersion, TheHostsHeadersMatchAndAnyDifferenceIsRefused) {
    EXPECT_TRUE(TIDEPOOL_CHECK_EMBED_VERSION());
    struct Args {
        int version;
        size_t session, tunables, properties, platform, probe, check;
    };
    const Args same = {TIDEPOOL_EMBED_VERSION, sizeof(Session),  sizeof(Tunables),
                       sizeof(HostProperties), sizeof(Platform), sizeof(ImageProbe),
                       sizeof(PictureCheck)};
    const auto check = [](const Args& a) {
        return CheckEmbedVersion(a.version, a.session, a.tunables, a.properties, a.platform,
                                 a.probe, a.check);
    };
    EXPECT_TRUE(check(same));
    // One part off at a time: an older header, a field added on either side.
    Args off[7];
    for (Args& a : off) a = same;
    off[0].version -= 1;
    off[1].session += 8;
    off[2].tunables += 4;
    off[3].properties -= 4;
    off[4].platform += 8;
    off[5].probe += 4;
    off[6].check += 8;
    for (int k = 0; k < 7; ++k) EXPECT_FALSE(check(off[k])) << "part " << k;
}

}  // namespace
}  // namespace tp
