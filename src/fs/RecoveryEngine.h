// The one interface every file-system engine implements: parsing a volume into its
// own records, and answering the questions that presentation, saving and search ask.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/IconProvider.h"
#include "base/ResultTree.h"
#include "fs/AdvancedInput.h"
#include "fs/RecordLinks.h"
#include "base/TimeConvert.h"
#include "volumes/FsKind.h"
#include "volumes/VolumeInfo.h"

namespace quillon {

class ByteSink;
class readWriteInterface;
class WorkerControl;
class WorkerHost;

enum class RecoveryMode { Standard = 1, Advanced = 2, Deep = 3 };

// What the list shows of an entry, before it is turned into text: the content size in
// bytes, the three times where the kind has them, and the kind's attribute letters.
struct EntryFacts {
    std::uint64_t size = 0;
    std::optional<Timestamp> created;
    std::optional<Timestamp> accessed;
    std::optional<Timestamp> modified;
    std::string attributes;
};

struct SaveResult {
    SaveResult() = default;
    SaveResult(bool written, std::uint64_t bytes, std::string problem = {})
        : written(written), bytes(bytes), problem(std::move(problem)) {}

    bool written = false;         // the target file was created and filled
    std::uint64_t bytes = 0;      // bytes of content written
    std::string problem;          // why nothing (or not all) was written, where it can be said
};

// Everything an engine needs from the screen that runs it.
struct EngineContext {
    readWriteInterface& reader;
    WorkerHost& host;
    WorkerControl& control;
    ResultTree* tree = nullptr;
    const IconProvider* icons = nullptr;
    VolumeInfo volume;
    std::u16string volumeItemText;
    // "Is Drive Formated..?": FAT chains are not trusted; clusters are taken in order.
    bool driveFormatted = false;
};

class RecoveryEngine {
public:
    explicit RecoveryEngine(EngineContext context) : context(std::move(context)) {}
    virtual ~RecoveryEngine() = default;
    RecoveryEngine(const RecoveryEngine&) = delete;
    RecoveryEngine& operator=(const RecoveryEngine&) = delete;

    // The kind the engine reads, for the texts that differ by kind.
    virtual FsKind kind() const = 0;

    // The kind's worker steps: decode the volume, link the records, insert the
    // volume item into the tree. False when the volume is not of the engine's kind
    // (the engine has told the user).
    virtual bool parse(RecoveryMode mode) = 0;
    // What the tree shows under the volume item once the parse is done, in order;
    // nullopt when the parse found no root to show (the volume item stays closed).
    virtual std::optional<std::vector<RecordRef>> topLevel() const = 0;
    // The status shown as a top-level entry is inserted; empty for none.
    virtual std::string fillStatus(RecordRef /*record*/) const { return {}; }
    // Whether the top-level folders are expanded as they are inserted (FAT family).
    virtual bool expandsTopFolders() const { return false; }
    // Run after the placeholders: recycle-bin items get their former names, on the
    // kinds that keep a recycle bin.
    void recycleBinPass();
    virtual bool keepsRecycleBin() const { return false; }
    virtual void renameRecord(RecordRef /*record*/, const std::u16string& /*name*/) {}

    virtual bool isValidRecord(RecordRef record) const = 0;
    virtual bool isFolder(RecordRef record) const = 0;
    virtual bool hasChildren(RecordRef record) const = 0;
    virtual std::vector<RecordRef> children(RecordRef record) const = 0;
    virtual bool isDeleted(RecordRef record) const = 0;
    virtual std::u16string name(RecordRef record) const = 0;
    // The size shown on the file-size line while saving.
    virtual std::uint64_t sizeForSaving(RecordRef record) const = 0;
    virtual EntryFacts facts(RecordRef record) = 0;

    // Creates (or replaces) `target`, writes the entry's content, sets its times and
    // closes it; the kinds differ in the steps below.
    virtual SaveResult saveOneFile(RecordRef record, const std::filesystem::path& target);
    // The entry's content into any sink; false when it cannot be read or the sink refuses.
    virtual bool writeContent(RecordRef record, ByteSink& sink) = 0;

    // Symbolic links (ext, HFS+) are entries of their own: listed with their target,
    // saved as links holding it, never followed.
    virtual bool isLink(RecordRef /*record*/) const { return false; }
    // The target as stored (UTF-8 by convention); nullopt when it cannot be read.
    virtual std::optional<std::string> linkTarget(RecordRef /*record*/) { return std::nullopt; }

    // Where kinds differ in the shared walks.
    // Whether saving and searching descend into this folder (NTFS skips ".").
    virtual bool entersFolder(RecordRef /*record*/) const { return true; }
    // The largest file the kind can hold; a larger size is refused when saving.
    virtual std::uint64_t largestFileBytes() const { return UINT64_MAX; }
    // Whether a file is written when saving (NTFS counts "$BadClus" but never writes it).
    virtual bool writesFile(RecordRef /*record*/) const { return true; }
    // Whether a child is drawn red when its folder is filled in the tree.
    virtual bool drawnDeleted(RecordRef child, RecordRef /*folder*/) const { return isDeleted(child); }

    // Advanced mode (NTFS and the FAT family): the search the advanced-input screen
    // runs for the structures a parse can start from (at most `limit` of each), and the
    // choice among them that parse(RecoveryMode::Advanced) then starts from.
    virtual bool hasAdvancedMode() const { return false; }
    virtual AdvancedOffer findStructures(std::int64_t /*limit*/) { return {}; }
    // What another engine's search found, for an engine that did not search itself
    // (the results screen's, after the advanced-input screen's search).
    virtual void adoptOffer(const AdvancedOffer& /*offer*/) {}
    void chooseAdvanced(const AdvancedChoice& choice) { advancedChoice = choice; }

    // The volume's top item, once parse has inserted it.
    TreeItem volumeItem = kNoItem;

protected:
    // Every offset the engine reads is volume-relative: the reader starts at the volume.
    void attachVolume();
    // The volume's size by its row's size text, no more than the disk holds.
    std::int64_t listedVolumeBytes() const { return std::min(listedBytes(context.volume), diskBytesFromVolume()); }
    // The most the volume can span, whatever its boot sector claims: its row (whose
    // size text drops a part megabyte) and the disk from the volume's start on.
    std::int64_t volumeBytesBound() const;
    std::int64_t diskBytesFromVolume() const;
    // The volume's top item with the folder icon, named as the screen chose.
    void insertVolumeItem(const std::u16string& text);
    void insertVolumeItem() { insertVolumeItem(context.volumeItemText); }
    // The Advanced parse may run again with another choice: the tree starts afresh.
    void restartTree();
    const IconProvider& icons() const;

    // The steps of saveOneFile where the kinds differ. Whether a file is made at all
    // (asked before it is created):
    virtual bool readyToSave(RecordRef /*record*/) { return true; }
    // Why its content cannot be had, said before anything is made; empty when it can.
    virtual std::string refusal(RecordRef /*record*/) { return {}; }
    // Its content: written (even in part), unreadable, or no file to keep (no times
    // are set then).
    enum class SavedContent { Written, Unreadable, NotSaved };
    virtual SavedContent saveContent(RecordRef record, ByteSink& sink);
    // The access and modification times it gets on the host; none leaves the host's.
    struct HostTimes {
        std::optional<UtcTime> accessed;
        std::optional<UtcTime> modified;
    };
    virtual HostTimes hostTimes(RecordRef /*record*/) const { return {}; }

    EngineContext context;
    AdvancedChoice advancedChoice;
};

}  // namespace quillon
