// What one wizard screen hands to the next: the image, the one open reader, the scan
// settings, the chosen volume and the recovery settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "disk/VhdFooter.h"
#include "disk/readWriteInterface.h"
#include "fs/RecoveryEngine.h"
#include "volumes/VolumeInfo.h"

namespace quillon {

class WorkerHost;

// imageKind
constexpr std::int32_t kNoImage = 0;
constexpr std::int32_t kDynamicVhd = 1;
constexpr std::int32_t kFixedVhd = 2;

// scanMode
constexpr std::int32_t kStandardScan = 1;
constexpr std::int32_t kAdvanceScan = 2;

constexpr std::int32_t kDefaultMaxFileSystems = 3;

struct WizardState {
    // The one open reader; every screen and engine that reads the disk uses it.
    std::unique_ptr<readWriteInterface> currentReader;
    bool imageChosen = false;  // never cleared once an image was accepted
    std::int32_t imageKind = kNoImage;
    std::string imagePath;

    std::int32_t scanMode = kStandardScan;
    bool gptFormat = false;
    bool doNotSkipVolumeSize = false;
    std::int64_t customStartSector = 0;
    std::int64_t customEndSector = 0;

    std::optional<VolumeInfo> selectedVolume;
    RecoveryMode recoveryMode = RecoveryMode::Standard;
    std::int32_t maxFileSystems = kDefaultMaxFileSystems;
    bool driveFormatted = false;

    // The virtual disk's size in sectors as the reader's open found it; 0 without a reader.
    std::int64_t diskSectorCount() const { return currentReader ? currentReader->diskSectorCount : 0; }

    // For a chosen image: destroys the current reader and puts a fresh, unopened one of
    // the image's kind in its place, telling `host` its refusals. Without a chosen
    // image the current reader (possibly none) stays. Returns the current reader.
    readWriteInterface* renewReader(WorkerHost* host);
    void destroyReader() { currentReader.reset(); }

    // Counts the readers renewReader made: a screen that remembers the number of its
    // reader knows whether the current one is still its own.
    std::uint64_t readerSerial = 0;
};

// The footer that describes an image of `kind`: the copy at offset 0 of a dynamic
// image, the last 512 bytes of a fixed one. Empty when the file cannot be read.
std::optional<VhdFooter> readImageFooter(const std::filesystem::path& path, std::int32_t kind);

}  // namespace quillon
