// Portable back end: the host hands us an object that already implements
// the device interface.
#include "shell/device/host_device.h"

namespace tp {

Device* DeviceFromHost(void* hostDevice) {
    return static_cast<Device*>(hostDevice);
}

void ReleaseHostDevice(Device*) {}

}  // namespace tp
