// The widget helpers of the device pages: those of every frames target (link/ui/framekit.h).
#pragma once

#include "link/ui/framekit.h"

namespace device {

using devlink::Caption;
using devlink::Named;

} // namespace device
