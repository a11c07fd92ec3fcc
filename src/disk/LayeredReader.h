// A reader whose image may be a layer over a parent image (a differencing VHD, a
// VMDK snapshot): the parent is found, checked and opened with it, and every sector
// the layer does not hold is read from there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disk/SectorMappedReader.h"

namespace quillon {

class LayeredReader : public SectorMappedReader {
public:
    // Layers stacked deeper than this are refused (a chain that loops is refused at once).
    static constexpr std::size_t kMaxParentDepth = 64;

    explicit LayeredReader(WorkerHost* host = nullptr);
    ~LayeredReader() override;

    const readWriteInterface* parentImage() const override { return parent.get(); }
    std::filesystem::path parentImagePath() const override { return parentPath; }

    // The parent, opened with this image; null for an image that is no layer.
    std::unique_ptr<readWriteInterface> parent;
    std::filesystem::path parentPath;

protected:
    // What a candidate file is to the layer looking for its parent.
    enum class Candidate { NotAnImage, AnotherImage, TheParent };

    struct ParentSearch {
        // Where the parent may be, in the order to try.
        std::vector<std::filesystem::path> candidates;
        // The parent's name as the layer records it, and the words for messages:
        // what points at it ("its locators point") and what identifies it ("identifier").
        std::string parentName;
        std::string pointer;
        std::string identity;
        std::function<Candidate(const std::filesystem::path&)> check;
        // The reader of the candidate the check accepted, not yet opened.
        std::function<std::unique_ptr<readWriteInterface>(const std::filesystem::path&)> make;
    };

    // Opens the first candidate the check accepts as the parent of `path`. False with
    // why in `problem` when there is none, the chain is too deep or loops; `problem`
    // is the parent's refusal when the parent itself cannot be opened (empty when it
    // told the host).
    bool openParent(const std::filesystem::path& path, const ParentSearch& search, std::string& problem);
    void closeParent();
    // The mapping of `run` sectors from `sector` on that this layer does not hold.
    SectorMapping mapFromParent(std::int64_t sector, std::int64_t run) const;

    // The canonical paths of the layers stacked above this one, the top first.
    std::vector<std::filesystem::path> children;

private:
    class ParentSectors;
    std::unique_ptr<ParentSectors> parentSectors;
};

}  // namespace quillon
