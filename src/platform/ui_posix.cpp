#include "platform/ui.h"

namespace platform {

// No desktop toolkit on this side yet.
std::unique_ptr<Ui> CreateDesktopUi() { return CreateHeadlessUi(); }

}  // namespace platform
