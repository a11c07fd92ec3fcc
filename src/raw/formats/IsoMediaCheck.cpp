// ISO base media files (MP4, MOV, HEIC, 3GP): top-level boxes from "ftyp" on, each
// a 32-bit size (or 1 and a 64-bit size) and a type; the file ends after the last
// box of a top-level type. The major brand names the kind.
#include <array>

#include "raw/formats/CandidateBytes.h"
#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

constexpr std::array<std::string_view, 16> kTopLevel{"moov", "mdat", "free", "skip", "wide", "uuid", "meta", "moof",
                                                     "mfra", "pdin", "styp", "sidx", "ssix", "prft", "emsg", "pnot"};

bool isTopLevel(std::string_view type) {
    for (const std::string_view known : kTopLevel)
        if (known == type) return true;
    return false;
}

std::u16string kindOf(std::string_view brand) {
    if (brand == "qt  ") return u"mov";
    if (brand.starts_with("3gp") || brand.starts_with("3g2")) return u"3gp";
    if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1" || brand == "heim" || brand == "heis")
        return u"heic";
    if (brand == "avif") return u"avif";
    if (brand == "M4A ") return u"m4a";
    return {};
}

}  // namespace

CheckResult checkIsoMedia(CandidateBytes& bytes) {
    const ByteView head = bytes.at(0, 16);
    const std::int64_t typeBox = head.be32(0);
    if (!head.ok() || !head.matches(4, "ftyp") || typeBox < 16 || typeBox > 4096 || typeBox % 4 != 0)
        return notThisType();
    const std::u16string kind = kindOf(head.bytes(8, 4));
    std::int64_t at = typeBox;
    bool media = false;  // a movie or an item box: something to play or show
    while (at + 8 <= bytes.limit()) {
        const ByteView box = bytes.at(at, 16);
        const std::string_view type = box.bytes(4, 4);
        if (!isTopLevel(type)) break;
        std::int64_t size = box.be32(0);
        if (size == 1) size = static_cast<std::int64_t>(box.be64(8));
        if (size == 0) return damaged(0);  // runs to an end that is not written down
        if (size < 8 || size > bytes.limit() - at) return damaged(at);
        media = media || type == "moov" || type == "meta" || type == "moof";
        at += size;
    }
    return media ? claimed(at, kind) : damaged(at);
}

}  // namespace quillon
