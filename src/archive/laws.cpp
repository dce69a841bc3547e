// The archive definitions and the compare-program settings held in memory.
#include "archive/laws.h"

#include <cstring>

namespace {

// Keeps the archive definitions and the compare settings in order: fills in defaults, makes loaded
// texts end in a zero and tells which definitions are complete. It also tracks which ones were
// switched on for this run only, as one bit each in laws_on_for_run. laws_enable_for_run sets that
// bit together with enabled, and law_enabled_by_user clears it again. laws_as_saved then switches
// off the definitions still marked, in its copy only.
void terminate(char* field, size_t size) {
    field[size - 1] = '\0';
}

}  // namespace

std::string law_text(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

void laws_set_defaults() {
    for (ArchiveLaw& law : settings().archive_laws) {
        // Clears enabled and the program names too, so a default definition is off and
        // law_complete turns it down.
        std::memset(&law, 0, sizeof law);
        // The count takes in the closing zero: 12 dashes and one more byte make 13.
        std::memcpy(law.type_name, "------------", 13);
        std::memcpy(law.name_mask, "????????", 9);
        std::memcpy(law.ext_mask, "   ", 4);
        law.list_order = 1;
        law.delete_order = 1;
        law.extract_order = 1;
        law.add_order = 1;
    }
    std::memset(&settings().compare_law, 0, sizeof settings().compare_law);
    std::memcpy(settings().compare_law.compare_program, "FC.EXE", 7);
}

void laws_terminate_texts() {
    for (ArchiveLaw& law : settings().archive_laws) {
        terminate(law.type_name, sizeof law.type_name);
        terminate(law.name_mask, sizeof law.name_mask);
        terminate(law.ext_mask, sizeof law.ext_mask);
        char* texts[] = {law.list_program,    law.list_params,    law.list_template,
                         law.delete_program,  law.delete_params,  law.delete_template,
                         law.extract_program, law.extract_params, law.extract_template,
                         law.add_program,     law.add_params,     law.add_template};
        // The array holds plain pointers, whose sizeof is not the field's, so the shared field
        // size is passed.
        for (char* text : texts) terminate(text, MAX_LAW_TEXT);
    }
    terminate(settings().compare_law.compare_program,
              sizeof settings().compare_law.compare_program);
    terminate(settings().compare_law.compare_params, sizeof settings().compare_law.compare_params);
    terminate(settings().compare_law.compare_template,
              sizeof settings().compare_law.compare_template);
}

bool law_complete(const ArchiveLaw& law) {
    // The add law is not asked for, so a definition without an add program can still be complete.
    for (const char* field : {law.list_program, law.list_template, law.delete_program,
                              law.delete_template, law.extract_program, law.extract_template}) {
        if (field[0] == '\0') return false;
    }
    return true;
}

int laws_enable_for_run() {
    int count = 0;
    for (int i = 0; i < ARCHIVE_LAW_COUNT; ++i) {
        ArchiveLaw& law = settings().archive_laws[i];
        // One that is on already gets no bit, so laws_as_saved leaves it on.
        if (law.enabled != 0 || !law_complete(law)) continue;
        law.enabled = 1;
        settings().laws_on_for_run = uint16_t(settings().laws_on_for_run | 1U << i);
        ++count;
    }
    return count;
}

void law_enabled_by_user(int index) {
    if (index >= 0 && index < ARCHIVE_LAW_COUNT)
        settings().laws_on_for_run = uint16_t(settings().laws_on_for_run & ~(1U << index));
}

void laws_as_saved(ArchiveLaw (&out)[ARCHIVE_LAW_COUNT]) {
    // out refers to the whole array, so its sizeof spans every record.
    std::memcpy(out, settings().archive_laws, sizeof out);
    for (int i = 0; i < ARCHIVE_LAW_COUNT; ++i) {
        if ((settings().laws_on_for_run >> i & 1U) != 0) out[i].enabled = 0;
    }
}
