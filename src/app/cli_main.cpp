// quorvel-cli: a headless front end over the core for scripted and batch work.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes on every platform: text mode would turn the language
    // template's CR LF into CR CR LF and every other line end into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    // Output is UTF-8, as on every platform; a console shows it as such while
    // the verb runs, and gets its own code page back after.
    static const UINT console_page = ::GetConsoleOutputCP();
    if (console_page != 0 && console_page != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit([] { ::SetConsoleOutputCP(console_page); });
#endif
#ifdef __GLIBC__
    // A verb runs once and ends: memory freed by one document is reused for the
    // next instead of going back to the system and faulting in afresh.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 1 << 20);
#endif
    return quorvel::cli::run(argc, argv);
}
