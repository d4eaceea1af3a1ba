#include <gtest/gtest.h>

#include "shell/state.h"
#include "tests/support/fake_device.h"
#include "tests/support/scripted_platform.h"
#include "tidepool/host.h"

extern "C" int32_t Create(void*, HostProperties*);

TEST(Lifecycle, Placeholder) { SUCCEED(); }
