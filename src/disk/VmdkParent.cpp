// Finding the image a VMDK snapshot was made from: the descriptor's
// parentFileNameHint names it, as a path written on the machine that made it.
#include "disk/VmdkParent.h"

#include <array>

#include "disk/FileReadSeekVmdk.h"
#include "disk/ImageFile.h"
#include "disk/ParentPaths.h"
#include "disk/VmdkSparseExtent.h"

namespace quillon {

std::vector<std::filesystem::path> vmdkParentCandidates(const std::filesystem::path& child,
                                                        const VmdkDescriptor& descriptor) {
    // Snapshots made on Windows separate with "\".
    const std::filesystem::path hint = foreignPath(descriptor.parentFileNameHint);
    if (hint.empty()) return {};
    ParentPlaces places(child.parent_path());
    if (hint.is_relative()) places.addRelative(hint);
    else places.addAbsolute(hint);
    places.addName(hint);
    return places.inOrder();
}

std::optional<VmdkDescriptor> vmdkDescriptorOf(const std::filesystem::path& path) {
    ImageFile file;
    if (!file.open(path)) return std::nullopt;
    std::array<std::uint8_t, kSectorSize> head{};
    const ByteView sample(head.data(), file.readAt(0, head.data(), head.size()));
    std::string text;
    std::string problem;
    if (looksLikeSparseVmdk(sample)) {
        const auto sparse = VmdkSparseExtent::load(file, problem);
        if (!sparse) return std::nullopt;
        text = sparse->embeddedDescriptor();
    } else if (looksLikeVmdkDescriptor(sample) && file.size() <= FileReadSeekVmdk::kMaxDescriptorFile) {
        text.resize(static_cast<std::size_t>(file.size()));
        text.resize(file.readAt(0, text.data(), text.size()));
    } else {
        return std::nullopt;
    }
    return VmdkDescriptor::parse(text, problem);
}

}  // namespace quillon
