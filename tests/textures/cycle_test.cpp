#include "textures/cycle.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shell/state.h"
#include "tests/shell/fresh_state.h"
#include "tests/support/fake_device.h"
#include "tests/support/scripted_platform.h"
#include "tests/textures/fixtures.h"

namespace tp::test {
namespace {

class CycleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FreshSaverState(platform.platform);
        own.slots.platform = &platform.platform;
        std::filesystem::create_directories(folder.path() / "resources" / "textures");
    }
    void TearDown() override {
        FreeSlots(own.slots);
        FreshSaverState(platform.platform);
        device.ReleaseEverything();
    }

    // Blue channel of the pixel at the slot's centre; the fixtures are solid.
    int Blue(int slot) const {
        const uint8_t* pixels = textures->slots.pixels[slot];
        return pixels == nullptr ? -1 : SlotPixel(pixels, 128, 128).b;
    }

    // Solid pictures told apart by their blue byte.
    void AddPicture(const std::string& name, uint8_t blue) {
        folder.Write("resources/textures/" + name,
                     EncodeBmp(Solid(8, 8, {0, 0, blue, 255}), BmpKind::Rgb24));
    }
    void Scan() { ScanImageFolder(own.slots, (folder.path() / "resources" / "textures").c_str()); }

    void Frame(float t) { AdvanceImageCycle(*textures, decodeDevice, tunables, t); }

    ScriptedCore platform;
    ScratchFolder folder;
    FakeDevice device;
    TextureState own;                // the unit tests' record
    TextureState* textures = &own;   // what Frame advances
    Device* decodeDevice = nullptr;  // the portable decoder needs none
    Tunables tunables;
    ImageCycle& cycle = own.cycle;
    TextureSlots& slots = own.slots;
};

TEST_F(CycleTest, HoldFadeAndHandOverOnTheClock) {
    AddPicture("a.bmp", 200);  // listed second
    AddPicture("b.jpg", 0);    // listed first
    Scan();
    platform.script = {1, 0};

    Frame(100.0f);  // the initial image: one pick, decoded into slot 0
    EXPECT_FALSE(cycle.firstImagePending);
    EXPECT_EQ(cycle.lastChangeTime, 100.0f);
    EXPECT_EQ(Blue(0), 200);
    EXPECT_EQ(platform.draws, 1);
    uint8_t* shown = slots.pixels[0];

    const uint32_t changes = slots.changeCount;
    Frame(110.0f);
    Frame(120.0f);  // the age equals the hold: still holding
    EXPECT_EQ(slots.changeCount, changes);
    EXPECT_EQ(slots.pixels[2], nullptr);

    Frame(120.04f);  // first fade frame: exchange, load, mix
    EXPECT_TRUE(cycle.fadeSwapped);
    EXPECT_EQ(platform.draws, 2);
    EXPECT_EQ(slots.pixels[2], shown);
    EXPECT_EQ(Blue(2), 200);
    EXPECT_EQ(Blue(1), 0);
    const float x = (120.04f - 100.0f - 20.0f) / 5.0f;
    EXPECT_EQ(Blue(0), (200 * static_cast<int>((1.0f - x) * 255.0f)) >> 8);

    Frame(122.5f);  // x = 0.5
    EXPECT_EQ(Blue(0), (200 * 127) >> 8);
    Frame(124.99f);
    EXPECT_EQ(platform.draws, 2);  // one pick per fade
    EXPECT_EQ(cycle.lastChangeTime, 100.0f);

    uint8_t* incoming = slots.pixels[1];
    Frame(125.0f);  // the age reaches hold + fade: hand over
    EXPECT_FALSE(cycle.fadeSwapped);
    EXPECT_EQ(cycle.lastChangeTime, 125.0f);
    EXPECT_EQ(slots.pixels[0], incoming);
    EXPECT_EQ(Blue(0), 0);
    EXPECT_EQ(slots.pixels[2], shown);

    // From now on the three buffers only circulate.
    const uint8_t* buffers[3] = {slots.pixels[0], slots.pixels[1], slots.pixels[2]};
    for (float t = 125.04f; t < 200.0f; t += 0.04f) {
        Frame(t);
        for (int s = 0; s < 3; ++s) {
            EXPECT_TRUE(slots.pixels[s] == buffers[0] || slots.pixels[s] == buffers[1] ||
                        slots.pixels[s] == buffers[2]);
        }
    }
}

TEST_F(CycleTest, OneFileFadesIntoItself) {
    AddPicture("only.bmp", 90);
    Scan();
    Frame(0.0f);
    for (const float start : {20.5f, 45.5f}) {
        Frame(start);  // decoded again into slot 1, mixed with itself
        EXPECT_EQ(Blue(1), 90) << start;
        EXPECT_EQ(Blue(0), (90 * 127 + 90 * 127) >> 8) << start;
        Frame(start + 4.5f);
        EXPECT_EQ(Blue(0), 90) << start;
    }
    EXPECT_EQ(platform.draws, 3);  // the initial image and two fade starts
}

TEST_F(CycleTest, EmptyCatalogueShowsNothingThenBlack) {
    Scan();
    Frame(0.0f);
    EXPECT_EQ(slots.pixels[0], nullptr);
    Frame(21.0f);  // slot 1 zero-filled; nothing to mix with
    EXPECT_EQ(slots.pixels[0], nullptr);
    EXPECT_EQ(Blue(1), 0);
    Frame(24.9f);
    EXPECT_EQ(slots.pixels[0], nullptr);
    Frame(25.0f);
    ASSERT_NE(slots.pixels[0], nullptr);
    EXPECT_EQ(SlotPixel(slots.pixels[0], 7, 200).a, 0);
    EXPECT_EQ(Blue(0), 0);
    Frame(46.0f);  // black mixed with black
    EXPECT_EQ(Blue(0), 0);
    EXPECT_EQ(platform.draws, 0);
}

TEST_F(CycleTest, StallPastTheWholeFadeHandsOverWithoutPicking) {
    AddPicture("a.bmp", 200);
    Scan();
    Frame(0.0f);
    Frame(30.0f);  // from the hold straight past the fade
    EXPECT_EQ(platform.draws, 1);
    EXPECT_EQ(slots.pixels[0], nullptr);  // what slot 1 held: nothing yet
    EXPECT_EQ(Blue(1), 200);
    EXPECT_EQ(cycle.lastChangeTime, 30.0f);
    Frame(51.0f);  // next fade: nothing to mix from
    EXPECT_EQ(slots.pixels[0], nullptr);
    Frame(55.0f);
    EXPECT_EQ(Blue(0), 200);
}

TEST_F(CycleTest, ANewRunCarriesOnWhereTheLastOneStopped) {
    AddPicture("a.bmp", 200);
    AddPicture("b.jpg", 0);
    ASSERT_TRUE(StartIn(folder, &device));
    textures = &gSaver.textures;  // the module's own, carried across runs
    decodeDevice = gSaver.shell.device;
    const TextureSlots& slots = textures->slots;
    platform.script = {1, 0};
    Frame(100.0f);
    Frame(121.0f);  // stopped in the middle of a fade
    SaverStop(gSaver);
    uint8_t* pixels[3] = {slots.pixels[0], slots.pixels[1], slots.pixels[2]};
    const int draws = platform.draws;

    ASSERT_EQ(SaverBegin(gSaver), 1);
    const int drawsOfStart = platform.draws - draws;
    Frame(0.5f);                                      // the new run's clock is far behind: hold
    EXPECT_EQ(platform.draws - draws, drawsOfStart);  // no initial pick
    for (int s = 0; s < 3; ++s) EXPECT_EQ(slots.pixels[s], pixels[s]);

    Frame(122.5f);  // back inside the fade: mixed again, no new pick or load
    EXPECT_EQ(platform.draws - draws, drawsOfStart);
    EXPECT_EQ(slots.pixels[1], pixels[1]);
    EXPECT_EQ(Blue(0), (200 * 127) >> 8);
    Frame(125.0f);
    EXPECT_EQ(Blue(0), 0);
    SaverStop(gSaver);
}

}  // namespace
}  // namespace tp::test
