// ZEP: finds duplicate files.
#include "base/exit.h"
#include "startup/startup.h"

int main(int argc, char** argv) {
    program_exit(zep_main(argc, argv));
}
