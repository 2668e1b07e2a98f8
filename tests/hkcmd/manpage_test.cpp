// hostkit's man page and --version, against the one version the build has.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/navrank.h"
#include "tests/support/hostkitrun.h"
#include "tests/support/isolate.h"

namespace {

std::string ManPage() {
    std::ifstream in(HOSTKIT_MAN_PAGE_FILE);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HostkitManPage, VersionIsTheOneTheProgramShows) {
    const std::string page = ManPage();
    ASSERT_FALSE(page.empty());
    const std::string title = page.substr(0, page.find('\n'));
    EXPECT_NE(title.find(std::string("\"hostkit ") + NAVRANK_VERSION + "\""), std::string::npos)
        << title;
    ChildResult v = RunProgram({HostkitBinary(), "--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind(std::string("hostkit ") + NAVRANK_VERSION + " (host kit ", 0), 0u)
        << v.out;
    EXPECT_EQ(page.find("@NAVRANK_"), std::string::npos) << "a placeholder left unconfigured";
    EXPECT_EQ(page.find("@HOSTKIT_"), std::string::npos) << "a placeholder left unconfigured";
}

// Each form of the SYNOPSIS is one line of its own: a form that starts
// before the one above has ended runs the two together.
TEST(HostkitManPage, SynopsisFormsAreSeparated) {
    const std::string page = ManPage();
    const size_t start = page.find(".SH SYNOPSIS\n");
    const size_t end = page.find(".SH ", start + 1);
    ASSERT_NE(start, std::string::npos);
    std::istringstream lines(page.substr(start, end - start));
    std::string line;
    int forms = 0;
    bool open = false;
    while (std::getline(lines, line)) {
        if (line.rfind(".B hostkit", 0) == 0) {
            EXPECT_FALSE(open) << "form before a .br: " << line;
            open = true;
            ++forms;
        } else if (line == ".br") {
            open = false;
        }
    }
    EXPECT_GE(forms, 8);
}

}  // namespace
