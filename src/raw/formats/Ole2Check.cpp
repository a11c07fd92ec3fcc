// OLE2 compound files (.doc, .xls, .ppt, .msg): the header lists the sectors of the
// sector allocation table (109 in the header, the rest along the DIFAT chain); the
// file ends with the last sector that table does not mark free. The names in the
// directory tell the kind of document.
#include <string>
#include <vector>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
constexpr std::uint32_t kFree = 0xFFFFFFFF, kLastRegular = 0xFFFFFFFA;
constexpr std::uint32_t kMostFatSectors = 1 << 16;

class Compound {
public:
    Compound(CandidateBytes& bytes, int shift) : bytes(bytes), shift(shift), sectorBytes(std::int64_t{1} << shift) {}

    std::int64_t offsetOf(std::uint32_t sector) const { return (std::int64_t{sector} + 1) << shift; }

    // The table's sectors, from the header's 109 entries and the DIFAT chain.
    bool readFatSectors(std::uint32_t count, std::uint32_t difat, std::uint32_t difatCount) {
        const ByteView header = bytes.at(76, 109 * 4);
        for (std::uint32_t i = 0; i < 109 && fatSectors.size() < count; ++i) fatSectors.push_back(header.le32(i * 4));
        const std::uint32_t perSector = static_cast<std::uint32_t>(sectorBytes / 4) - 1;
        for (std::uint32_t n = 0; n < difatCount && fatSectors.size() < count; ++n) {
            // A special number above kLastRegular ends the chain before `count` entries are found,
            // so the table cannot be complete.
            if (difat > kLastRegular) return false;
            const ByteView sector = bytes.at(offsetOf(difat), static_cast<std::size_t>(sectorBytes));
            if (static_cast<std::int64_t>(sector.size()) != sectorBytes) return false;
            for (std::uint32_t i = 0; i < perSector && fatSectors.size() < count; ++i) fatSectors.push_back(sector.le32(i * 4));
            difat = sector.le32(perSector * 4);
        }
        return fatSectors.size() == count;
    }

    // The table itself, and the last sector it does not mark free.
    bool readFat() {
        const std::size_t perSector = static_cast<std::size_t>(sectorBytes / 4);
        for (const std::uint32_t sector : fatSectors) {
            if (sector > kLastRegular) return false;
            const ByteView view = bytes.at(offsetOf(sector), static_cast<std::size_t>(sectorBytes));
            if (static_cast<std::int64_t>(view.size()) != sectorBytes) return false;
            for (std::size_t i = 0; i < perSector; ++i) fat.push_back(view.le32(i * 4));
        }
        // Scanning from the end finds the highest sector number the table does not mark free.
        for (std::size_t i = fat.size(); i-- > 0;)
            if (fat[i] != kFree) {
                lastUsed = static_cast<std::int64_t>(i);
                return true;
            }
        return false;
    }

    // The names in the directory, along its chain.
    std::vector<std::u16string> directoryNames(std::uint32_t sector) {
        std::vector<std::u16string> names;
        for (std::size_t steps = 0; sector <= kLastRegular && sector < fat.size() && steps < fat.size(); ++steps) {
            const ByteView view = bytes.at(offsetOf(sector), static_cast<std::size_t>(sectorBytes));
            for (std::size_t at = 0; at + 128 <= view.size(); at += 128) {
                // A 128-byte entry holds its name length in bytes, terminator included, at 64. A
                // length of 26, for example, gives 26 / 2 - 1 = 12 UTF-16 units.
                const std::size_t length = view.le16(at + 64);
                if (length >= 2 && length <= 64) names.push_back(view.utf16le(at, length / 2 - 1));
            }
            sector = fat[sector];
        }
        return names;
    }

    // Stays -1 until readFat finds a used sector; checkOle2 reads it only after that succeeds.
    std::int64_t lastUsed = -1;

private:
    CandidateBytes& bytes;
    int shift;
    std::int64_t sectorBytes;
    std::vector<std::uint32_t> fatSectors;
    std::vector<std::uint32_t> fat;
};

// The first name in directory order that matches decides the kind; it is empty when no name
// matches.
std::u16string kindOf(const std::vector<std::u16string>& names) {
    for (const std::u16string& name : names) {
        if (name == u"WordDocument") return u"doc";
        if (name == u"Workbook" || name == u"Book") return u"xls";
        if (name == u"PowerPoint Document") return u"ppt";
        if (name == u"__properties_version1.0") return u"msg";
    }
    return {};
}

}  // namespace

CheckResult checkOle2(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 76);
    const std::uint16_t major = head.le16(26);
    const std::uint16_t shift = head.le16(30);
    const std::uint32_t fatCount = head.le32(44);
    const std::uint32_t directory = head.le32(48);
    const std::uint32_t difat = head.le32(68);
    const std::uint32_t difatCount = head.le32(72);
    // The fields at 28 and 32 must hold fixed values, and the version must pair with its sector
    // shift: 9 for version 3, 12 for version 4.
    if (!head.ok() || !head.matches(0, kSignature) || head.le16(28) != 0xFFFE || head.le16(32) != 6 ||
        !((major == 3 && shift == 9) || (major == 4 && shift == 12)) || fatCount == 0 || fatCount > kMostFatSectors)
        return notThisType();
    Compound file(bytes, shift);
    if (!file.readFatSectors(fatCount, difat, difatCount) || !file.readFat()) return damaged(0);
    // The file ends with the last used sector. With shift 9 and lastUsed 10, offsetOf gives 11 ×
    // 512 = 5632, plus 512 makes 6144.
    const std::int64_t length = file.offsetOf(static_cast<std::uint32_t>(file.lastUsed)) + (std::int64_t{1} << shift);
    // A table that marks sectors used past the readable bytes gives a length that cannot be
    // confirmed, so the file is reported damaged.
    if (length > bytes.limit()) return damaged(0);
    return claimed(length, kindOf(file.directoryNames(directory)));
}

}  // namespace quillon
