// The one table of format checks, by the extension of the default catalogue's record.
#include <array>

#include "raw/formats/FormatCheck.h"

namespace quillon {

namespace {

// Several records share one check, such as wav, avi and webp all using checkRiff, and tif and cr2
// both using checkTiff; each extension appears once, so lookup order never picks between entries.
constexpr std::array kChecks{
    FormatCheck{u"jpg", checkJpeg},  FormatCheck{u"png", checkPng},      FormatCheck{u"gif", checkGif},
    FormatCheck{u"bmp", checkBmp},   FormatCheck{u"wav", checkRiff},     FormatCheck{u"avi", checkRiff},
    FormatCheck{u"webp", checkRiff}, FormatCheck{u"pdf", checkPdf},      FormatCheck{u"zip", checkZip},
    FormatCheck{u"mp4", checkIsoMedia}, FormatCheck{u"heic", checkIsoMedia}, FormatCheck{u"mp3", checkMp3},   FormatCheck{u"db", checkSqlite},
    FormatCheck{u"7z", checkSevenZip},  FormatCheck{u"rar", checkRar},   FormatCheck{u"gz", checkGzip},
    FormatCheck{u"tif", checkTiff},  FormatCheck{u"cr2", checkTiff},     FormatCheck{u"mkv", checkEbml},
    FormatCheck{u"flac", checkFlac}, FormatCheck{u"ogg", checkOgg},      FormatCheck{u"psd", checkPsd},
    FormatCheck{u"rtf", checkRtf},   FormatCheck{u"ole", checkOle2},     FormatCheck{u"pst", checkPst},
    FormatCheck{u"eml", checkEml},   FormatCheck{u"exe", checkPe},
};

}  // namespace

// A linear pass with an exact, case-sensitive match, so "JPG" finds nothing where "jpg" does; the
// returned pointer is into the static table and stays valid for the program's life.
const FormatCheck* formatCheckFor(std::u16string_view extension) {
    for (const FormatCheck& check : kChecks)
        if (check.extension == extension) return &check;
    // Any extension outside the table, such as "txt", lands here, so callers must test for null
    // before calling check.
    return nullptr;
}

}  // namespace quillon
