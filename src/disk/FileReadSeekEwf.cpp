// Reader of E01 images through libewf. The segment files are found by libewf's glob
// from the one named; a set that stops short names the segment it lacks.
// The media is one run of stored sectors whose bytes libewf delivers, decompressing
// and checking each chunk; a chunk that fails its checksum reads as zeros and fails
// the read, every time.
#include "disk/FileReadSeekEwf.h"

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <libewf.h>
#include <mutex>
#include <thread>

namespace quillon {

namespace {

// Frees the libewf error, then keeps only the last line of its text. For "a\nb.\n", the trailing
// newline and dot are stripped, and "b" is returned.
std::string lastError(libewf_error_t*& error) {
    if (!error) return "no reason given";
    char text[512] = {};
    libewf_error_sprint(error, text, sizeof text);
    libewf_error_free(&error);
    std::string reason(text);
    // libewf writes a backtrace of its own function names; the last line says what failed.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '.')) reason.pop_back();
    const auto line = reason.rfind('\n');
    return line == std::string::npos ? reason : reason.substr(line + 1);
}

// Unknown formats give an empty name, and formatName then shows plain "E01".
std::string formatText(std::uint8_t format) {
    switch (format) {
        case LIBEWF_FORMAT_ENCASE1: return "EnCase 1";
        case LIBEWF_FORMAT_ENCASE2: return "EnCase 2";
        case LIBEWF_FORMAT_ENCASE3: return "EnCase 3";
        case LIBEWF_FORMAT_ENCASE4: return "EnCase 4";
        case LIBEWF_FORMAT_ENCASE5: return "EnCase 5";
        case LIBEWF_FORMAT_ENCASE6: return "EnCase 6";
        case LIBEWF_FORMAT_ENCASE7: return "EnCase 7";
        case LIBEWF_FORMAT_SMART: return "SMART";
        case LIBEWF_FORMAT_FTK_IMAGER: return "FTK Imager";
        case LIBEWF_FORMAT_LINEN5: return "linen 5";
        case LIBEWF_FORMAT_LINEN6: return "linen 6";
        case LIBEWF_FORMAT_LINEN7: return "linen 7";
        case LIBEWF_FORMAT_EWF: return "EWF";
        case LIBEWF_FORMAT_EWFX: return "EWFX";
        default: return "";
    }
}

std::string mediaTypeText(std::uint8_t type) {
    switch (type) {
        case LIBEWF_MEDIA_TYPE_REMOVABLE: return "removable disk";
        case LIBEWF_MEDIA_TYPE_FIXED: return "fixed disk";
        case LIBEWF_MEDIA_TYPE_OPTICAL: return "optical disc";
        case LIBEWF_MEDIA_TYPE_MEMORY: return "memory";
        default: return "unknown (" + std::to_string(type) + ")";
    }
}

// The segment after `name`: .E01 to .E99, then .EAA to .EZZ, .FAA and on, the case
// of the extension kept.
std::string nextSegmentName(const std::string& name) {
    std::string next = name;
    const std::size_t end = next.size();
    // A name shorter than three characters has no successor and gives an empty name.
    if (end < 3) return {};
    // Steps one character, wrapping last back to first. It returns true on a wrap so the caller
    // can carry into the next place.
    const auto bump = [](char& c, char first, char last) {
        if (c == last) {
            c = first;
            return true;
        }
        ++c;
        return false;
    };
    char& units = next[end - 1];
    char& tens = next[end - 2];
    if (std::isdigit(static_cast<unsigned char>(units)) && std::isdigit(static_cast<unsigned char>(tens))) {
        // After the digits run out, letters start with the case of the character before them.
        // "img.E99" gives "img.EAA", and "img.e99" gives "img.eaa".
        if (tens == '9' && units == '9') {
            const bool upper = std::isupper(static_cast<unsigned char>(next[end - 3]));
            tens = units = upper ? 'A' : 'a';
            return next;
        }
        // Decimal carry: "E09" gives "E10" and "E19" gives "E20".
        if (bump(units, '0', '9')) bump(tens, '0', '9');
        return next;
    }
    const bool upper = std::isupper(static_cast<unsigned char>(units));
    // Letter carry runs through both places into the third: "EAZ" gives "EBA", and "EZZ" gives
    // "FAA".
    if (bump(units, upper ? 'A' : 'a', upper ? 'Z' : 'z') && bump(tens, upper ? 'A' : 'a', upper ? 'Z' : 'z'))
        ++next[end - 3];
    return next;
}

}  // namespace

// Accepts either of two eight-byte signatures at the very start of the file.
bool looksLikeEwf(ByteView head) {
    return head.matches(0, std::string_view("EVF\x09\x0d\x0a\xff\x00", 8)) ||
           head.matches(0, std::string_view("EVF2\x0d\x0a\x81\x00", 8));
}

// One libewf handle on the segment files.
class EwfHandle {
public:
    EwfHandle() = default;
    EwfHandle(const EwfHandle&) = delete;
    EwfHandle& operator=(const EwfHandle&) = delete;
    ~EwfHandle() { close(); }

    // Segment paths go to libewf as C strings that point into `segments`, so that vector must
    // outlive the call.
    bool open(const std::vector<std::filesystem::path>& segments, std::string& problem) {
        libewf_error_t* error = nullptr;
        if (libewf_handle_initialize(&handle, &error) != 1) {
            problem = lastError(error);
            return false;
        }
        std::vector<char*> list;
        for (const auto& segment : segments) list.push_back(const_cast<char*>(segment.c_str()));
        if (libewf_handle_open(handle, list.data(), static_cast<int>(list.size()), LIBEWF_OPEN_READ, &error) != 1) {
            problem = lastError(error);
            // Releases the handle that initialize created, so a failed open leaves nothing behind.
            close();
            return false;
        }
        // Failing chunks then come back as zeros instead of ending the read; the loop in read
        // marks them as failures.
        libewf_handle_set_read_zero_chunk_on_error(handle, 1, nullptr);
        return true;
    }

    void close() {
        if (!handle) return;
        libewf_handle_close(handle, nullptr);
        libewf_handle_free(&handle, nullptr);
    }

    // A chunk that failed its checksum once reads as zeros and fails every read of
    // it: libewf may serve it from its cache afterwards without saying so.
    bool read(std::int64_t position, char* out, std::size_t count, std::uint64_t sectorBytes) {
        // libewf's error text is dropped here; a short or failed read shows only as zeros and a
        // false result.
        libewf_error_t* error = nullptr;
        const ssize_t got = libewf_handle_read_random(handle, out, count, position, &error);
        if (error) libewf_error_free(&error);
        const std::size_t delivered = got > 0 ? static_cast<std::size_t>(got) : 0;
        // Bytes libewf did not deliver are zeroed, so the buffer never holds stale data.
        std::memset(out + delivered, 0, count - delivered);
        bool whole = delivered == count;
        std::uint32_t failures = 0;
        libewf_handle_get_number_of_checksum_errors(handle, &failures, nullptr);
        const auto end = position + static_cast<std::int64_t>(count);
        // Turns a sector number into a byte offset. The sector is clamped first so the
        // multiplication cannot pass INT64_MAX.
        const auto byteAt = [sectorBytes](std::uint64_t sector) {
            return static_cast<std::int64_t>(std::min<std::uint64_t>(sector, INT64_MAX / sectorBytes) * sectorBytes);
        };
        // Scans every checksum error libewf has recorded on this handle. Each error range that
        // overlaps this read is zeroed. For example, with position 4096, count 4096 and 512-byte
        // sectors, an error at sector 10 for 2 sectors covers bytes 5120 to 6144. That zeros 1024
        // bytes at offset 1024 of out.
        for (std::uint32_t i = 0; i < failures; ++i) {
            std::uint64_t first = 0;
            std::uint64_t sectors = 0;
            if (libewf_handle_get_checksum_error(handle, i, &first, &sectors, nullptr) != 1) continue;
            const std::int64_t from = std::max(position, byteAt(first));
            const std::int64_t to = std::min(end, byteAt(first + sectors));
            if (from >= to) continue;
            std::memset(out + (from - position), 0, static_cast<std::size_t>(to - from));
            whole = false;
        }
        return whole;
    }

    libewf_handle_t* handle = nullptr;
};

// The media, read through two handles: a large read is split in two halves that the
// caller's thread and a helper thread read at once, since checking each chunk's
// checksum costs libewf more than reading it. Reads of one reader are never
// concurrent, so the helper serves one half at a time.
class FileReadSeekEwf::Media : public SectorSource {
public:
    // Reads shorter than 256 KiB go through the main handle alone.
    static constexpr std::size_t kSplitFrom = 256 * 1024;

    // quit is set under the mutex before the notify, so the helper cannot miss it between its
    // check and its wait. The join then waits for its last read to finish.
    ~Media() override {
        if (helper.joinable()) {
            {
                std::lock_guard lock(mutex);
                quit = true;
            }
            wake.notify_all();
            helper.join();
        }
    }

    // Only the main handle opens here. The paths are kept so the second handle can open the same
    // set later.
    bool open(const std::vector<std::filesystem::path>& segments, std::string& problem) {
        if (!main.open(segments, problem)) return false;
        segmentFiles = segments;
        return true;
    }

    bool fill(std::int64_t position, void* out, std::size_t count) const override {
        auto* bytes = static_cast<char*>(out);
        // Without a helper thread, every read goes through the main handle, whatever its size.
        if (count < kSplitFrom || !helperRunning()) return main.read(position, bytes, count, sectorBytes);
        // The first half is rounded down to whole kSectorSize units. Were that unit 512, a
        // 300000-byte read would split into 149504 bytes here and 150496 for the helper.
        const std::size_t half = count / 2 / kSectorSize * kSectorSize;
        {
            std::lock_guard lock(mutex);
            // The job is posted under the lock, and pending tells serve there is work.
            job = {position + static_cast<std::int64_t>(half), bytes + half, count - half};
            pending = true;
        }
        wake.notify_all();
        const bool first = main.read(position, bytes, half, sectorBytes);
        std::unique_lock lock(mutex);
        // Waits until the helper clears pending, so both halves are in out before fill returns.
        // The result is whole only if both halves were.
        done.wait(lock, [this] { return !pending; });
        return first && jobWhole;
    }

    libewf_handle_t* handle() const { return main.handle; }

    std::uint64_t sectorBytes = kSectorSize;

private:
    struct Job {
        std::int64_t position = 0;
        char* out = nullptr;
        std::size_t count = 0;
    };

    // The second handle and its thread start with the first read large enough to
    // split, so an image read only in small pieces never pays for them.
    bool helperRunning() const {
        // The helper is tried only once. If the second handle fails to open, every later read runs
        // single-handed, and the reason is dropped.
        if (!helperTried) {
            helperTried = true;
            std::string ignored;
            if (second.open(segmentFiles, ignored)) helper = std::thread([this] { serve(); });
        }
        return helper.joinable();
    }

    // The helper thread's loop. The job is copied and the lock released during the read, so the
    // caller's half runs at the same time. The result and the cleared pending flag are published
    // under the lock before done is signalled.
    void serve() const {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return pending || quit; });
            if (quit) return;
            const Job current = job;
            lock.unlock();
            const bool whole = second.read(current.position, current.out, current.count, sectorBytes);
            lock.lock();
            jobWhole = whole;
            pending = false;
            done.notify_all();
        }
    }

    // The handles and thread state are mutable because fill is const but reads and starts the
    // helper.
    mutable EwfHandle main;
    mutable EwfHandle second;
    std::vector<std::filesystem::path> segmentFiles;
    mutable bool helperTried = false;
    mutable std::thread helper;
    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    mutable std::condition_variable done;
    // job, pending and jobWhole are touched only under mutex.
    mutable Job job;
    mutable bool pending = false;
    mutable bool jobWhole = true;
    // quit is set only by the destructor, so it needs no mutable.
    bool quit = false;
};

namespace {

// A header or hash value of the image; empty when it has none.
std::string ewfValue(libewf_handle_t* handle, bool hash, const char* identifier) {
    // Asks for the value's size first, then fetches it. A missing value, a failure, or a size of 0
    // or over 65536 gives an empty string.
    const auto* name = reinterpret_cast<const std::uint8_t*>(identifier);
    const std::size_t length = std::strlen(identifier);
    std::size_t size = 0;
    const int found = hash ? libewf_handle_get_utf8_hash_value_size(handle, name, length, &size, nullptr)
                           : libewf_handle_get_utf8_header_value_size(handle, name, length, &size, nullptr);
    if (found != 1 || size == 0 || size > 65536) return {};
    std::string text(size, '\0');
    auto* out = reinterpret_cast<std::uint8_t*>(text.data());
    const int read = hash ? libewf_handle_get_utf8_hash_value(handle, name, length, out, size, nullptr)
                          : libewf_handle_get_utf8_header_value(handle, name, length, out, size, nullptr);
    if (read != 1) return {};
    // The size includes a terminator, so the text is cut at the first NUL.
    text.resize(std::min(text.find('\0'), text.size()));
    return text;
}

}  // namespace

FileReadSeekEwf::FileReadSeekEwf(WorkerHost* host) : SectorMappedReader(host) {}

FileReadSeekEwf::~FileReadSeekEwf() = default;

// Clears what an earlier open left, so a reopen starts clean.
bool FileReadSeekEwf::open(const std::filesystem::path& path) {
    media.reset();
    segments.clear();
    acquisition.clear();
    hashes.clear();
    if (!openFile(path, true)) return false;
    std::uint8_t head[8] = {};
    file.readAt(0, head, sizeof head);
    // An image that opens with "EVF2" is refused before libewf sees it. The message names the
    // installed libewf version.
    if (ByteView(head, sizeof head).matches(0, "EVF2"))
        return refuse(path, "it is an Ex01 image (EWF version 2), which the libewf " + std::string(libewf_get_version()) +
                                " installed here does not read");

    libewf_error_t* error = nullptr;
    char** names = nullptr;
    int count = 0;
    const std::string first = path.string();
    // libewf lists the segment files from the first name. The names are copied into segments
    // before the list is freed.
    if (libewf_glob(first.c_str(), first.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &error) != 1)
        return refuse(path, "its segment files cannot be listed: " + lastError(error));
    for (int i = 0; i < count; ++i) segments.emplace_back(names[i]);
    libewf_glob_free(names, count, nullptr);

    media = std::make_unique<Media>();
    std::string problem;
    if (!media->open(segments, problem)) return refuse(path, problem);
    libewf_handle_t* handle = media->handle();
    // libewf opens a set whose last segment does not end it and reads zeros for the
    // rest; such a set is missing the segment after the last one found.
    if (libewf_handle_segment_files_corrupted(handle, nullptr) == 1) {
        // The name checked is the successor of the last segment found. For a set found as E01 to
        // E03, E04 is checked. If it exists, E03 is damaged; if not, E04 is missing.
        const std::filesystem::path next = segments.back().parent_path() / nextSegmentName(segments.back().filename().string());
        std::error_code exists;
        if (std::filesystem::exists(next, exists))
            return refuse(path, "its segment files are damaged: " + segments.back().filename().string() + " does not end the set");
        return refuse(path, "its segment file " + next.filename().string() + " is missing");
    }
    std::uint64_t mediaSize = 0;
    std::uint32_t sectorBytes = 0;
    std::uint8_t ewfFormat = 0;
    std::uint8_t mediaType = 0;
    // The return values of these getters are not checked, so a failed get leaves its value at
    // zero.
    libewf_handle_get_media_size(handle, &mediaSize, nullptr);
    libewf_handle_get_bytes_per_sector(handle, &sectorBytes, nullptr);
    libewf_handle_get_format(handle, &ewfFormat, nullptr);
    libewf_handle_get_media_type(handle, &mediaType, nullptr);
    if (mediaType == LIBEWF_MEDIA_TYPE_SINGLE_FILES)
        return refuse(path, "it holds single files (logical evidence), not a disk");
    format = formatText(ewfFormat);
    // A sector size of zero falls back to kSectorSize. media gets the same size so checksum error
    // ranges map to the right bytes.
    bytesPerSector = sectorBytes > 0 ? sectorBytes : kSectorSize;
    media->sectorBytes = static_cast<std::uint64_t>(bytesPerSector);
    diskSectorCount = sectorsFromBytes(mediaSize);
    // fileLength is the sum of the segment file sizes; any segment whose size cannot be read is
    // left out.
    fileLength = 0;
    for (const auto& segment : segments) {
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(segment, sizeError);
        if (!sizeError) fileLength += static_cast<std::int64_t>(size);
    }

    // Pairs each libewf header identifier with the label shown; only values the image has are
    // listed.
    const std::pair<const char*, const char*> headerValues[] = {
        {"case_number", "Case number"},
        {"description", "Description"},
        {"examiner_name", "Examiner name"},
        {"evidence_number", "Evidence number"},
        {"notes", "Notes"},
        {"acquiry_date", "Acquisition date"},
        {"system_date", "System date"},
        {"acquiry_operating_system", "Operating system used"},
        {"acquiry_software", "Software used"},
        {"acquiry_software_version", "Software version used"},
        {"model", "Model"},
        {"serial_number", "Serial number"},
    };
    for (const auto& [identifier, label] : headerValues) {
        const std::string value = ewfValue(handle, false, identifier);
        if (!value.empty()) acquisition.push_back({label, value});
    }
    // Media type, sector size and segment range are always listed. The range reads "3 (a.E01 to
    // a.E03)", or just one name for a single segment.
    acquisition.push_back({"Media type", mediaTypeText(mediaType)});
    acquisition.push_back({"Bytes per sector", std::to_string(bytesPerSector)});
    acquisition.push_back({"Segment files", std::to_string(segments.size()) + " (" + segments.front().filename().string() +
                                                (segments.size() > 1 ? " to " + segments.back().filename().string() : "") +
                                                ")"});
    // Recorded hashes are lower-cased and kept in the order MD5, SHA-1, SHA-256; absent ones are
    // skipped.
    for (const char* algorithm : {"MD5", "SHA1", "SHA256"}) {
        std::string value = ewfValue(handle, true, algorithm);
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!value.empty()) hashes.push_back({algorithm, value});
    }
    seek(0, 0);
    return true;
}

// Records the reason in one sentence and drops the media. It returns what abandonOpen returns.
bool FileReadSeekEwf::refuse(const std::filesystem::path& path, const std::string& problem) {
    refusal = path.string() + " cannot be read as an E01 image: " + problem + ".";
    media.reset();
    return abandonOpen();
}

std::string FileReadSeekEwf::formatName() const { return format.empty() ? "E01" : "E01 (" + format + ")"; }

std::vector<ImageDetail> FileReadSeekEwf::details() const { return acquisition; }

// Sectors from the one asked for to the end of the media form a single allocated run, starting at
// byte sector·kSectorSize in media. A sector past the end, or a reader with no media, maps as
// beyond.
SectorMapping FileReadSeekEwf::mapSector(std::int64_t sector) const {
    if (sector >= diskSectorCount || !media) return SectorMapping::beyond();
    return SectorMapping::allocated(sector * kSectorSize, diskSectorCount - sector, media.get());
}

}  // namespace quillon
