// Reader of E01 images through libewf. The segment files are found by libewf's glob
// from the one named; a set that stops short names the segment it lacks.
// The media is one run of stored sectors whose bytes libewf delivers, decompressing
// and checking each chunk; a chunk that fails its checksum reads as zeros and fails
// the read, every time.
#include "disk/FileReadSeekEwf.h"

#include <algorithm>
#include <cstring>
#include <libewf.h>

namespace quillon {

namespace {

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
    if (end < 3) return {};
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
        if (tens == '9' && units == '9') {
            const bool upper = std::isupper(static_cast<unsigned char>(next[end - 3]));
            tens = units = upper ? 'A' : 'a';
            return next;
        }
        if (bump(units, '0', '9')) bump(tens, '0', '9');
        return next;
    }
    const bool upper = std::isupper(static_cast<unsigned char>(units));
    if (bump(units, upper ? 'A' : 'a', upper ? 'Z' : 'z') && bump(tens, upper ? 'A' : 'a', upper ? 'Z' : 'z'))
        ++next[end - 3];
    return next;
}

}  // namespace

bool looksLikeEwf(ByteView head) {
    return head.matches(0, std::string_view("EVF\x09\x0d\x0a\xff\x00", 8)) ||
           head.matches(0, std::string_view("EVF2\x0d\x0a\x81\x00", 8));
}

// The handle and its reads; reads of one reader are never concurrent.
class FileReadSeekEwf::Media : public SectorSource {
public:
    ~Media() override {
        if (handle) {
            libewf_handle_close(handle, nullptr);
            libewf_handle_free(&handle, nullptr);
        }
    }

    // A chunk that failed its checksum once reads as zeros and fails every read of
    // it: libewf may serve it from its cache afterwards without saying so.
    bool fill(std::int64_t position, void* out, std::size_t count) const override {
        auto* bytes = static_cast<char*>(out);
        libewf_error_t* error = nullptr;
        const ssize_t got = libewf_handle_read_random(handle, bytes, count, position, &error);
        if (error) libewf_error_free(&error);
        const std::size_t delivered = got > 0 ? static_cast<std::size_t>(got) : 0;
        std::memset(bytes + delivered, 0, count - delivered);
        bool whole = delivered == count;
        std::uint32_t failures = 0;
        libewf_handle_get_number_of_checksum_errors(handle, &failures, nullptr);
        const auto end = position + static_cast<std::int64_t>(count);
        for (std::uint32_t i = 0; i < failures; ++i) {
            std::uint64_t first = 0;
            std::uint64_t sectors = 0;
            if (libewf_handle_get_checksum_error(handle, i, &first, &sectors, nullptr) != 1) continue;
            const auto from = std::max(position, static_cast<std::int64_t>(std::min<std::uint64_t>(first * sectorBytes, INT64_MAX)));
            const auto to = std::min(end, static_cast<std::int64_t>(std::min<std::uint64_t>((first + sectors) * sectorBytes, INT64_MAX)));
            if (from >= to) continue;
            std::memset(bytes + (from - position), 0, static_cast<std::size_t>(to - from));
            whole = false;
        }
        return whole;
    }

    // A header or hash value of the image; empty when it has none.
    std::string value(bool hash, const char* identifier) const {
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
        text.resize(std::min(text.find('\0'), text.size()));
        return text;
    }

    libewf_handle_t* handle = nullptr;
    std::uint64_t sectorBytes = kSectorSize;
};

FileReadSeekEwf::FileReadSeekEwf(WorkerHost* host) : SectorMappedReader(host) {}

FileReadSeekEwf::~FileReadSeekEwf() = default;

bool FileReadSeekEwf::open(const std::filesystem::path& path) {
    media.reset();
    segments.clear();
    acquisition.clear();
    hashes.clear();
    if (!openFile(path, true)) return false;
    std::uint8_t head[8] = {};
    file.readAt(0, head, sizeof head);
    if (ByteView(head, sizeof head).matches(0, "EVF2"))
        return refuse(path, "it is an Ex01 image (EWF version 2), which the libewf " + std::string(libewf_get_version()) +
                                " installed here does not read");

    libewf_error_t* error = nullptr;
    char** names = nullptr;
    int count = 0;
    const std::string first = path.string();
    if (libewf_glob(first.c_str(), first.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &error) != 1)
        return refuse(path, "its segment files cannot be listed: " + lastError(error));
    for (int i = 0; i < count; ++i) segments.emplace_back(names[i]);
    libewf_glob_free(names, count, nullptr);

    media = std::make_unique<Media>();
    if (libewf_handle_initialize(&media->handle, &error) != 1) return refuse(path, lastError(error));
    std::vector<char*> list;
    for (const auto& segment : segments) list.push_back(const_cast<char*>(segment.c_str()));
    if (libewf_handle_open(media->handle, list.data(), static_cast<int>(list.size()), LIBEWF_OPEN_READ, &error) != 1)
        return refuse(path, lastError(error));
    // libewf opens a set whose last segment does not end it and reads zeros for the
    // rest; such a set is missing the segment after the last one found.
    if (libewf_handle_segment_files_corrupted(media->handle, nullptr) == 1) {
        const std::filesystem::path next = segments.back().parent_path() / nextSegmentName(segments.back().filename().string());
        std::error_code exists;
        if (std::filesystem::exists(next, exists))
            return refuse(path, "its segment files are damaged: " + segments.back().filename().string() + " does not end the set");
        return refuse(path, "its segment file " + next.filename().string() + " is missing");
    }
    libewf_handle_set_read_zero_chunk_on_error(media->handle, 1, nullptr);

    std::uint64_t mediaSize = 0;
    std::uint32_t sectorBytes = 0;
    std::uint8_t ewfFormat = 0;
    std::uint8_t mediaType = 0;
    libewf_handle_get_media_size(media->handle, &mediaSize, nullptr);
    libewf_handle_get_bytes_per_sector(media->handle, &sectorBytes, nullptr);
    libewf_handle_get_format(media->handle, &ewfFormat, nullptr);
    libewf_handle_get_media_type(media->handle, &mediaType, nullptr);
    if (mediaType == LIBEWF_MEDIA_TYPE_SINGLE_FILES)
        return refuse(path, "it holds single files (logical evidence), not a disk");
    format = formatText(ewfFormat);
    bytesPerSector = sectorBytes > 0 ? sectorBytes : kSectorSize;
    media->sectorBytes = static_cast<std::uint64_t>(bytesPerSector);
    diskSectorCount = sectorsFromBytes(mediaSize);
    fileLength = 0;
    for (const auto& segment : segments) {
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(segment, sizeError);
        if (!sizeError) fileLength += static_cast<std::int64_t>(size);
    }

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
        const std::string value = media->value(false, identifier);
        if (!value.empty()) acquisition.push_back({label, value});
    }
    acquisition.push_back({"Media type", mediaTypeText(mediaType)});
    acquisition.push_back({"Bytes per sector", std::to_string(bytesPerSector)});
    acquisition.push_back({"Segment files", std::to_string(segments.size()) + " (" + segments.front().filename().string() +
                                                (segments.size() > 1 ? " to " + segments.back().filename().string() : "") +
                                                ")"});
    for (const char* algorithm : {"MD5", "SHA1", "SHA256"}) {
        std::string value = media->value(true, algorithm);
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!value.empty()) hashes.push_back({algorithm, value});
    }
    seek(0, 0);
    return true;
}

bool FileReadSeekEwf::refuse(const std::filesystem::path& path, const std::string& problem) {
    refusal = path.string() + " cannot be read as an E01 image: " + problem + ".";
    media.reset();
    return abandonOpen();
}

std::string FileReadSeekEwf::formatName() const { return format.empty() ? "E01" : "E01 (" + format + ")"; }

std::vector<ImageDetail> FileReadSeekEwf::details() const { return acquisition; }

SectorMapping FileReadSeekEwf::mapSector(std::int64_t sector) const {
    if (sector >= diskSectorCount || !media) return SectorMapping::beyond();
    return SectorMapping::allocated(sector * kSectorSize, diskSectorCount - sector, media.get());
}

}  // namespace quillon
