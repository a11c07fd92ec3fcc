// A recovered file being written on the host: created fresh (never through a link),
// filled (runs of zeros as holes, so the file is sparse), given its times, closed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "fs/ByteSink.h"
#include "base/TimeConvert.h"

namespace quillon {

class OutputFile : public ByteSink {
public:
    OutputFile() = default;
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Replaces an existing file; refuses to follow a symbolic link at `path`.
    bool create(const std::filesystem::path& path);
    bool write(const void* data, std::size_t size) override;
    bool writeZeros(std::uint64_t count) override;
    // Access and modification times; a missing one is left as the host set it.
    // Creation (birth) time cannot be set on Linux file systems.
    void setTimes(const std::optional<UtcTime>& accessed, const std::optional<UtcTime>& modified);
    void close();

    bool isOpen() const { return fd >= 0; }
    bool failed() const { return writeFailed; }
    std::uint64_t bytesWritten() const { return written; }

private:
    // A file that ends in a hole gets its length.
    void settleLength();

    int fd = -1;
    std::uint64_t written = 0;
    bool writeFailed = false;
    bool endsInHole = false;  // the last bytes were skipped: the length is set at close
};

// A recovered symbolic link, made at `path` with `target` as its text and never
// followed: a regular file of that name is replaced; the times are set on the link
// itself. Returns 0, or the errno of the failure.
int createSymbolicLink(const std::filesystem::path& path, const std::string& target,
                       const std::optional<UtcTime>& accessed, const std::optional<UtcTime>& modified);

}  // namespace quillon
