// Chooses the reader of an image file from its content and opens it: a footer copy
// at offset 0 is a dynamic or differencing VHD, the VDI signature a VDI, "KDMV" a
// sparse VMDK, descriptor text a VMDK made of extent files, "vhdxfile" a VHDX, the
// QCOW magic a QCOW2 image, the EVF signature an E01 segment, a footer in the last
// 512 bytes a fixed VHD; anything else is a flat raw disk, split into numbered
// pieces when it is the first of them.
#include "disk/openImage.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "base/WorkerHost.h"
#include "base/ByteView.h"
#include "disk/FileReadSeekEwf.h"
#include "disk/FileReadSeekFixedVhd.h"
#include "disk/FileReadSeekQcow2.h"
#include "disk/FileReadSeekRaw.h"
#include "disk/FileReadSeekSplitRaw.h"
#include "disk/FileReadSeekVHD.h"
#include "disk/FileReadSeekVdi.h"
#include "disk/FileReadSeekVhdx.h"
#include "disk/FileReadSeekVmdk.h"
#include "disk/ImageFile.h"
#include "disk/VdiHeader.h"
#include "disk/VmdkDescriptor.h"
#include "disk/VmdkSparseHeader.h"

namespace quillon {

namespace {

struct ImageSample {
    ByteView head;
    ByteView tail;
    const std::filesystem::path& path;
};

struct ImageFormat {
    bool (*probe)(const ImageSample&);
    std::unique_ptr<readWriteInterface> (*make)(WorkerHost*);
};

bool looksLikeDynamicVhd(const ImageSample& sample) { return sample.head.matches(0, kVhdFooterCookie); }
bool looksLikeVdiImage(const ImageSample& sample) { return looksLikeVdi(sample.head); }
bool looksLikeVmdk(const ImageSample& sample) {
    return looksLikeSparseVmdk(sample.head) || looksLikeVmdkDescriptor(sample.head);
}
bool looksLikeVhdxImage(const ImageSample& sample) { return looksLikeVhdx(sample.head); }
bool looksLikeQcow2Image(const ImageSample& sample) { return looksLikeQcow2(sample.head); }
bool looksLikeEwfImage(const ImageSample& sample) { return looksLikeEwf(sample.head); }
bool looksLikeFixedVhd(const ImageSample& sample) { return sample.tail.matches(0, kVhdFooterCookie); }
bool isFirstSplitPiece(const ImageSample& sample) { return findSplitPieces(sample.path).has_value(); }
bool anything(const ImageSample&) { return true; }

std::unique_ptr<readWriteInterface> makeDynamicVhd(WorkerHost* host) {
    auto reader = std::make_unique<FileReadSeekVHD>(host);
    reader->checkExtension = false;  // the content decided
    return reader;
}

template <class Reader>
std::unique_ptr<readWriteInterface> make(WorkerHost* host) {
    return std::make_unique<Reader>(host);
}

// In order: the first probe that accepts the sample picks the reader.
constexpr std::array kFormats{
    ImageFormat{looksLikeDynamicVhd, makeDynamicVhd},
    ImageFormat{looksLikeVdiImage, make<FileReadSeekVdi>},
    ImageFormat{looksLikeVmdk, make<FileReadSeekVmdk>},
    ImageFormat{looksLikeVhdxImage, make<FileReadSeekVhdx>},
    ImageFormat{looksLikeQcow2Image, make<FileReadSeekQcow2>},
    ImageFormat{looksLikeEwfImage, make<FileReadSeekEwf>},
    ImageFormat{looksLikeFixedVhd, make<FileReadSeekFixedVhd>},
    ImageFormat{isFirstSplitPiece, make<FileReadSeekSplitRaw>},
    ImageFormat{anything, make<FileReadSeekRaw>},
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
    // A descriptor may be shorter than a sector; nothing else may.
    std::array<std::uint8_t, kSectorSize> head{};
    std::array<std::uint8_t, kSectorSize> tail{};
    const std::int64_t size = file.size();
    const auto headLength = static_cast<std::size_t>(std::min<std::int64_t>(size, kSectorSize));
    const bool whole = size >= kSectorSize;
    const bool sampled = file.readAt(0, head.data(), headLength) == headLength &&
                         (!whole || file.readAt(size - kSectorSize, tail.data(), tail.size()) == tail.size());
    if (!sampled) {
        host.message("Cannot read " + path.string() + ".");
        return nullptr;
    }
    file.close();
    if (!whole && !looksLikeVmdkDescriptor(ByteView(head.data(), headLength))) {
        host.message(path.string() + " is too small to hold a disk image (" + std::to_string(size) + " bytes).");
        return nullptr;
    }

    const ImageSample sample{ByteView(head.data(), headLength), ByteView(tail.data(), whole ? tail.size() : 0), path};
    for (const ImageFormat& format : kFormats) {
        if (!format.probe(sample)) continue;
        auto reader = format.make(&host);
        if (reader->open(path)) return reader;
        // Readers that refuse without a word leave the reason here.
        if (!reader->refusal.empty()) host.message(reader->refusal);
        return nullptr;
    }
    return nullptr;
}

}  // namespace quillon
