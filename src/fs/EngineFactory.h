// The engine that parses a volume of a given kind.
#pragma once

#include <memory>

#include "fs/RecoveryEngine.h"
#include "volumes/FsKind.h"

namespace quillon {

// Null for kinds no engine takes (yet).
std::unique_ptr<RecoveryEngine> makeEngine(FsKind kind, EngineContext context);

}  // namespace quillon
