// What one wizard screen hands to the next: the image, the one open reader, the scan
// settings, the chosen volume and the recovery settings.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "disk/readWriteInterface.h"
#include "fs/RecoveryEngine.h"
#include "volumes/VolumeInfo.h"

namespace quillon {

class WorkerHost;

// imageKind
constexpr std::int32_t kNoImage = 0;
constexpr std::int32_t kDynamicVhd = 1;
constexpr std::int32_t kFixedVhd = 2;
// Any format but VHD that the core reads (VDI, VMDK, raw, ...).
constexpr std::int32_t kOtherImage = 3;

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

    // A chosen image or an open reader to read the disk from.
    bool hasImage() const { return imageChosen || currentReader != nullptr; }
    // For a chosen image: destroys the current reader and opens the image afresh with
    // the reader its content calls for, telling `host` why when it cannot. Without a
    // chosen image the current reader (possibly none) stays. Returns the current
    // reader, open, or null.
    readWriteInterface* reopenImage(WorkerHost& host);
    void destroyReader() { currentReader.reset(); }

    // Counts the readers reopenImage made: a screen that remembers the number of its
    // reader knows whether the current one is still its own.
    std::uint64_t readerSerial = 0;
};

}  // namespace quillon
