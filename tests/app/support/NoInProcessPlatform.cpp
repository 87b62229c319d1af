// Builds without the local server (Windows): the tests need the test host.
#include "PlatformControl.h"

namespace tavrino::test {

std::unique_ptr<PlatformControl> makeInProcessPlatformControl(bool)
{
    return nullptr;
}

} // namespace tavrino::test
