#include "app/navrank.h"

#include <langinfo.h>
#include <strings.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "app/score.h"
#include "kit/core/gamefile.h"
#include "kit/core/lifecycle.h"
#include "kit/core/message.h"
#include "kit/core/textmode.h"
#include "kit/data/loadseq.h"

using namespace hostkit;

int UseAltFormula = 0;
int WriteScoreFile = 0;
int TotalOnly = 0;
FILE* ReportFile = nullptr;

void ShowUsage() {
    fputs(
        "Usage: navrank [options] [GameDirectory [RootDirectory]]\n\n"
        "Valid options are:\n"
        "   -h    print help screen\n"
        "   -v    print version and exit\n"
        "   -f    write scores to navrank.txt\n"
        "   -a    use alternative formula\n"
        "   -t    write total score only\n",
        KitStdout());
}

void ShowVersion() {
    fprintf(KitStdout(), "Version %s (%s)\n", ProductBuild, ProductDate);
    fputs("\n", KitStdout());
}

int ParseOptions(int argc, char** argv) {
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        // Only the second character counts: -abc is -a, -help is -h.
        switch (argv[i][1]) {
            case '?':
            case 'H':
            case 'h': ShowUsage(); exit(FinishRun(0));
            case 'v': ShowVersion(); exit(FinishRun(0));
            case 'a': UseAltFormula = 1; break;
            case 'f': WriteScoreFile = 1; break;
            case 't': TotalOnly = 1; break;
            default: ReportError("command-line error: unknown option %s", argv[i]); return 0;
        }
    }
    int n = argc - i;
    if (n != 1 && n != 2) {
        ReportError("command-line error: parameter expected");
        return 0;
    }
    GameDirectory = argv[i];
    if (n == 2) RootDirectory = argv[i + 1];
    // Before NAVRANK.TXT: neither file may be touched while another run owns them.
    if (!LockGameDirectory(RunLockWaitMilliseconds)) return 0;
    if (WriteScoreFile) {
        ReportFile = CreateGameFile("NAVRANK.TXT", FO_GAMEDIR | FO_TEXT);
        if (!ReportFile) return 0;
    }
    return 1;
}

int OpenToolLog() {
    LogFile = CreateGameFile("NAVRANK.LOG", FO_GAMEDIR | FO_TEXT);
    return LogFile != nullptr;
}

int FinishRun(int status) {
    int ok = 1;
    if (ReportFile && ReportFile != KitStdout()) {
        ok = CloseGameFile(ReportFile) && ok;
        ReportFile = KitStdout();
    }
    ok = FlushConsole() && ok;
    // The log last, so it records the other failures while it still works.
    if (LogFile) ok = CloseGameFile(LogFile) && ok;
    UnlockGameDirectory();
    return ok ? status : -1;
}

namespace {

int LocaleIsUtf8() {
    const char* previous = setlocale(LC_CTYPE, nullptr);
    char saved[64] = "C";
    if (previous && strlen(previous) < sizeof saved) strcpy(saved, previous);
    int utf8 = 0;
    if (setlocale(LC_CTYPE, "")) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
    }
    // Only the answer is wanted: the rest of the run keeps the C locale.
    setlocale(LC_CTYPE, saved);
    return utf8;
}

}  // namespace

int ConsoleWantsUtf8(const char* charsetSetting, int isTerminal) {
    if (charsetSetting) {
        if (strcasecmp(charsetSetting, "utf8") == 0 || strcasecmp(charsetSetting, "utf-8") == 0)
            return 1;
        if (strcasecmp(charsetSetting, "cp437") == 0) return 0;
    }
    return isTerminal && LocaleIsUtf8();
}

void ChooseConsoleCharset() {
    int utf8 = ConsoleWantsUtf8(getenv("NAVRANK_CHARSET"), isatty(STDOUT_FILENO));
    SetConsoleCharset(utf8 ? CONSOLE_UTF8 : CONSOLE_CP437);
}

int NavrankMain(int argc, char** argv) {
    // Before any file is opened: a closed console must never become the log.
    if (GuardStandardDescriptors() < 0) return -1;
    // A file-size limit then fails a write, which is reported, instead of
    // killing the run with its files half written.
    signal(SIGXFSZ, SIG_IGN);
    ChooseConsoleCharset();
    ReportFile = KitStdout();
    fprintf(KitStdout(), "\nArmadex Score %s, written by the navrank developers\n\n",
            ProductVersion);
    KitStartup();
    if (!ParseOptions(argc, argv)) return FinishRun(-1);
    if (!OpenToolLog()) return FinishRun(-1);
    ReportInfo("loading data...");
    if (!LoadGlobalData()) return FinishRun(-1);
    if (!LoadGameData()) return FinishRun(-1);
    ComputeScores();
    KitShutdown();
    return FinishRun(0);
}
