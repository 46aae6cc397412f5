// The widget helpers of the device pages: those of every frames target (link/framekit.h).
#pragma once

#include "link/framekit.h"

namespace device {

using devlink::Caption;
using devlink::Named;

} // namespace device
