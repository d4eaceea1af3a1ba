// Portable back end: the host hands us an object that already implements
// the device interface.
#include "tidepool/device.h"

namespace tp {

Device* DeviceFromHost(void* hostDevice) {
    return static_cast<Device*>(hostDevice);
}

}  // namespace tp
