// SHA-256 for checking recovered files in-process: the core's own.
#pragma once

#include "disk/Digest.h"

namespace quillon::test {

using quillon::Sha256;

}  // namespace quillon::test
