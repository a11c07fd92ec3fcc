// quillon search IMAGE --volume N PATTERN: file names matching a glob or a regular expression.

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/EntryListing.h"
#include "cli/TerminalProgress.h"
#include "cli/VolumeSession.h"
#include "base/NameCodec.h"
#include "results/SearchDriver.h"

namespace quillon::cli {

namespace {

constexpr const char* kSearchHelp =
    "usage: quillon search IMAGE --volume N [--gpt | --mbr | --deep] [--mode standard|deep|advanced ...] [--fs KIND] [--formatted] [--json] PATTERN\n"
    "\n"
    "Lists the files anywhere on the volume whose name matches PATTERN, ignoring case.\n"
    "A pattern with \"*\" or \"?\" and no other expression syntax is a glob matched\n"
    "against the whole name ('*.txt', 'IMG_????.JPG', '*.doc|*.xls'); any other pattern\n"
    "is a regular expression (RE2 syntax) found anywhere in the name; \"|\" separates\n"
    "alternatives, so 'jpg|png' finds names containing either. Looking ahead (?=...)\n"
    "and back-references \\1 are refused: every search ends in time.\n";

}  // namespace

// Opens the volume and streams every hit into the listing as the search reports it. The exit
// status reflects only whether the pattern compiled.
int runSearch(const std::vector<std::string>& words) {
    Arguments arguments("search", words, withVolumeFlags({"--help", "--json"}), withVolumeOptions({}));
    if (arguments.has("--help")) return printHelp({kSearchHelp, kScanHelp, kAdvancedHelp});
    if (arguments.ok() && arguments.positional().size() != 2) arguments.fail("expects IMAGE and PATTERN");
    if (arguments.ok() && !arguments.has("--volume")) arguments.fail("--volume N is required");
    checkVolumeChoice(arguments);
    if (!arguments.ok()) return usageError("search", arguments.problem());

    TerminalProgress host;
    int status = kExitOk;
    auto session = openVolume(arguments, host, status);
    if (!session) return status;

    // Hits are listed by their path below the volume item, as ls names entries.
    const std::u16string top = session->tree.itemText(session->volumeItem()) + u"\\";
    EntryListing listing(*session->engine, arguments.has("--json"));
    listing.begin();
    SearchDriver search(*session->engine, session->control, host);
    // The callback runs per hit during run(), so entries are written while the search goes on.
    const bool compiled = search.run(session->tree, utf8ToUtf16(arguments.positional()[1]), [&](const SearchHit& hit) {
        // rfind at position 0 is a prefix test. Hits without the prefix keep their full path.
        const bool underTop = hit.path.rfind(top, 0) == 0;
        listing.entry(utf16ToUtf8(underTop ? hit.path.substr(top.size()) : hit.path), hit.record);
    });
    // The bar is removed before the listing is closed.
    host.finish();
    listing.end();
    // A pattern that does not compile gives kExitFailure, although begin() and end() were still
    // called.
    return compiled ? kExitOk : kExitFailure;
}

}  // namespace quillon::cli
