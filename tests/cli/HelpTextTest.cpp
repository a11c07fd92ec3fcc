// What is written about the programs beside them (the manual pages, the bash
// completion) names the commands and options their --help texts name, and no others.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/CliRun.h"

namespace quillon {
namespace {

using Options = std::set<std::string>;

// Reads the whole file into a string; a file that cannot be opened yields an empty string, which
// the manual-page test stops on with ASSERT_FALSE.
std::string readText(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// "--word" in a help text; "\-\-word" in a manual page.
Options optionsIn(std::string text) {
    // Each escaped hyphen becomes a plain one first, so "\-\-mode" and "--mode" both give
    // "--mode". The pattern then needs a lowercase letter right after the two hyphens, so a bare
    // "--" is skipped, and the set drops repeats.
    text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
    Options found;
    const std::regex option("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// The lines of a manual page from `heading` (".SS ls", ".SH OPTIONS") to the next heading.
std::string pageSection(const std::string& page, const std::string& heading) {
    // The heading must fill a whole line that follows a newline, so a longer heading that starts
    // the same way does not match, and a heading on the page's very first line is not found; a
    // missing heading gives an empty string.
    const std::size_t start = page.find("\n" + heading + "\n");
    if (start == std::string::npos) return {};
    // The search starts past the heading line itself (its text plus the two newlines). Any "\n.S"
    // that is not ".SS " or ".SH " is stepped over, so other macros starting with .S stay inside
    // the section; with no later heading the section runs to the end of the page.
    std::size_t end = start + heading.size() + 2;
    while ((end = page.find("\n.S", end)) != std::string::npos && page.compare(end, 5, "\n.SS ") != 0 &&
           page.compare(end, 5, "\n.SH ") != 0)
        ++end;
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Used only in failure messages; every option is followed by a space, the last one included.
std::string joined(const Options& options) {
    std::string text;
    for (const std::string& option : options) text += option + " ";
    return text;
}

// The commands `quillon --help` lists: "  name ARGS  what it does" under "commands:".
std::vector<std::string> commandsOfHelp(const std::string& help) {
    std::vector<std::string> commands;
    // Matches a line indented by exactly two spaces, then a lowercase word and a space; lines
    // indented deeper fail because the third character is not a letter.
    const std::regex line(R"(\n  ([a-z]+) )");
    const std::size_t start = help.find("commands:");
    // Cuts the help from "commands:" to the first blank line after it, or to the end when there is
    // none, so lines after that blank line are never read as commands.
    const std::string listed = help.substr(start, help.find("\n\n", start) - start);
    for (auto it = std::sregex_iterator(listed.begin(), listed.end(), line); it != std::sregex_iterator(); ++it)
        commands.push_back((*it)[1]);
    return commands;
}

TEST(ManPage, QuillonNamesEveryCommandAndOptionOfItsHelp) {
    const std::string page = readText(QUILLON_MAN_DIR "/quillon.1");
    // ASSERT stops here because every section lookup below would come back empty.
    ASSERT_FALSE(page.empty());
    EXPECT_NE(page.find("\"Quillon " QUILLON_VERSION "\""), std::string::npos) << "the page's version";

    const test::CliRun top = test::runQuillon("--help");
    const std::size_t ownOptions = top.out.find("options:");
    ASSERT_NE(ownOptions, std::string::npos) << top.out;
    // Compared as sets in both directions: the OPTIONS section and the help text from "options:"
    // onwards must name exactly the same options.
    EXPECT_EQ(optionsIn(pageSection(page, ".SH OPTIONS")), optionsIn(top.out.substr(ownOptions)));

    const Options volumeOptions = optionsIn(pageSection(page, ".SH VOLUME OPTIONS"));
    Options everyOption;
    const std::vector<std::string> commands = commandsOfHelp(top.out);
    // At least nine commands must be found, so a help layout that the pattern matches on few or no
    // lines fails here rather than skipping the loop.
    EXPECT_GE(commands.size(), 9u) << top.out;
    for (const std::string& command : commands) {
        const std::string section = pageSection(page, ".SS " + command);
        ASSERT_FALSE(section.empty()) << "no .SS " << command;
        const Options help = optionsIn(test::runQuillon(command + " --help").out);
        everyOption.insert(help.begin(), help.end());
        Options documented = optionsIn(section);
        // Each option a command's section names must appear in that command's --help; this runs
        // before the shared volume options are added, so a section need not list them.
        for (const std::string& option : documented)
            EXPECT_TRUE(help.count(option)) << command << ": the page names " << option << ", --help does not";
        // A section that mentions "volume options" is credited with every option of the VOLUME
        // OPTIONS section, so --help may name those without the section repeating them.
        if (section.find("volume options") != std::string::npos)
            documented.insert(volumeOptions.begin(), volumeOptions.end());
        for (const std::string& option : help)
            EXPECT_TRUE(documented.count(option)) << command << ": " << option << " is not in the page, which has "
                                                  << joined(documented);
    }
    // Each shared volume option must be named by at least one command's --help, which everyOption
    // gathers across all commands.
    for (const std::string& option : volumeOptions)
        EXPECT_TRUE(everyOption.count(option)) << "VOLUME OPTIONS names " << option << ", no --help does";
}

TEST(ManPage, WizardNamesTheOptionsOfItsHelp) {
#ifndef QUILLON_WIZARD_PROGRAM
    // Skipped, not failed, when the build defines no wizard program.
    GTEST_SKIP() << "the wizard is not built";
#else
    const std::string page = readText(QUILLON_MAN_DIR "/quillon-wizard.1");
    EXPECT_NE(page.find("\"Quillon " QUILLON_VERSION "\""), std::string::npos) << "the page's version";
    const test::CliRun help = test::runShell(QUILLON_WIZARD_PROGRAM " --help");
    EXPECT_EQ(help.status, 0);
    // Here the whole help output is compared with the OPTIONS section, in both directions.
    EXPECT_EQ(optionsIn(pageSection(page, ".SH OPTIONS")), optionsIn(help.out));
    const test::CliRun version = test::runShell(QUILLON_WIZARD_PROGRAM " --version");
    // The version line must match exactly, trailing newline included.
    EXPECT_EQ(version.out, "quillon-wizard " QUILLON_VERSION "\n");
#endif
}

TEST(Completion, OffersWhatTheHelpTextsName) {
    // The completion is a bash function, so without bash there is nothing to run.
    if (!test::onPath("bash")) GTEST_SKIP() << "bash is not installed";
    struct Case {
        const char* words;  // the command line so far; the last word is being completed
        const char* offered;
    };
    // Each offered list is compared as a set of words; an empty list means nothing may be offered,
    // as for the value after --volume.
    const Case cases[] = {
        {"quillon ", "carve catalog entries export info ls recover search volumes --help --version"},
        {"quillon ls x --body", "--bodyfile"},
        {"quillon ls x --mode ", "advanced deep standard"},
        {"quillon ls x --volume ", ""},
    };
    for (const Case& c : cases) {
        // The program word is the quillon under test; what follows is the case's.
        std::string words = c.words;
        // Exactly the seven characters of "quillon" are replaced, which holds because every case
        // starts with that word.
        words.replace(0, std::string("quillon").size(), QUILLON_CLI);
        // Inside bash, $0 is the completion script and $1 the command line. A trailing space means
        // a new, empty word is being completed, so COMP_CWORD is the word count; otherwise it
        // points at the last word. _quillon fills COMPREPLY, which is sorted and joined with
        // spaces.
        const test::CliRun run = test::runShell(
            "bash -c 'source \"$0\"; read -ra COMP_WORDS <<< \"$1\"; COMP_CWORD=${#COMP_WORDS[@]}; "
            "[[ $1 == *\" \" ]] || COMP_CWORD=$((COMP_CWORD - 1)); _quillon; "
            "printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort | paste -sd\" \"' " +
            test::shellQuoted(QUILLON_COMPLETION) + " '" + words + "'");
        std::istringstream expected(c.offered);
        // Splitting both strings on whitespace into sets makes the comparison ignore order and
        // repeats.
        Options want{std::istream_iterator<std::string>(expected), std::istream_iterator<std::string>()};
        std::istringstream offered(run.out);
        Options got{std::istream_iterator<std::string>(offered), std::istream_iterator<std::string>()};
        EXPECT_EQ(got, want) << c.words << run.err;
    }
}

}  // namespace
}  // namespace quillon
