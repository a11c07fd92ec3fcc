// What each fuzz target does with one input: everything a person can make Quillon do
// with a damaged image, without touching a file.
#include "fuzz/FuzzTargets.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/WorkerControl.h"
#include "base/WorkerHost.h"
#include "controls/CheckTree.h"
#include "disk/ImageFile.h"
#include "disk/openImage.h"
#include "fs/ByteSink.h"
#include "raw/SignatureCatalogue.h"
#include "raw/myJpg.h"
#include "results/Presentation.h"
#include "results/ResultsView.h"
#include "results/SaveDriver.h"
#include "results/SearchDriver.h"
#include "results/VolumeWorkspace.h"
#include "volumes/Partition.h"

namespace quillon::fuzz {

namespace {

// Says yes to every question, so that every path a person could take is taken.
class QuietHost : public WorkerHost {
public:
    bool question(const std::string&) override { return true; }
};

// A disk (or a volume from sector 0) held by the caller.
class InputReader : public readWriteInterface {
public:
    explicit InputReader(Input bytes) : bytes(bytes) {
        diskSectorCount = static_cast<std::int64_t>((bytes.size() + kSectorSize - 1) / kSectorSize);
        fileLength = static_cast<std::int64_t>(bytes.size());
    }
    bool open(const std::filesystem::path&) override { return true; }
    std::string formatName() const override { return "fuzz input"; }
    bool seek(std::int64_t offset, std::int32_t origin) override {
        if (origin != 0 || __builtin_add_overflow(volumeBase, offset, &position) || position < 0) {
            position = -1;
            return false;
        }
        return true;
    }
    bool read(void* buffer, std::uint32_t length) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::memset(out, 0, length);
        const auto size = static_cast<std::int64_t>(bytes.size());
        std::int64_t got = 0;
        if (position >= 0 && position < size) {
            got = std::min<std::int64_t>(size - position, length);
            std::memcpy(out, bytes.data() + position, static_cast<std::size_t>(got));
        }
        if (position >= 0) position += length;
        return got == length;
    }

private:
    Input bytes;
    std::int64_t position = 0;
};

// Counts what it is given and keeps nothing. The files of one input share a budget
// of a few times the input's size: past it every write is refused, so the time goes
// to the structures rather than to copying zeros, and a writer that ignores a
// refusal shows as a hang.
class DiscardSink : public ByteSink {
public:
    explicit DiscardSink(std::uint64_t& budget) : budget(budget) {}
    bool write(const void*, std::size_t size) override { return take(size); }
    bool writeZeros(std::uint64_t count) override { return take(count); }

private:
    bool take(std::uint64_t count) {
        if (count > budget) return false;
        budget -= count;
        return true;
    }
    std::uint64_t& budget;
};

std::uint64_t writeBudget(Input bytes) { return 4 * bytes.size() + (1 << 20); }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "quillon fuzz: %s\n", what);
    std::abort();
}

std::string sizeText(Input bytes) {
    return std::to_string((bytes.size() + (1 << 20) - 1) >> 20) + "   MB";
}

// Every entry below the top level, as listing, saving and search reach them. A folder
// met again below itself is a fault of the engine's linking; a folder met again
// elsewhere is walked once.
void walkEntries(RecoveryEngine& engine, const std::vector<RecordRef>& top, std::uint64_t budget) {
    struct Step {
        RecordRef record;
        bool leaving;
    };
    std::vector<Step> pending;
    for (auto it = top.rbegin(); it != top.rend(); ++it) pending.push_back({*it, false});
    std::set<RecordRef> open;
    std::set<RecordRef> walked;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.leaving) {
            open.erase(step.record);
            continue;
        }
        const RecordRef record = step.record;
        if (!engine.isValidRecord(record)) continue;
        rowTexts(engine.facts(record));
        engine.name(record);
        engine.isDeleted(record);
        if (!engine.isFolder(record)) {
            engine.sizeForSaving(record);
            if (engine.writesFile(record)) {
                DiscardSink sink(budget);
                engine.writeContent(record, sink);
            }
            continue;
        }
        if (open.count(record)) fail("a folder is linked below itself");
        if (!walked.insert(record).second || !engine.entersFolder(record)) continue;
        open.insert(record);
        pending.push_back({record, true});
        const std::vector<RecordRef> children = engine.children(record);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            engine.drawnDeleted(*it, record);
            pending.push_back({*it, false});
        }
    }
}

// What a person does with a parsed volume: opens the top folders, lists and saves
// every file, counts and searches.
void useParsedVolume(VolumeWorkspace& workspace, WorkerHost& host, Input bytes) {
    RecoveryEngine& engine = *workspace.engine;
    ResultsView view(workspace.tree, engine, workspace.iconSet());
    for (TreeItem item = workspace.tree.firstChild(workspace.volumeItem()); item != kNoItem;
         item = workspace.tree.nextSibling(item))
        view.labelClicked(item);
    const std::vector<RecordRef> top = workspace.topLevel();
    walkEntries(engine, top, writeBudget(bytes));
    SaveDriver saver(engine, workspace.control, host);
    for (const RecordRef record : top)
        if (engine.isFolder(record)) saver.countFiles(record);
    SearchDriver(engine, workspace.control, host).run(workspace.tree, u"e|\\.t", [](const SearchHit&) {});
}

void parseVolume(Input bytes, const char* fileSystem, RecoveryMode mode) {
    InputReader reader(bytes);
    QuietHost host;
    VolumeWorkspace workspace;
    if (!workspace.prepare(reader, host, VolumeInfo{fileSystem, "0", sizeText(bytes), 0}, u"Volume 0")) return;
    if (workspace.parse(host, mode)) useParsedVolume(workspace, host, bytes);
}

void parseInEveryMode(Input bytes, const char* fileSystem, bool hasDeepMode) {
    parseVolume(bytes, fileSystem, RecoveryMode::Standard);
    if (hasDeepMode) parseVolume(bytes, fileSystem, RecoveryMode::Deep);
}

void advanced(Input bytes, const char* fileSystem) {
    InputReader reader(bytes);
    QuietHost host;
    VolumeWorkspace workspace;
    if (!workspace.prepare(reader, host, VolumeInfo{fileSystem, "0", sizeText(bytes), 0}, u"Volume 0")) return;
    RecoveryEngine& engine = *workspace.engine;
    const AdvancedOffer offer = engine.findStructures(0);
    if (offer.entryPositions.empty() || offer.sectorsPerCluster.empty()) return;
    // The screen's lists open with their first items chosen; the last ones are tried too.
    for (const bool first : {true, false}) {
        AdvancedChoice choice;
        choice.entry = first ? 0 : static_cast<std::int64_t>(offer.entryPositions.size()) - 1;
        choice.sectorsPerCluster = first ? offer.sectorsPerCluster.front() : offer.sectorsPerCluster.back();
        if (!offer.heapPositions.empty()) choice.heap = first ? 0 : static_cast<std::int64_t>(offer.heapPositions.size()) - 1;
        engine.chooseAdvanced(choice);
        workspace.tree.deleteAllItems();
        if (workspace.parse(host, RecoveryMode::Advanced)) useParsedVolume(workspace, host, bytes);
    }
}

// The files of an image input: the image (named by a mark line at the very start, or
// "image"), then each further file after a mark line that names it.
struct InputFile {
    std::string name;
    Input bytes;
};

std::vector<InputFile> filesOf(Input bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::string_view firstMark = kFileMark.substr(1);
    std::vector<InputFile> files;
    std::size_t mark = 0;
    if (!text.starts_with(firstMark)) {
        mark = text.find(kFileMark);
        files.push_back({"image", bytes.first(std::min(mark, bytes.size()))});
        if (mark != std::string_view::npos) ++mark;
    }
    while (mark != std::string_view::npos) {
        const std::size_t nameStart = mark + firstMark.size();
        const std::size_t lineEnd = text.find('\n', nameStart);
        if (lineEnd == std::string_view::npos) break;
        mark = text.find(kFileMark, lineEnd);
        const std::size_t end = std::min(mark, text.size());
        files.push_back({std::string(text.substr(nameStart, lineEnd - nameStart)), bytes.subspan(lineEnd + 1, end - lineEnd - 1)});
        if (mark != std::string_view::npos) ++mark;
    }
    if (files.empty()) files.push_back({"image", bytes});
    return files;
}

// What every screen does with an image: opens it, then reads its first sectors and a
// few spread over the whole disk, each a few sectors long.
void readImage(const std::filesystem::path& path) {
    QuietHost host;
    const auto reader = openImage(path, host);
    if (!reader) return;
    reader->formatName();
    std::array<std::uint8_t, 8 * kSectorSize> buffer{};
    constexpr std::int64_t kSpread = 64;
    const std::int64_t sectors = std::max<std::int64_t>(reader->diskSectorCount, 0);
    for (std::int64_t i = 0; i < kSpread + 8; ++i) {
        const std::int64_t sector = i < 8 ? i * 8 : (i - 8) * (sectors / kSpread) + (i % 3);
        reader->unstoredSectorsAt(sector);
        reader->seek(sector * kSectorSize, 0);
        reader->read(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    }
}

// The catalogue beside the command line the build made; read once.
const CarveSettings& defaultCatalogue() {
    static const CarveSettings settings = [] {
        CarveSettings loaded;
        std::ifstream file(QUILLON_DEFAULT_CATALOGUE, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        for (const CatalogueRecord& record : decodeCatalogue(ByteView(bytes.data(), bytes.size()), CatalogueKind::Default, nullptr))
            addToSettings(record, loaded);
        if (loaded.entries.empty()) fail("the default catalogue " QUILLON_DEFAULT_CATALOGUE " cannot be read");
        return loaded;
    }();
    return settings;
}

void carveWith(const CarveSettings& settings, Input volume) {
    InputReader reader(volume);
    QuietHost host;
    WorkerControl control;
    CheckTree tree;
    tree.initialise();
    IconProvider icons;
    myJpg engine(reader, host, control);
    engine.keys = settings.keys;
    engine.entries = settings.entries;
    engine.volumeSize = static_cast<std::int64_t>(volume.size());
    engine.tree = &tree;
    engine.icons = &icons;
    engine.carve({});
}

// A few kilobytes in which the default catalogue's signatures start and end, for the
// catalogue target to carve with whatever it reads.
const std::vector<std::uint8_t>& carvingSample() {
    static const std::vector<std::uint8_t> sample = [] {
        std::vector<std::uint8_t> bytes(16 * 512, 0);
        const std::vector<std::vector<std::uint8_t>> starts = {
            {0xFF, 0xD8, 0xFF, 0xE0}, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {'%', 'P', 'D', 'F', '-'},
            {'P', 'K', 3, 4},         {'B', 'M', 0x00, 0x04, 0, 0, 0, 0, 0, 0},        {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'W', 'A'}};
        for (std::size_t i = 0; i < starts.size(); ++i) {
            std::copy(starts[i].begin(), starts[i].end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * 1024));
            bytes[i * 1024 + 700] = 0xFF;
            bytes[i * 1024 + 701] = 0xD9;
        }
        return bytes;
    }();
    return sample;
}

}  // namespace

void image(Input bytes) {
    const std::filesystem::path folder = "/quillon-fuzz";
    const std::vector<InputFile> files = filesOf(bytes);
    MemoryFiles memory;
    for (const InputFile& file : files) memory.add(folder / file.name, file.bytes);
    const MemoryFiles::Use use(memory);
    readImage(folder / files.front().name);
}

// libewf opens an E01 image's segments itself, by name: they are written into a
// folder in memory (/dev/shm) for it, and removed after.
void e01(Input bytes) {
    static const std::filesystem::path folder = [] {
        std::error_code error;
        const std::filesystem::path shm = "/dev/shm";
        const auto base = std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
        return base / ("quillon-fuzz-" + std::to_string(::getpid()));
    }();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::vector<std::filesystem::path> written;
    for (const InputFile& file : filesOf(bytes)) {
        // A host name ends at its first NUL.
        const std::filesystem::path name = std::filesystem::path(file.name.substr(0, file.name.find('\0'))).filename();
        if (name.empty() || name == "." || name == "..") continue;
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        written.push_back(folder / name);
    }
    if (!written.empty()) readImage(written.front());
    for (const auto& path : written) std::filesystem::remove(path, error);
}

void volumes(Input bytes) {
    QuietHost host;
    for (const int way : {0, 1, 2, 3}) {
        InputReader reader(bytes);
        Partition partition(reader, host);
        std::vector<VolumeInfo> rows;
        partition.gptFormat = way == 1;
        partition.mbrFormat = way == 2;
        if (way == 3)
            partition.deepScan(rows);
        else
            partition.standardScan(rows);
        partition.beyondDiskText();
    }
}

void ntfs(Input bytes) { parseInEveryMode(bytes, "NTFS", true); }
void fat12(Input bytes) { parseInEveryMode(bytes, "FAT12", false); }
void fat16(Input bytes) { parseInEveryMode(bytes, "FAT16", false); }
void fat32(Input bytes) { parseInEveryMode(bytes, "FAT32", false); }
void exfat(Input bytes) { parseInEveryMode(bytes, "exFAT", false); }
void ext(Input bytes) { parseInEveryMode(bytes, "extX", false); }
void hfsplus(Input bytes) { parseInEveryMode(bytes, "HFS+", true); }
void advancedNtfs(Input bytes) { advanced(bytes, "NTFS"); }
void advancedFat12(Input bytes) { advanced(bytes, "FAT12"); }
void advancedFat16(Input bytes) { advanced(bytes, "FAT16"); }
void advancedFat32(Input bytes) { advanced(bytes, "FAT32"); }
void advancedExfat(Input bytes) { advanced(bytes, "exFAT"); }

void carve(Input bytes) { carveWith(defaultCatalogue(), bytes); }

void catalogue(Input bytes) {
    CarveSettings settings;
    for (const CatalogueRecord& record : decodeCatalogue(ByteView(bytes.data(), bytes.size()), CatalogueKind::User, nullptr))
        addToSettings(record, settings);
    if (!settings.entries.empty()) carveWith(settings, carvingSample());
}

std::span<const Target> targets() {
    static constexpr std::array kTargets{
        // Image containers, each with seeds of its own format; the probes choose the reader.
        Target{"vhd", image},
        Target{"vdi", image},
        Target{"vmdk", image},
        Target{"vhdx", image},
        Target{"qcow2", image},
        Target{"split", image},
        Target{"e01", e01},
        Target{"volumes", volumes},
        Target{"ntfs", ntfs},
        Target{"fat12", fat12},
        Target{"fat16", fat16},
        Target{"fat32", fat32},
        Target{"exfat", exfat},
        Target{"ext", ext},
        Target{"hfsplus", hfsplus},
        Target{"advanced-ntfs", advancedNtfs},
        Target{"advanced-fat12", advancedFat12},
        Target{"advanced-fat16", advancedFat16},
        Target{"advanced-fat32", advancedFat32},
        Target{"advanced-exfat", advancedExfat},
        Target{"carve", carve},
        Target{"catalogue", catalogue},
    };
    return kTargets;
}

}  // namespace quillon::fuzz
