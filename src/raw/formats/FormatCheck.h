// Format checks: each confirms that a carving candidate is a file of its type and
// finds where the file truly ends by walking the format's own structure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

class CandidateBytes;

enum class CheckOutcome {
    NotThisType,  // the start is not one of the type's files: the candidate is dropped
    Damaged,      // the start holds but the structure breaks before its end
    Whole,        // walked to its end
};

struct CheckResult {
    CheckOutcome outcome = CheckOutcome::NotThisType;
    // Whole: the file's length. Damaged: the bytes that held, or 0 to keep the length
    // the signatures gave.
    std::int64_t length = 0;
    // A closer name than the record's ("docx" for a zip), empty when there is none.
    std::u16string extension;
    // Whole: the walk went through the file's own structure to its last byte. A
    // length a header claims (a size field, an allocation table) is not walked: the
    // bytes it takes in may belong to other files when the file was cut.
    bool walked = true;
};

inline CheckResult notThisType() { return {}; }
inline CheckResult damaged(std::int64_t length) { return {CheckOutcome::Damaged, length, {}, false}; }
inline CheckResult whole(std::int64_t length, std::u16string extension = {}) {
    return {CheckOutcome::Whole, length, std::move(extension), true};
}
inline CheckResult claimed(std::int64_t length, std::u16string extension = {}) {
    return {CheckOutcome::Whole, length, std::move(extension), false};
}

using FormatCheckFunction = CheckResult (*)(CandidateBytes& bytes);

struct FormatCheck {
    std::u16string_view extension;  // the default catalogue's record it serves
    FormatCheckFunction check;
};

// The check for a default catalogue record of this extension; null when it has none.
const FormatCheck* formatCheckFor(std::u16string_view extension);

CheckResult checkJpeg(CandidateBytes& bytes);
CheckResult checkPng(CandidateBytes& bytes);
CheckResult checkGif(CandidateBytes& bytes);
CheckResult checkBmp(CandidateBytes& bytes);
CheckResult checkRiff(CandidateBytes& bytes);
CheckResult checkPdf(CandidateBytes& bytes);
CheckResult checkZip(CandidateBytes& bytes);
CheckResult checkIsoMedia(CandidateBytes& bytes);
CheckResult checkMp3(CandidateBytes& bytes);
CheckResult checkSqlite(CandidateBytes& bytes);
CheckResult checkSevenZip(CandidateBytes& bytes);
CheckResult checkRar(CandidateBytes& bytes);
CheckResult checkGzip(CandidateBytes& bytes);
CheckResult checkTiff(CandidateBytes& bytes);
CheckResult checkEbml(CandidateBytes& bytes);
CheckResult checkFlac(CandidateBytes& bytes);
CheckResult checkOgg(CandidateBytes& bytes);
CheckResult checkPsd(CandidateBytes& bytes);
CheckResult checkRtf(CandidateBytes& bytes);
CheckResult checkOle2(CandidateBytes& bytes);
CheckResult checkPst(CandidateBytes& bytes);
CheckResult checkEml(CandidateBytes& bytes);
CheckResult checkPe(CandidateBytes& bytes);

}  // namespace quillon
