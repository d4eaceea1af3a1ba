// Portable back end: the host hands us an object that already implements
// the device interface.
#include "shell/device/device.h"

namespace tp {

Device* DeviceFromHost(void* hostDevice) {
    return static_cast<Device*>(hostDevice);
}

}  // namespace tp
