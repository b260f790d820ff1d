/*
 * Builds the application paths from the process environment through xdg_app_paths.
 */
#include "native.h"
#include "paths.h"

namespace orvane {

AppPaths resolve_app_paths() { return xdg_app_paths(native::env); }

}  // namespace orvane
