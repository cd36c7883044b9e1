// The serial link's driver (the link itself is in tp_serial.h).
#include "platform/transport/tp_serial.h"

namespace tp {

std::unique_ptr<Driver> MakeSerialDriver(int*) { return std::make_unique<SerialDriver>(); }

}  // namespace tp
