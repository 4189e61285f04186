#include "desktop/console.h"

namespace morvel {

bool reachConsole() { return true; }

}  // namespace morvel
