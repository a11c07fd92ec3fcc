// Where the files the programs ship with (the default signature catalogue, the help
// pages) are found: beside the running program, as in a build tree, or else in the
// data folder of the installed copy.
#pragma once

#include <filesystem>

namespace quillon {

// `name` beside the running program when it is there, else in the installed data
// folder (found from the program's own place first, so a moved installation works,
// then at the place it was installed to). Where it would lie beside the program
// when it is nowhere.
std::filesystem::path programDataFile(const std::filesystem::path& name);

}  // namespace quillon
