// Chooses the reader of an image file from its content and opens it: a footer copy
// at offset 0 is a dynamic or differencing VHD, a footer in the last 512 bytes a
// fixed VHD, anything else a flat raw disk.
#include "disk/openImage.h"

#include <array>
#include <system_error>

#include "app/WorkerHost.h"
#include "disk/ByteView.h"
#include "disk/FileReadSeekFixedVhd.h"
#include "disk/FileReadSeekRaw.h"
#include "disk/FileReadSeekVHD.h"
#include "disk/ImageFile.h"

namespace quillon {

namespace {

struct ImageSample {
    ByteView head;
    ByteView tail;
};

struct ImageFormat {
    bool (*probe)(const ImageSample&);
    std::unique_ptr<readWriteInterface> (*make)(WorkerHost*);
};

bool looksLikeDynamicVhd(const ImageSample& sample) { return sample.head.matches(0, kVhdFooterCookie); }
bool looksLikeFixedVhd(const ImageSample& sample) { return sample.tail.matches(0, kVhdFooterCookie); }
bool anything(const ImageSample&) { return true; }

std::unique_ptr<readWriteInterface> makeDynamicVhd(WorkerHost* host) {
    auto reader = std::make_unique<FileReadSeekVHD>(host);
    reader->checkExtension = false;  // the content decided
    return reader;
}
std::unique_ptr<readWriteInterface> makeFixedVhd(WorkerHost* host) { return std::make_unique<FileReadSeekFixedVhd>(host); }
std::unique_ptr<readWriteInterface> makeRaw(WorkerHost* host) { return std::make_unique<FileReadSeekRaw>(host); }

// In order: the first probe that accepts the sample picks the reader.
constexpr std::array kFormats{
    ImageFormat{looksLikeDynamicVhd, makeDynamicVhd},
    ImageFormat{looksLikeFixedVhd, makeFixedVhd},
    ImageFormat{anything, makeRaw},
};

}  // namespace

std::unique_ptr<readWriteInterface> openImage(const std::filesystem::path& path, WorkerHost& host) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
        host.message(path.string() + " is a folder, not an image file.");
        return nullptr;
    }
    ImageFile file;
    if (!file.open(path)) {
        host.message("Cannot open " + path.string() + ": " + file.lastError() + ".");
        return nullptr;
    }
    if (file.size() < kSectorSize) {
        host.message(path.string() + " is too small to hold a disk image (" + std::to_string(file.size()) + " bytes).");
        return nullptr;
    }
    std::array<std::uint8_t, kSectorSize> head{};
    std::array<std::uint8_t, kSectorSize> tail{};
    const bool sampled = file.readAt(0, head.data(), head.size()) == head.size() &&
                         file.readAt(file.size() - kSectorSize, tail.data(), tail.size()) == tail.size();
    if (!sampled) {
        host.message("Cannot read " + path.string() + ".");
        return nullptr;
    }
    file.close();

    const ImageSample sample{ByteView(head.data(), head.size()), ByteView(tail.data(), tail.size())};
    for (const ImageFormat& format : kFormats) {
        if (!format.probe(sample)) continue;
        auto reader = format.make(&host);
        if (!reader->open(path)) return nullptr;
        return reader;
    }
    return nullptr;
}

}  // namespace quillon
