#include "player/module_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tp::player {
namespace {

// A saver that writes down what the host asks of it.
class ScriptedSaver final : public HostedSaver {
  public:
    ScriptedSaver(int32_t createResult, int32_t beginResult, std::vector<std::string>* log)
        : createResult_(createResult), beginResult_(beginResult), log_(log) {}
    int32_t Create(const HostProperties& p) override {
        log_->push_back("Create " + std::to_string(p.viewWidth) + "x" +
                        std::to_string(p.viewHeight) + " " + p.addonDirectory);
        return createResult_;
    }
    int32_t Begin() override {
        log_->push_back("Begin");
        return beginResult_;
    }
    void Render() override { log_->push_back("Render"); }
    void End() override { log_->push_back("End"); }

  private:
    int32_t createResult_, beginResult_;
    std::vector<std::string>* log_;
};

// The one host sequence that window, hack and record mode share: a refusal
// at Create ends nothing that was not begun, one at Begin still ends the
// run, a new view size creates again before the next frame, and the run
// ends with End once.
TEST(RunHost, DrivesTheSaverAsAHostDoes) {
    struct Case {
        const char* what;
        int32_t createResult, beginResult;
        int frames;    // frame() says stop after this many
        int resizeAt;  // frame() changes the view size at this frame (0: never)
        std::vector<std::string> log;
        const char* error;  // null: the run went ahead
    };
    const Case cases[] = {
        {"three frames",
         0,
         1,
         3,
         0,
         {"Create 64x36 dir", "Begin", "Render", "Render", "Render", "End"},
         nullptr},
        {"a resize",
         0,
         1,
         3,
         1,
         {"Create 64x36 dir", "Begin", "Render", "Create 80x40 dir", "Render", "Render", "End"},
         nullptr},
        {"refused properties",
         -1,
         1,
         3,
         0,
         {"Create 64x36 dir"},
         "the module refused the host properties"},
        {"no start",
         0,
         0,
         3,
         0,
         {"Create 64x36 dir", "Begin", "End"},
         "the module could not start"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        ScriptedSaver saver(c.createResult, c.beginResult, &log);
        HostView view{.device = nullptr, .width = 64, .height = 36, .moduleDir = "dir"};
        int frame = 0;
        std::string error;
        const bool ran = RunHost(
            &saver, &view,
            [&]() {
                if (++frame == c.resizeAt) {
                    view.width = 80;
                    view.height = 40;
                }
                return frame < c.frames;
            },
            &error);
        EXPECT_EQ(log, c.log) << c.what;
        EXPECT_EQ(ran, c.error == nullptr) << c.what;
        EXPECT_EQ(error, c.error != nullptr ? c.error : "") << c.what;
    }
}

}  // namespace
}  // namespace tp::player
