// One volume of an image, parsed as the results screen parses it, for the commands
// that look inside volumes (ls, recover, search).
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "cli/Arguments.h"
#include "disk/readWriteInterface.h"
#include "results/VolumeWorkspace.h"

namespace quillon::cli {

class TerminalProgress;

struct VolumeSession : VolumeWorkspace {
    std::unique_ptr<readWriteInterface> reader;
};

// Records a problem with `--volume N` or with the scan flags (--gpt, --mbr and
// --deep exclude each other).
void checkVolumeChoice(Arguments& arguments);

// Row `--volume N` of the volume list of an open image (the GPT with --gpt, the MBR
// with --mbr, the deep scan with --deep), numbered as `quillon volumes` numbers it;
// nullopt after telling the host why.
std::optional<VolumeInfo> chooseVolume(Arguments& arguments, readWriteInterface& reader, TerminalProgress& host);

// Opens the image and takes row `--volume N` of the volume list (as chooseVolume);
// `--fs KIND` names the file system when the volume's own structure no longer does. The engine is made but nothing is parsed yet. Null
// after telling the host why; `exitStatus` says how to end.
std::unique_ptr<VolumeSession> prepareVolume(Arguments& arguments, TerminalProgress& host, int& exitStatus);

// prepareVolume, then the parse in `--mode` (standard, deep, or advanced with
// `--entry I --spc S [--heap J] [--max K]`, the choices 'quillon entries' lists).
std::unique_ptr<VolumeSession> openVolume(Arguments& arguments, TerminalProgress& host, int& exitStatus);

// Whether the volume's kind has an advanced mode; the host is told when it has none.
bool hasAdvancedMode(const VolumeSession& session, TerminalProgress& host);

// A command's own flags and options with those of every command that parses a volume.
std::set<std::string> withVolumeFlags(std::set<std::string> own);
std::set<std::string> withVolumeOptions(std::set<std::string> own);
// The help lines of the advanced mode.
extern const char* const kAdvancedHelp;
// The help lines of --gpt, --mbr and --deep.
extern const char* const kScanHelp;

// An entry named by its path below the volume item ("Docs\a.txt" or "Docs/a.txt");
// names match exactly, or ignoring case when nothing matches exactly. `canonical`
// gets the path as the volume spells it.
RecordRef resolvePath(VolumeSession& session, const std::string& path, std::u16string* canonical = nullptr);

}  // namespace quillon::cli
