// quorvel-cli: a headless front end over the core for scripted and batch work.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes on every platform: text mode would turn the language
    // template's CR LF into CR CR LF and every other line end into CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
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
