// Writes the default ZEP.SAV installed with ZEP: the ready archive definitions and the
// default compare-program settings, 9130 bytes. Run at build time: default_settings FILE.
#include <cstdio>

#include "archive/law_programs.h"
#include "archive/laws.h"
#include "base/settings.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: default_settings FILE\n");
        return 2;
    }
    // Where the packages put them; ZEP looks each program up again when it loads the file.
    laws_set_ready("Z:\\USR\\BIN");
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool written =
        std::fwrite(settings().archive_laws, sizeof settings().archive_laws, 1, out) == 1 &&
        std::fwrite(&settings().compare_law, sizeof settings().compare_law, 1, out) == 1;
    written = std::fclose(out) == 0 && written;
    if (!written) std::perror(argv[1]);
    return written ? 0 : 1;
}
