// What one wizard screen hands to the next.
#include "app/WizardState.h"

#include <array>

#include "base/ByteView.h"
#include "disk/FileReadSeekFixedVhd.h"
#include "disk/FileReadSeekVHD.h"
#include "disk/ImageFile.h"

namespace quillon {

readWriteInterface* WizardState::renewReader(WorkerHost* host) {
    if (!imageChosen || imageKind == kNoImage) return currentReader.get();
    currentReader.reset();
    ++readerSerial;
    if (imageKind == kFixedVhd)
        currentReader = std::make_unique<FileReadSeekFixedVhd>(host);
    else
        currentReader = std::make_unique<FileReadSeekVHD>(host);
    return currentReader.get();
}

std::optional<VhdFooter> readImageFooter(const std::filesystem::path& path, std::int32_t kind) {
    ImageFile file;
    if (!file.open(path)) return std::nullopt;
    const auto size = static_cast<std::int64_t>(VhdFooter::kSize);
    const std::int64_t at = kind == kFixedVhd ? file.size() - size : 0;
    std::array<std::uint8_t, VhdFooter::kSize> bytes{};
    if (at < 0 || file.readAt(at, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    return VhdFooter::parse(ByteView(bytes.data(), bytes.size()));
}

}  // namespace quillon
