// quillon catalog add|list FILE: writing and reading the signature catalogues that
// carving uses.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "raw/SignatureCatalogue.h"
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "base/NameCodec.h"

namespace quillon::cli {

namespace {

constexpr const char* kCatalogHelp =
    "usage: quillon catalog add FILE --ext EXT --start BYTES [--start-offset N] [--end BYTES]\n"
    "                               [--size-offset N --size-bytes N [--header-size N] [--includes-header]]\n"
    "                               [--approx N] [--skip N] [--category NAME]\n"
    "       quillon catalog list FILE\n"
    "\n"
    "A catalogue is a file of 173-byte records, one per file type, that 'quillon carve'\n"
    "reads. 'add' appends one record (the file is made when missing); 'list' prints them.\n"
    "  --ext EXT          the extension without its dot; 4 characters are kept\n"
    "  --start BYTES      the starting signature: hexadecimal bytes with commas, \"0x\"\n"
    "                     optional, at most 10 (\"FF,D8,FF\"); 2A matches any byte\n"
    "  --start-offset N   where the starting signature lies in its 512-byte sector (0)\n"
    "  --end BYTES        the ending signature, the same way (none)\n"
    "  --size-offset N    where a file's size lies in its first sector, and in how many\n"
    "  --size-bytes N     little-endian bytes (1, 2, 4 or 8); for types without an end\n"
    "  --header-size N    bytes to add to that size ...\n"
    "  --includes-header  ... unless it already counts them\n"
    "  --approx N         the approximate (and largest) size of a file, in bytes (0)\n"
    "  --skip N           bytes to pass over after a file is found (0)\n"
    "  --category NAME    the folder its files are listed and written under\n"
    "Numbers are decimal and fit 32 bits.\n";

// An absent option also yields nullopt, and callers turn that into 0 with value_or. An
// out-of-range number records its own problem. Example: "--approx 3000000000" is above INT32_MAX
// and fails.
std::optional<std::int32_t> number32(Arguments& arguments, const std::string& option) {
    const auto value = arguments.number(option);
    if (!value) return std::nullopt;
    if (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()) {
        arguments.fail(option + " does not fit 32 bits");
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

// Only a given option is checked. The text is parsed and thrown away here; appendRecord receives
// the raw text.
void checkSignature(Arguments& arguments, const std::string& option) {
    const auto text = arguments.value(option);
    if (text && !parseSignature(*text).clean)
        arguments.fail(option + " wants hexadecimal bytes with commas, not \"" + *text + "\"");
}

// Every number32 call runs even after an earlier problem. fail() keeps only the first message, so
// the reported problem is the earliest one found.
int addRecord(const std::vector<std::string>& words) {
    Arguments arguments("catalog", words, {"--includes-header"},
                        {"--ext", "--start", "--start-offset", "--end", "--size-offset", "--size-bytes",
                         "--header-size", "--approx", "--skip", "--category"});
    if (arguments.ok() && arguments.positional().size() != 1) arguments.fail("add expects exactly one FILE");
    if (arguments.ok() && !arguments.has("--ext")) arguments.fail("--ext EXT is required");
    if (arguments.ok() && !arguments.has("--start")) arguments.fail("--start BYTES is required");
    checkSignature(arguments, "--start");
    checkSignature(arguments, "--end");

    CatalogueForm form;
    form.extension = utf8ToUtf16(arguments.value("--ext").value_or(""));
    form.startSignature = arguments.value("--start").value_or("");
    form.endSignature = arguments.value("--end").value_or("");
    form.startOffset = number32(arguments, "--start-offset").value_or(0);
    form.sizeFieldOffset = number32(arguments, "--size-offset").value_or(0);
    form.sizeFieldWidth = number32(arguments, "--size-bytes").value_or(0);
    form.headerSize = number32(arguments, "--header-size").value_or(0);
    form.sizeIncludesHeader = arguments.has("--includes-header");
    form.approxSize = number32(arguments, "--approx").value_or(0);
    form.skipSize = number32(arguments, "--skip").value_or(0);
    form.category = utf8ToUtf16(arguments.value("--category").value_or(""));
    // The range check runs only while no earlier problem exists. Otherwise a defaulted 0 or an
    // earlier error message would be replaced.
    if (arguments.ok() && (form.startOffset < 0 || form.startOffset > 511))
        arguments.fail("--start-offset lies in the sector: 0 to 511");
    if (!arguments.ok()) return usageError("catalog", arguments.problem());

    // The record is appended only when the whole command line passed. Any refusal from
    // appendRecord is printed with its message and ends with kExitFailure.
    const AppendResult result = appendRecord(arguments.positional().front(), form);
    if (!result.written) {
        std::fprintf(stderr, "quillon catalog: %s\n", result.message.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

// The loop stops at the array's size even when length claims more. Example: bytes FF D8 FF with
// length 3 give "FF,D8,FF". A length of 0 gives "-". A 4-byte piece holds the two hex digits and
// the terminator.
std::string hexText(const std::array<std::uint8_t, CatalogueRecord::kMaxSignature>& bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < std::min(length, bytes.size()); ++i) {
        char piece[4];
        std::snprintf(piece, sizeof piece, "%02X", bytes[i]);
        text += (i ? "," : "") + std::string(piece);
    }
    return text.empty() ? "-" : text;
}

int listRecords(const std::vector<std::string>& words) {
    // list takes no flags or options, so any "--" word after FILE is reported as unknown.
    Arguments arguments("catalog", words, {}, {});
    if (arguments.ok() && arguments.positional().size() != 1) arguments.fail("list expects exactly one FILE");
    if (!arguments.ok()) return usageError("catalog", arguments.problem());

    std::string problem;
    const auto records = readRecords(arguments.positional().front(), CatalogueKind::User, &problem);
    // An empty result ends with kExitFailure whatever the cause: a read problem or a file without
    // records. The problem text is printed as readRecords left it.
    if (records.empty()) {
        std::fprintf(stderr, "quillon catalog: %s\n", problem.c_str());
        return kExitFailure;
    }
    std::printf("INDEX  EXT   START@OFFSET  END  SIZE@OFFSET  HEADER  APPROX  SKIP  CATEGORY\n");
    for (const CatalogueRecord& r : records) {
        // A negative size offset means the record has no size field, shown as "-". Otherwise the
        // column reads width@offset, for example "4@2".
        const std::string size = r.sizeFieldOffset < 0
                                     ? "-"
                                     : std::to_string(r.sizeFieldWidth) + "@" + std::to_string(r.sizeFieldOffset);
        std::printf("%-5u  %-4s  %s@%d  %s  %s  %d%s  %lld  %lld  %s\n", r.index, utf16ToUtf8(r.extension).c_str(),
                    hexText(r.startSignature, r.startLength).c_str(), r.startOffset,
                    hexText(r.endSignature, r.endLength).c_str(), size.c_str(), r.headerSize,
                    r.sizeIncludesHeader ? " (included)" : "", static_cast<long long>(r.approxSize),
                    static_cast<long long>(r.skipSize), utf16ToUtf8(r.category).c_str());
    }
    return kExitOk;
}

}  // namespace

int runCatalog(const std::vector<std::string>& words) {
    // With no words at all, the help goes to stderr as a usage error, not to stdout.
    if (words.empty()) {
        std::fputs(kCatalogHelp, stderr);
        return kExitUsage;
    }
    // "-h" counts only as the first word, while "--help" counts anywhere. So "catalog add --help"
    // also prints the help.
    if (words[0] == "-h" || std::find(words.begin(), words.end(), "--help") != words.end())
        return printHelp({kCatalogHelp});
    // The subcommand word is dropped, so addRecord and listRecords see FILE as their first
    // positional.
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    if (words[0] == "add") return addRecord(rest);
    if (words[0] == "list") return listRecords(rest);
    return usageError("catalog", "the first word is add or list, not \"" + words[0] + "\"");
}

}  // namespace quillon::cli
