// Catalogue files: a plain run of 173-byte records, appended one at a time by the
// settings form and read whole when carving starts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "raw/CatalogueForm.h"
#include "raw/CatalogueRecord.h"
#include "raw/SignatureKey.h"

namespace quillon {

class WorkerHost;

struct AppendResult {
    bool written = false;
    std::string message;  // what the form shows, success included
};

// Appends the form's record at the end of `path` (created when missing). Nothing is
// written when the form is refused.
AppendResult appendRecord(const std::filesystem::path& path, const CatalogueForm& form);

enum class CatalogueKind { Default, User };
enum class LoadResult { Loaded, Skipped, Refused };

// Reads every record of a catalogue and adds its key and entry to `settings`, numbered
// after those already there. A default catalogue that cannot be opened is skipped
// silently; every other failure is told to the host.
LoadResult loadCatalogue(const std::filesystem::path& path, CatalogueKind kind, CarveSettings& settings,
                         WorkerHost& host);

// One record's key and entry, numbered after those already in `settings`.
void addToSettings(const CatalogueRecord& record, CarveSettings& settings);

// The records of a catalogue as loading reads them; empty when it is refused.
std::vector<CatalogueRecord> readRecords(const std::filesystem::path& path, CatalogueKind kind, std::string* problem);

// "FileSetting.txt" beside the running program, or in the installed data folder.
std::filesystem::path defaultCataloguePath();

}  // namespace quillon
