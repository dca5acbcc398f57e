/*
 * Matches an optional bundle id exactly against the browser list; a missing id never matches.
 */
#include "Selection/BrowserTextGeometry.h"

namespace qel::BrowserTextGeometry {

bool arms(const std::optional<std::string>& bundleId) {
    if (!bundleId) return false;
    return std::find(std::begin(browsers), std::end(browsers), *bundleId) != std::end(browsers);
}

}  // namespace qel::BrowserTextGeometry
