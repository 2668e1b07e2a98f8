// The table of commands is the one list of hostkit's subcommands: --help,
// the unknown command's message and the man page name exactly its rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hkcmd/command.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"

namespace {

using Listing = std::vector<std::pair<std::string, std::string>>;  // name, purpose

Listing TableListing() {
    Listing rows;
    for (const hkcmd::Command& command : hkcmd::Commands())
        rows.emplace_back(command.Name, command.Purpose);
    return rows;
}

std::set<std::string> TableNames() {
    std::set<std::string> names;
    for (const hkcmd::Command& command : hkcmd::Commands()) names.insert(command.Name);
    return names;
}

// The lines of `text` after the line `heading` up to the first empty one.
std::vector<std::string> LinesUnder(const std::string& text, const std::string& heading) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside && line.empty()) break;
        if (inside) lines.push_back(line);
        inside |= line == heading;
    }
    return lines;
}

// "  NAME   PURPOSE" lines as (NAME, PURPOSE).
Listing NamesAndPurposes(const std::vector<std::string>& lines) {
    Listing rows;
    for (const std::string& line : lines) {
        const size_t name = line.find_first_not_of(' ');
        const size_t gap = line.find(' ', name);
        const size_t purpose = line.find_first_not_of(' ', gap);
        if (name != 2 || gap == std::string::npos || purpose == std::string::npos) {
            ADD_FAILURE() << "not a command's line: '" << line << "'";
            continue;
        }
        rows.emplace_back(line.substr(name, gap - name), line.substr(purpose));
    }
    return rows;
}

std::string ManPage() {
    std::ifstream in(HOSTKIT_MAN_PAGE_FILE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The man page's section `name` (".SH NAME" up to the next .SH), by lines.
std::vector<std::string> ManSection(const std::string& page, const std::string& name) {
    std::istringstream in(page);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".SH ", 0) == 0) {
            if (inside) break;
            inside = line == ".SH " + name;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

TEST(HostkitCommands, HelpAndTheUnknownCommandListExactlyTheTable) {
    const Listing table = TableListing();
    ASSERT_FALSE(table.empty());

    ChildResult help = RunProgram({HostkitBinary(), "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(NamesAndPurposes(LinesUnder(help.out, "Subcommands:")), table) << help.out;

    // Its own layout: each name padded to 9 columns, in the table's order.
    ChildResult unknown = RunProgram({HostkitBinary(), "frobnicate"});
    EXPECT_EQ(unknown.status, hkcmd::kStatusUsage);
    std::string expected = "Error: unknown command 'frobnicate'\nCommands:\n";
    for (const auto& [name, purpose] : table)
        expected +=
            "  " + name + std::string(name.size() < 9 ? 9 - name.size() : 0, ' ') + purpose + "\n";
    expected += "Run with --help for more information.\n";
    EXPECT_EQ(unknown.err, expected);
    EXPECT_EQ(unknown.out, "");
}

// Each row's options make a command line of their own: its --help begins
// with the row's purpose and ends with statuses that speak of it, the
// common ones where they name it, else its own.
TEST(HostkitCommands, EachCommandsHelpIsItsRows) {
    const std::string top = RunProgram({HostkitBinary(), "--help"}).out;
    const std::string common = top.substr(std::min(top.find("\nExit status:\n"), top.size()));
    ASSERT_FALSE(common.empty()) << top;
    for (const auto& [name, purpose] : TableListing()) {
        SCOPED_TRACE(name);
        ChildResult r = RunProgram({HostkitBinary(), name, "--help"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), purpose);
        EXPECT_NE(r.out.find("\nUsage: hostkit " + name + " "), std::string::npos) << r.out;
        const size_t at = r.out.find("\nExit status:\n");
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string statuses = r.out.substr(at);
        if (statuses == common) {
            EXPECT_NE(common.find(" " + name + ":"), std::string::npos) << "not named in" << common;
        }
    }
}

// The SYNOPSIS has a form for every command and none for another; the
// DESCRIPTION a subsection named after each (its other subsections are
// named in words: "Game and root directories", "Several games").
TEST(HostkitCommands, ManPageNamesExactlyTheTablesCommands) {
    const std::string page = ManPage();
    ASSERT_FALSE(page.empty()) << HOSTKIT_MAN_PAGE_FILE;

    std::set<std::string> synopsis;
    bool formOfSeveral = false;  // ".B hostkit" alone: the next line names the commands
    for (const std::string& line : ManSection(page, "SYNOPSIS")) {
        const std::vector<std::string> words = Words(line);
        if (formOfSeveral && !words.empty() && words[0] == ".BR") {
            for (size_t i = 1; i < words.size(); ++i)
                if (words[i] != "|") synopsis.insert(words[i]);
        }
        formOfSeveral = words.size() == 2 && words[0] == ".B" && words[1] == "hostkit";
        if (words.size() == 3 && words[0] == ".B" && words[1] == "hostkit")
            synopsis.insert(words[2]);
    }
    EXPECT_EQ(synopsis, TableNames());

    std::set<std::string> sections;
    for (const std::string& line : ManSection(page, "DESCRIPTION")) {
        const std::vector<std::string> words = Words(line);
        if (words.size() == 2 && words[0] == ".SS") sections.insert(words[1]);
    }
    EXPECT_EQ(sections, TableNames());
}

}  // namespace
