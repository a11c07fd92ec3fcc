// Windows executables (PE: .exe, .dll): the DOS header's pointer at 3C to "PE\0\0",
// the COFF header, the optional header's data directories and the section table.
// The file ends with the furthest of the sections' raw data, the certificate table
// (which lies outside every section) and the COFF symbol and string tables.
#include <algorithm>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::uint16_t kPe32 = 0x10B, kPe32Plus = 0x20B;
constexpr std::uint16_t kDll = 0x2000;
constexpr std::int64_t kCertificateDirectory = 4;

}  // namespace

CheckResult checkPe(CandidateBytes& bytes) {
    const std::int64_t pe = bytes.at(0, 64).le32(0x3C);
    if (!bytes.at(0, 2).matches(0, "MZ") || pe < 64 || pe > 0x10000) return notThisType();
    const ByteView coff = bytes.at(pe, 24 + 2);
    const std::int64_t sections = coff.le16(6);
    const std::int64_t symbols = coff.le32(12);
    const std::int64_t symbolCount = coff.le32(16);
    const std::int64_t optionalBytes = coff.le16(20);
    const std::uint16_t characteristics = coff.le16(22);
    const std::uint16_t magic = coff.le16(24);
    if (!coff.ok() || !coff.matches(0, std::string_view("PE\0\0", 4)) || sections < 1 || sections > 96 ||
        (magic != kPe32 && magic != kPe32Plus))
        return notThisType();
    const std::int64_t optional = pe + 24;
    std::int64_t end = optional + optionalBytes + 40 * sections;
    // The data directories follow 96 (PE32) or 112 (PE32+) bytes of the optional header.
    const std::int64_t directories = optional + (magic == kPe32 ? 96 : 112);
    const ByteView directoryCount = bytes.at(directories - 4, 4);
    if (directoryCount.le32(0) > kCertificateDirectory) {
        const ByteView certificate = bytes.at(directories + 8 * kCertificateDirectory, 8);
        const std::int64_t at = certificate.le32(0), size = certificate.le32(4);
        if (at > 0 && size > 0) end = std::max(end, at + size);
    }
    for (std::int64_t i = 0; i < sections; ++i) {
        const ByteView section = bytes.at(optional + optionalBytes + 40 * i, 40);
        if (!section.ok()) return damaged(0);
        const std::int64_t size = section.le32(16), at = section.le32(20);
        if (size > 0) end = std::max(end, at + size);
    }
    if (symbols > 0 && symbolCount > 0) {
        const std::int64_t strings = symbols + 18 * symbolCount;
        end = std::max(end, strings + bytes.at(strings, 4).le32(0));
    }
    if (end > bytes.limit()) return damaged(0);
    return claimed(end, (characteristics & kDll) ? u"dll" : u"");
}

}  // namespace quillon
