// The whole virtual disk written out as a flat image file: sector 0 on, in 5 MiB
// chunks, never-allocated stretches left as holes in the output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/WorkerControl.h"

namespace quillon {

class readWriteInterface;
class WorkerHost;

// The output file for `imagePath` in `folder`: the image's own name plus ".img", or
// "Recovered_diskimg.img" when the path names no folder; a number goes before the
// name while the name is taken (1disk.vhd.img, 2disk.vhd.img, ...).
std::filesystem::path exportOutputPath(const std::string& imagePath, const std::filesystem::path& folder);
// The output file for a path the user typed: a folder gets the name above inside it;
// a file path is used as typed, with the same number before its name while taken.
std::filesystem::path typedExportPath(const std::string& imagePath, const std::filesystem::path& typed);

class DiskExport {
public:
    static constexpr std::int64_t kChunk = 5 * 1024 * 1024;
    static constexpr std::int64_t kProgressStep = 10 * 1024 * 1024;

    enum class Result { Completed, Stopped, Failed };

    DiskExport(readWriteInterface& reader, WorkerHost& host, WorkerControl& control)
        : reader(reader), host(host), control(control) {}

    // The reader must be open. Tells the host its progress, status texts and failures.
    Result run(const std::filesystem::path& output);

    std::int64_t bytesDone() const { return done; }

private:
    bool hasRoomFor(const std::filesystem::path& output, std::int64_t total);

    readWriteInterface& reader;
    WorkerHost& host;
    WorkerControl& control;
    std::int64_t done = 0;
};

}  // namespace quillon
