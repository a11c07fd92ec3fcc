// Reader of QCOW2 images. A virtual cluster is found through the L1 table (loaded
// once) and an L2 table (cached); its entry says where the cluster is stored, that
// it reads as zeros, that it is compressed, or that the image does not hold it (the
// backing file's then, or zeros). Extended entries split a cluster into 32
// subclusters with two bits each. Internal snapshots are not looked at: the active
// layer is what the virtual machine saw last.
#include "disk/FileReadSeekQcow2.h"

#include <algorithm>
#include <cstring>

#include "disk/FileReadSeekRaw.h"
#include "disk/Inflater.h"
#include "disk/ParentPaths.h"
#include "disk/ZstdDecoder.h"

namespace quillon {

namespace {

// Clears the flag bits at 62 and 63 and bit 0, leaving the file offset of an L2 table (in L1
// entries) or of a stored cluster (in standard L2 entries); offsets are therefore multiples of
// 512.
constexpr std::uint64_t kOffsetMask = 0x00FFFFFFFFFFFE00;  // bits 9 to 55
// A compressed entry packs its offset and its length differently from a stored one;
// CompressedClusters::decode splits those bits.
constexpr std::uint64_t kCompressed = std::uint64_t{1} << 62;
// Only honoured when header.version is 3 or more (see mapStandard); in version 2 this bit is not
// read.
constexpr std::uint64_t kAllZeros = 1;  // version 3 standard entries
// Divided by the cluster size to give the number of L2 tables cached: 64 KiB clusters give 64
// tables, and 2 MiB clusters would give 2, the floor open keeps.
constexpr std::size_t kTableCacheBytes = 4 << 20;
// With extended entries the second word holds two 32-bit halves: the low half marks stored
// subclusters and the high half marks zero ones.
constexpr std::uint64_t kSubclusters = 32;

// Used for both the L1 table and each L2 table; trailing bytes short of a whole 8-byte word are
// dropped.
std::vector<std::uint64_t> be64Entries(const std::vector<std::uint8_t>& bytes) {
    const ByteView view(bytes.data(), bytes.size());
    std::vector<std::uint64_t> entries(bytes.size() / 8);
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = view.be64(i * 8);
    return entries;
}

}  // namespace

// Compressed clusters, addressed by virtual byte offset: each is looked up again and
// decompressed whole.
class FileReadSeekQcow2::CompressedClusters : public WholeUnitSource {
public:
    // Units are cluster-sized, so a virtual byte offset maps to unit = virtual cluster number. The
    // reader owns this object through `compressed`, so the reader reference outlives it.
    CompressedClusters(const FileReadSeekQcow2& reader, std::unique_ptr<Decompressor> decompressor)
        : WholeUnitSource(reader.clusterSize), reader(reader), decompressor(std::move(decompressor)) {}

private:
    // The entry gives the byte offset of the data and how many 512-byte sectors it
    // takes beyond the one holding that offset; the bits split where the cluster size
    // says. A cluster must decompress to exactly its size; otherwise it reads as zeros.
    bool decode(std::int64_t unit, std::uint8_t* out) const override {
        // The position given to SectorMapping::allocated for compressed runs is a virtual byte
        // offset, so the unit is the virtual cluster index.
        const auto cluster = static_cast<std::uint64_t>(unit);
        const std::size_t length = reader.clusterSize;
        // A missing or unreadable table yields word 0, which lacks kCompressed, so the cluster is
        // zero-filled and reported as failed.
        const L2Table* table = reader.tableFor(cluster);
        const std::uint64_t word =
            table && !table->empty() ? (*table)[cluster % reader.l2Entries * reader.entryWords] : 0;
        bool ok = false;
        if (word & kCompressed) {
            // For clusterBits 16 this gives 62 - 8 = 54 offset bits, and bits 54 to 61 hold the
            // sector count.
            const unsigned offsetBits = 62 - (reader.header.clusterBits - 8);
            const std::uint64_t offset = word & ((std::uint64_t{1} << offsetBits) - 1);
            const std::uint64_t sectors = (word >> offsetBits) & ((std::uint64_t{1} << (reader.header.clusterBits - 8)) - 1);
            // Bytes from the offset to the end of the last sector named. Offset 1000 and sectors 1
            // give 2 * 512 - 488 = 536.
            const std::uint64_t stored = (sectors + 1) * kSectorSize - offset % kSectorSize;
            const auto fileSize = static_cast<std::uint64_t>(reader.fileLength);
            // An offset past the end leaves ok false. Otherwise the read is clamped to the file's
            // end, and only the bytes actually read (got) go to the decompressor.
            if (offset < fileSize) {
                input.resize(static_cast<std::size_t>(std::min(stored, fileSize - offset)));
                const std::size_t got = reader.file.readAt(static_cast<std::int64_t>(offset), input.data(), input.size());
                ok = decompressor->decompress(ByteView(input.data(), got), out, length) ==
                     static_cast<std::int64_t>(length);
            }
        }
        // Callers always receive a full cluster; the false return marks it as unread.
        if (!ok) std::memset(out, 0, length);
        return ok;
    }

    const FileReadSeekQcow2& reader;
    std::unique_ptr<Decompressor> decompressor;
    // Mutable because decode is const; resized for each cluster's compressed length and kept
    // between calls.
    mutable std::vector<std::uint8_t> input;
};

FileReadSeekQcow2::FileReadSeekQcow2(WorkerHost* host) : LayeredReader(host) {}

FileReadSeekQcow2::~FileReadSeekQcow2() = default;

bool FileReadSeekQcow2::open(const std::filesystem::path& path) {
    // Clears everything a previous open left, so a reopen that fails partway keeps nothing of the
    // earlier image.
    closeParent();
    l1.clear();
    tables.clear();
    compressed.reset();
    backingName.clear();
    extensions = {};
    if (!openFile(path, true)) return false;

    std::vector<std::uint8_t> head(kSectorSize);
    // Shrunk to the bytes actually read, so the parser sees a short file as short rather than
    // padded with zeros.
    head.resize(file.readAt(0, head.data(), head.size()));
    const auto parsed = Qcow2Header::parse(ByteView(head.data(), head.size()));
    if (!parsed) return refuse(path, "it has no QCOW2 header of version 2 or 3");
    header = *parsed;
    // The range 512 bytes to 2 MiB also keeps the compressed-entry split in decode within 64 bits:
    // clusterBits - 8 sector-count bits.
    if (header.clusterBits < 9 || header.clusterBits > 21)
        return refuse(path, "its cluster size of 2^" + std::to_string(header.clusterBits) + " bytes is not usable");
    clusterSize = std::uint64_t{1} << header.clusterBits;
    if (header.encryption != Qcow2Header::kNoEncryption)
        return refuse(path, std::string("its data is encrypted (") +
                                (header.encryption == Qcow2Header::kLuks ? "LUKS" : header.encryption == Qcow2Header::kAes ? "AES" : "unknown method") +
                                "), and encrypted images are not read");
    if (header.incompatible & ~Qcow2Header::kKnownIncompatible)
        return refuse(path, "it uses features not known here (incompatible feature bits " +
                                std::to_string(header.incompatible & ~Qcow2Header::kKnownIncompatible) + ")");
    if (header.compression != Qcow2Header::kDeflate && header.compression != Qcow2Header::kZstd)
        return refuse(path, "its clusters are compressed by an unknown method (" + std::to_string(header.compression) + ")");
    // 32 subclusters of a 16 KiB cluster (clusterBits 14) are 512 bytes each; smaller clusters
    // would give subclusters under a sector, which sector runs cannot express.
    if (extendedL2() && header.clusterBits < 14)
        return refuse(path, "it has subclusters smaller than a sector");
    if (header.size > static_cast<std::uint64_t>(kMaxSectors) * kSectorSize)
        return refuse(path, "its virtual size of " + std::to_string(header.size) + " bytes is not usable");

    // Header extensions lie between the header and the end of the first cluster.
    if (header.headerLength < clusterSize) {
        // Reads only up to the end of the first cluster. A short read shrinks the buffer, so
        // extension parsing sees only real bytes.
        std::vector<std::uint8_t> rest(clusterSize - header.headerLength);
        rest.resize(file.readAt(header.headerLength, rest.data(), rest.size()));
        extensions = Qcow2Extensions::parse(ByteView(rest.data(), rest.size()));
    }
    // Checked after the extensions are parsed so the message can name the external file.
    if (header.incompatible & Qcow2Header::kExternalData)
        return refuse(path, "its data lies in a separate file (" +
                                (extensions.externalDataFile.empty() ? std::string("unnamed") : extensions.externalDataFile) +
                                "), which is not read");

    // With 64 KiB clusters, l2Entries is 8192 for standard entries and 4096 for extended ones.
    // mapSector, decode and tableFor all divide by it.
    entryWords = extendedL2() ? 2 : 1;
    l2Entries = clusterSize / (8 * entryWords);
    tables = TableCache<L2Table>(std::max<std::size_t>(2, kTableCacheBytes / clusterSize));
    std::string problem;
    // The L1 table is read first; a failure in either step leaves its reason in `problem` for
    // refuse.
    if (!readL1(problem) || !readBackingName(problem)) return refuse(path, problem);
    std::unique_ptr<Decompressor> decompressor;
    if (header.compression == Qcow2Header::kZstd) decompressor = std::make_unique<ZstdDecoder>();
    else decompressor = std::make_unique<Inflater>();
    // Built only once clusterSize and the tables exist, since decode reads them through the
    // reader.
    compressed = std::make_unique<CompressedClusters>(*this, std::move(decompressor));
    diskSectorCount = sectorsFromBytes(header.size);
    // The backing file is opened last, when this image's own mapping is ready; openBacking sets
    // its own refusal on failure.
    if (!backingName.empty() && !openBacking(path)) return false;
    seek(0, 0);
    return true;
}

// Only the entries the virtual size needs are loaded; a shorter table leaves the
// clusters past it unallocated.
bool FileReadSeekQcow2::readL1(std::string& problem) {
    // Virtual bytes one L2 table covers: 64 KiB clusters with 8192 entries give 512 MiB. A 1 GiB +
    // 1 byte disk then needs 3 L1 entries.
    const std::uint64_t perTable = clusterSize * l2Entries;
    const std::uint64_t needed = header.size / perTable + (header.size % perTable != 0 ? 1 : 0);
    // A header l1Size below `needed` makes tableFor return null past the table's end, so those
    // clusters map as not held.
    const std::uint64_t count = std::min<std::uint64_t>(header.l1Size, needed);
    // Only the entries kept are checked against the file, so a corrupt l1Size beyond the virtual
    // size does not refuse the image.
    if (count * 8 > kMaxL1Bytes || !fitsInFile(header.l1Offset, count * 8, fileLength)) {
        problem = "its L1 table of " + std::to_string(count) + " entries at " + std::to_string(header.l1Offset) +
                  " does not fit in the file";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * 8));
    file.readAt(static_cast<std::int64_t>(header.l1Offset), bytes.data(), bytes.size());
    l1 = be64Entries(bytes);
    return true;
}

bool FileReadSeekQcow2::readBackingName(std::string& problem) {
    // A zero offset or length means there is no backing file; backingName stays empty and open
    // skips openBacking.
    if (header.backingNameOffset == 0 || header.backingNameSize == 0) return true;
    if (header.backingNameSize > Qcow2Header::kMaxBackingName ||
        !fitsInFile(header.backingNameOffset, header.backingNameSize, fileLength)) {
        problem = "its backing file name does not lie in the file";
        return false;
    }
    backingName.resize(header.backingNameSize);
    file.readAt(static_cast<std::int64_t>(header.backingNameOffset), backingName.data(), backingName.size());
    return true;
}

// The backing file is named as qemu-img was given it: relative names are taken from
// the image's folder first. A QCOW2 image has no identifier for its backing file, so
// the format the header names (raw or qcow2) is all that is checked.
bool FileReadSeekQcow2::openBacking(const std::filesystem::path& path) {
    // Lowercased so "QCOW2" and "qcow2" compare equal; an empty format means the header names
    // none, and the file's magic decides later.
    std::string format = extensions.backingFormat;
    std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!format.empty() && format != "raw" && format != "qcow2")
        return refuse(path, "its backing file " + backingName + " is of the format " + format + ", which is not read here");
    const std::filesystem::path name(backingName);
    // Candidates go in the order ParentPlaces::inOrder gives: the named path, absolute or relative
    // to the image's folder, and then the bare name.
    ParentPlaces places(path.parent_path());
    if (name.is_absolute()) places.addAbsolute(name);
    else places.addRelative(name);
    places.addName(name);

    // Opens the candidate and compares its first 4 bytes against the QCOW2 magic; a file shorter
    // than 4 bytes is not QCOW2.
    const auto isQcow2 = [](const std::filesystem::path& candidate) {
        ImageFile candidateFile;
        std::uint8_t magic[4] = {};
        return candidateFile.open(candidate) && candidateFile.readAt(0, magic, 4) == 4 && looksLikeQcow2(ByteView(magic, 4));
    };
    ParentSearch search;
    search.candidates = places.inOrder();
    search.parentName = name.filename().string();
    search.pointer = "its header points";
    search.identity = "format";
    // Any openable file passes unless the header says qcow2 and the magic disagrees; a raw backing
    // file carries nothing else to check.
    search.check = [&](const std::filesystem::path& candidate) {
        ImageFile candidateFile;
        if (!candidateFile.open(candidate)) return Candidate::NotAnImage;
        if (format == "qcow2" && !isQcow2(candidate)) return Candidate::AnotherImage;
        return Candidate::TheParent;
    };
    // A QCOW2 backing file gets its own FileReadSeekQcow2, which opens its own backing file in
    // turn, so chains of any depth are followed.
    search.make = [&](const std::filesystem::path& candidate) -> std::unique_ptr<readWriteInterface> {
        if (format == "qcow2" || (format.empty() && isQcow2(candidate))) return std::make_unique<FileReadSeekQcow2>(host);
        return std::make_unique<FileReadSeekRaw>(host);
    };
    std::string problem;
    if (openParent(path, search, problem)) return true;
    // refuse is still called for its cleanup; its wrapped message is then replaced by openParent's
    // own wording.
    refuse(path, problem);
    refusal = problem;  // a missing backing file is no damage of this file: the message stands alone
    return false;
}

// Resets the mapping state and the parent, but keeps header and backingName; the result is always
// abandonOpen's.
bool FileReadSeekQcow2::refuse(const std::filesystem::path& path, const std::string& problem) {
    refusal = path.string() + " cannot be read as a QCOW2 image: " + problem + ".";
    closeParent();
    l1.clear();
    tables.clear();
    compressed.reset();
    return abandonOpen();
}

std::string FileReadSeekQcow2::formatName() const { return "QCOW2 (version " + std::to_string(header.version) + ")"; }

std::vector<ImageDetail> FileReadSeekQcow2::details() const {
    std::vector<ImageDetail> details{{"Cluster size", std::to_string(clusterSize) + " bytes"},
                                     {"Compression type", header.compression == Qcow2Header::kZstd ? "zstd" : "zlib"}};
    if (extendedL2()) details.push_back({"Subclusters", "32 per cluster (extended L2 entries)"});
    if (header.incompatible & Qcow2Header::kDirty) details.push_back({"State", "dirty: not closed cleanly"});
    if (header.incompatible & Qcow2Header::kCorrupt) details.push_back({"State", "marked corrupt by its writer"});
    // Counted from the header only; mapping reads the active layer whatever this count is.
    if (header.snapshotCount > 0)
        details.push_back({"Internal snapshots", std::to_string(header.snapshotCount) + " (not read: the current state is)"});
    if (!backingName.empty())
        details.push_back({"Backing file", backingName + (extensions.backingFormat.empty() ? "" : " (" + extensions.backingFormat + ")")});
    return details;
}

// The cache is keyed by the table's file offset, so L1 entries pointing at the same table share
// one copy. A table that lies outside the file or reads short is cached empty, and callers map it
// as lost.
const FileReadSeekQcow2::L2Table* FileReadSeekQcow2::tableFor(std::uint64_t cluster) const {
    const std::uint64_t index = cluster / l2Entries;
    if (index >= l1.size()) return nullptr;
    const std::uint64_t offset = l1[index] & kOffsetMask;
    if (offset == 0) return nullptr;
    return &tables.get(offset, [this](std::uint64_t key) {
        if (!fitsInFile(key, clusterSize, fileLength)) return L2Table{};
        std::vector<std::uint8_t> bytes(clusterSize);
        if (file.readAt(static_cast<std::int64_t>(key), bytes.data(), bytes.size()) != bytes.size()) return L2Table{};
        return be64Entries(bytes);
    });
}

// Without a parent, unheld sectors read as unallocated, which the base reader presents as zeros.
SectorMapping FileReadSeekQcow2::notHeld(std::int64_t sector, std::int64_t run) const {
    return parent ? mapFromParent(sector, run) : SectorMapping::unallocated(run);
}

// With clusterBits 16, sector 130 is byte 66560, which is cluster 1 at within 1024.
SectorMapping FileReadSeekQcow2::mapSector(std::int64_t sector) const {
    if (sector >= diskSectorCount) return SectorMapping::beyond();
    const std::uint64_t byte = static_cast<std::uint64_t>(sector) * kSectorSize;
    const std::uint64_t cluster = byte >> header.clusterBits;
    const std::uint64_t within = byte & (clusterSize - 1);
    const std::int64_t left = diskSectorCount - sector;
    const L2Table* table = tableFor(cluster);
    if (!table) {
        // Nothing of this table's range is held.
        const std::uint64_t toTableEnd = (l2Entries - cluster % l2Entries) * clusterSize - within;
        return notHeld(sector, static_cast<std::int64_t>(std::min<std::uint64_t>(toTableEnd / kSectorSize, left)));
    }
    // The run starts at most at the cluster's end: (65536 - 1024) / 512 = 126 sectors in the
    // example above. mapStandard may extend it over later clusters.
    const std::int64_t run = std::min(static_cast<std::int64_t>((clusterSize - within) / kSectorSize), left);
    // An unreadable table loses only this cluster's sectors; the next call retries the same cached
    // empty table.
    if (table->empty()) return SectorMapping::lost(run);
    const std::uint64_t index = cluster % l2Entries;
    return extendedL2() ? mapSubclusters(sector, *table, index, within, run)
                        : mapStandard(sector, *table, index, within, run);
}

// Clusters that follow one another in the table and map alike make one run: stored
// ones only when they follow one another in the file too.
SectorMapping FileReadSeekQcow2::mapStandard(std::int64_t sector, const L2Table& table, std::uint64_t index,
                                             std::uint64_t within, std::int64_t run) const {
    const std::uint64_t word = table[index];
    const std::int64_t left = diskSectorCount - sector;
    const auto clusterSectors = static_cast<std::int64_t>(clusterSize / kSectorSize);
    enum class Kind { Compressed, Zeros, NotHeld, Stored };
    // The compressed bit is tested first because a compressed entry's low bits belong to its
    // offset, not to the zero flag.
    const auto kindOf = [this](std::uint64_t entry) {
        if (entry & kCompressed) return Kind::Compressed;
        if (header.version >= 3 && (entry & kAllZeros)) return Kind::Zeros;
        return (entry & kOffsetMask) == 0 ? Kind::NotHeld : Kind::Stored;
    };
    const Kind kind = kindOf(word);
    // Extends the run one cluster at a time while the kind stays the same, up to the table's last
    // entry or the disk's end.
    for (std::uint64_t next = index + 1; next < table.size() && run < left; ++next) {
        const std::uint64_t following = table[next];
        if (kindOf(following) != kind) break;
        // Stored clusters join only when contiguous in the file: an entry at 0x50000 followed by
        // one at 0x60000 continues a run of 64 KiB clusters.
        if (kind == Kind::Stored &&
            (following & kOffsetMask) != (word & kOffsetMask) + (next - index) * clusterSize)
            break;
        run += clusterSectors;
    }
    // The last cluster added can pass the disk's end, so the run is clamped again.
    run = std::min(run, left);
    switch (kind) {
        case Kind::Compressed:
            // The position is the virtual byte offset; CompressedClusters finds each cluster's
            // entry again, so one run may span many compressed clusters.
            return SectorMapping::allocated(sector * kSectorSize, run, compressed.get());
        case Kind::Zeros:
            return SectorMapping::zeros(run);
        case Kind::NotHeld:
            return notHeld(sector, run);
        case Kind::Stored:
            return SectorMapping::allocated(static_cast<std::int64_t>((word & kOffsetMask) + within), run);
    }
    // Reached by no Kind value; it only gives the function a return after the switch.
    return SectorMapping::lost(run);
}

// Subcluster s is stored when bit s of the bitmap is set, reads as zeros when bit
// 32 + s is, and is not held by this image otherwise. A compressed cluster has no
// subclusters.
SectorMapping FileReadSeekQcow2::mapSubclusters(std::int64_t sector, const L2Table& table, std::uint64_t index,
                                                std::uint64_t within, std::int64_t run) const {
    const std::uint64_t word = table[index * 2];
    const std::uint64_t bitmap = table[index * 2 + 1];
    // The bitmap is not read for a compressed cluster; the run set by mapSector reaches the end of
    // the cluster.
    if (word & kCompressed) return SectorMapping::allocated(sector * kSectorSize, run, compressed.get());
    const std::uint64_t subclusterSize = clusterSize / kSubclusters;
    // 2 is stored, 1 is zeros and 0 is not held. When both bits are set, the stored bit wins.
    const auto stateOf = [bitmap](std::uint64_t s) {
        if ((bitmap >> s) & 1) return 2;
        return static_cast<int>((bitmap >> (kSubclusters + s)) & 1);
    };
    // 64 KiB clusters have 2 KiB subclusters, so within 5120 starts in subcluster 2.
    const std::uint64_t first = within / subclusterSize;
    const int state = stateOf(first);
    std::uint64_t same = 1;
    while (first + same < kSubclusters && stateOf(first + same) == state) ++same;
    // Three alike subclusters starting 1024 bytes into the first give (3 * 2048 - 1024) / 512 = 10
    // sectors.
    run = std::min(run, static_cast<std::int64_t>((same * subclusterSize - within % subclusterSize) / kSectorSize));
    const std::uint64_t offset = word & kOffsetMask;
    if (state == 2) {
        // A subcluster marked stored in a cluster with no offset has no data to read, so it maps
        // as lost.
        if (offset == 0) return SectorMapping::lost(run);
        return SectorMapping::allocated(static_cast<std::int64_t>(offset + within), run);
    }
    if (state == 1) return SectorMapping::zeros(run);
    return notHeld(sector, run);
}

}  // namespace quillon
