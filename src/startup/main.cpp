// ZEP: finds duplicate files.
#include "startup/startup.h"

int main(int argc, char** argv) {
    return zep_main(argc, argv);
}
