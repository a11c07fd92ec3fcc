// An engine over records made up in the test: folders, files with content, deleted
// ones. It lets the shared drivers be tested without any disk.
#pragma once

#include <string>
#include <vector>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "disk/FileReadSeekRaw.h"
#include "fs/OutputFile.h"
#include "fs/RecoveryEngine.h"

namespace quillon::test {

// One made-up entry; `children` holds indexes into FakeEngine::records, and every record starts
// with the same fixed modification time.
struct FakeRecord {
    std::u16string name;
    bool folder = false;
    bool deleted = false;
    std::string content;
    std::vector<RecordRef> children;
    std::uint64_t modifiedSeconds = 1700000000;
};

class FakeEngine : public RecoveryEngine {
public:
    // Record 0 is always the root folder, so the RecordRef returned by add is simply the record's
    // index in `records`.
    FakeEngine(readWriteInterface& reader, WorkerHost& host, WorkerControl& control, ResultTree* tree)
        : RecoveryEngine(makeContext(reader, host, control, tree)) {
        FakeRecord root;
        root.name = u"ROOT";
        root.folder = true;
        records.push_back(root);
    }

    // Adds a record under `parent` (0 is the root) and returns it.
    RecordRef add(RecordRef parent, std::u16string name, bool folder, std::string content = "", bool deleted = false) {
        // `parent` is used as an index without a check, so it must be 0 or a ref returned by an
        // earlier add.
        FakeRecord record;
        record.name = std::move(name);
        record.folder = folder;
        record.deleted = deleted;
        record.content = std::move(content);
        records.push_back(std::move(record));
        const auto added = static_cast<RecordRef>(records.size() - 1);
        records[static_cast<std::size_t>(parent)].children.push_back(added);
        return added;
    }

    FsKind kind() const override { return FsKind::Unknown; }
    // Inserts the volume item, as an engine's parse does.
    bool parse(RecoveryMode) override {
        // Reads no disk: it only inserts the volume item with the context's text and always
        // succeeds.
        volumeItem = context.tree->insertItem(context.volumeItemText, 3, 3, kNoItem);
        return true;
    }
    std::optional<std::vector<RecordRef>> topLevel() const override { return records[0].children; }

    // Ref 0, the root, counts as invalid here, so isFolder, name and the like report nothing for
    // it.
    bool isValidRecord(RecordRef record) const override {
        return record > 0 && record < static_cast<RecordRef>(records.size());
    }
    bool isFolder(RecordRef record) const override { return isValidRecord(record) && at(record).folder; }
    bool hasChildren(RecordRef record) const override { return isValidRecord(record) && !at(record).children.empty(); }
    std::vector<RecordRef> children(RecordRef record) const override {
        // Unlike the other queries this accepts 0, which is how the root's children stay
        // reachable; out-of-range refs give an empty list.
        return record >= 0 && record < static_cast<RecordRef>(records.size()) ? at(record).children
                                                                             : std::vector<RecordRef>{};
    }
    bool isDeleted(RecordRef record) const override { return isValidRecord(record) && at(record).deleted; }
    std::u16string name(RecordRef record) const override { return isValidRecord(record) ? at(record).name : u""; }
    // This and the lookups below go through `at` without a range check, so they require a ref
    // inside `records`.
    std::uint64_t sizeForSaving(RecordRef record) const override { return at(record).content.size(); }
    EntryFacts facts(RecordRef record) override {
        EntryFacts facts;
        facts.size = at(record).content.size();
        facts.modified = Timestamp{fromUnixSeconds(static_cast<std::int64_t>(at(record).modifiedSeconds))};
        // Deleted records get the "-A" attributes, live ones none.
        facts.attributes = at(record).deleted ? "-A" : "";
        return facts;
    }
    SaveResult saveOneFile(RecordRef record, const std::filesystem::path& target) override {
        // The target is recorded before the file is created, so a failed create still shows in
        // `saved` while the call returns an empty result.
        saved.push_back(target);
        OutputFile out;
        if (!out.create(target)) return {};
        out.write(at(record).content.data(), at(record).content.size());
        out.setTimes(std::nullopt, fromUnixSeconds(static_cast<std::int64_t>(at(record).modifiedSeconds)));
        return {true, at(record).content.size()};
    }
    bool writeContent(RecordRef record, ByteSink& sink) override {
        return sink.write(at(record).content.data(), at(record).content.size());
    }
    // A folder named "." is not entered and a file named "$BadClus" is not written, letting tests
    // see that the drivers honour both answers.
    bool entersFolder(RecordRef record) const override { return name(record) != u"."; }
    bool writesFile(RecordRef record) const override { return name(record) != u"$BadClus"; }

    static EngineContext makeContext(readWriteInterface& reader, WorkerHost& host, WorkerControl& control,
                                     ResultTree* tree) {
        // The volume text is "Volume 0 (FAKE)" and the tree, reader, host and control are the ones
        // given to the constructor.
        return EngineContext{reader, host, control, tree, nullptr, VolumeInfo{"FAKE", "0", "1", 0}, u"Volume 0 (FAKE)"};
    }

    // Every path handed to saveOneFile, in call order.
    std::vector<std::filesystem::path> saved;
    std::vector<FakeRecord> records;

private:
    const FakeRecord& at(RecordRef record) const { return records[static_cast<std::size_t>(record)]; }
};

}  // namespace quillon::test
