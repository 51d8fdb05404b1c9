// quorvel-cli: a headless front end over the core for scripted and batch work.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/cli.h"

int main(int argc, char** argv) {
    return quorvel::cli::run(argc, argv);
}
