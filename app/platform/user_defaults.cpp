/*
 * Provides the start-up step for per-user defaults as a no-op.
 */
#include "app/platform/platform.h"

namespace tovra::platform {

void set_user_defaults() {}

}  // namespace tovra::platform
