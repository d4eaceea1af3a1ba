// Which way up a picture shows. The warp's y runs up the screen while image
// rows run down, so a still frame (the warp leaving every point where it is)
// shows the module's slot mirrored top to bottom; a session that asks for
// upright pictures lays its slots in bottom-up and shows the top at the top.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "shell/state.h"
#include "tests/support/scripted_platform.h"
#include "tests/textures/fixtures.h"
#include "textures/decode_ahead.h"
#include "tidepool/embed.h"
#include "tidepool/memory_device.h"

namespace tp::test {
namespace {

// A still frame: every node maps to its own position, as the node loops
// place nodes (before the final scaling).
void StillNodes(MotionState& motion, const Tunables&) {
    for (int i = 0; i < kGridColumns; ++i) {
        for (int j = 0; j < kGridRows; ++j) {
            const float i0 = static_cast<float>(i & ~1), j0 = static_cast<float>(j & ~1);
            WarpNode& node = motion.grid.node[i][j];
            node.u = 1.333f * (i0 / 34.0f - 0.5f + ((i & 1) != 0 ? 0.05f : 0.0f));
            node.v = -(j0 / 26.0f - 0.5f + ((j & 1) != 0 ? 0.05f : 0.0f));
        }
    }
}

// Red minus blue over a band of rows of the target the frame showed.
double RedOverBlue(const MemoryTexture& target, uint32_t firstRow, uint32_t rows) {
    double sum = 0;
    for (uint32_t y = firstRow; y < firstRow + rows; ++y) {
        const uint8_t* row = target.bytes() + static_cast<size_t>(y) * target.width * 4;
        for (uint32_t x = 0; x < target.width; ++x) sum += row[x * 4 + 2] - row[x * 4];
    }
    return sum / (rows * target.width);
}

struct Case {
    bool library;      // the picture library, else the module's catalogue
    bool decodeAhead;  // the first pick from the worker's hand-off, else decoded at the pick
    bool upright;      // what the session asks for
    const char* what;
    int slot = 256;  // texels a side
};

TEST(Upright, AStillFrameShowsTheMarkedTopWhereTheSessionAsks) {
    ScratchFolder folder;
    // The top half red, the bottom half blue.
    Image marked = Solid(64, 64, {0, 0, 255, 255});
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x)
            marked.pixels[static_cast<size_t>(y) * 64 + x] = {255, 0, 0, 255};
    }
    folder.Write("marked.bmp", EncodeBmp(marked, BmpKind::Rgb24));
    // The worker's hand-off is taken only for a file whose last change is
    // older than the timestamps' slack (a tenth of a second) at the decode.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const bool aheadBefore = DecodeAheadEnabled();

    const Case cases[] = {
        {true, true, true, "library, decoded ahead, upright"},
        {true, false, true, "library, decoded at the pick, upright"},
        {false, true, true, "catalogue, decoded ahead, upright"},
        {false, false, true, "catalogue, decoded at the pick, upright"},
        {true, true, false, "library, as the module shows it"},
        {false, false, false, "catalogue, as the module shows it"},
        {true, true, true, "library, decoded ahead, upright, 512 x 512 slots", 512},
        {false, false, true, "catalogue, decoded at the pick, upright, 1024 x 1024 slots", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDecodeAheadEnabled(c.decodeAhead);
        ScriptedPlatform platform;  // looks ahead, so the worker runs
        MemoryDevice device;
        {
            Session session(Tunables{}, platform.platform);
            session.UseDevice(&device);
            session.UsePictureFolder(folder.path().c_str());
            if (c.library) session.UseLibrary(false);
            session.UseUprightPictures(c.upright);
            std::string refused;
            ASSERT_TRUE(session.SetSlotSize(c.slot, &refused)) << refused;
            HostProperties properties{};
            properties.viewWidth = 256;
            properties.viewHeight = 256;
            ASSERT_EQ(session.Create(properties), 0);
            ASSERT_EQ(session.Begin(), 1);
            SaverState& core = *LiveSessionState();
            core.motion.nodeLoop = StillNodes;
            device.drawn = false;
            const uint32_t usedBefore = GetDecodeAheadCounts(core.textures.decodeAhead).used;
            session.Render();
            EXPECT_EQ(GetDecodeAheadCounts(core.textures.decodeAhead).used - usedBefore,
                      c.decodeAhead ? 1u : 0u);
            ASSERT_TRUE(device.drawn && device.drawnTexture != nullptr);
            // The quad puts the target's first row at the top of the view.
            ASSERT_LT(device.drawnQuad[0].v, device.drawnQuad[2].v);
            ASSERT_LT(device.drawnQuad[0].y, device.drawnQuad[2].y);
            const MemoryTexture& target = *device.drawnTexture;
            const uint32_t band = target.height / 8;
            const double top = RedOverBlue(target, 0, band);
            const double bottom = RedOverBlue(target, target.height - band, band);
            if (c.upright) {
                EXPECT_GT(top, 10.0);
                EXPECT_LT(bottom, -10.0);
            } else {
                EXPECT_LT(top, -10.0);
                EXPECT_GT(bottom, 10.0);
            }
            session.Stop();
        }
    }
    SetDecodeAheadEnabled(aheadBefore);
}

}  // namespace
}  // namespace tp::test
