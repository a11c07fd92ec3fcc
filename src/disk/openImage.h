// Chooses the reader of an image file from its content and opens it.
#pragma once

#include <filesystem>
#include <memory>

#include "disk/readWriteInterface.h"

namespace quillon {

class WorkerHost;

// Returns an open reader, or null after telling the host why the file cannot be read.
std::unique_ptr<readWriteInterface> openImage(const std::filesystem::path& path, WorkerHost& host);

}  // namespace quillon
