// The host's device as the core draws on it: each device back end (the
// portable one, the Direct3D 9 one) implements these.
#pragma once

#include "tidepool/device.h"

namespace tp {

// Turns HostProperties::device into the interface; null stays null, and so
// does a wrapper that cannot be had. The portable back end takes the host's
// pointer as a tp::Device; the Direct3D back end wraps the host's
// IDirect3DDevice9 in a record the caller releases.
Device* DeviceFromHost(void* hostDevice);
// What DeviceFromHost made, once the core is done with it (null: nothing).
void ReleaseHostDevice(Device* device);

}  // namespace tp
