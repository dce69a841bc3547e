// The archive definitions and compare-program settings (the records kept in ZEP.SAV, held in
// the settings of base/settings.h): their defaults and the reading of their text fields.
#pragma once

#include <cstddef>
#include <string>

#include "base/settings.h"

// Text of a fixed field, cut at its zero or at the end of the field.
std::string law_text(const char* field, size_t size);
void laws_set_defaults();  // the defaults a new ZEP.SAV gets
// Size of the 68-byte text fields (programs, parameters, templates).
inline constexpr size_t MAX_LAW_TEXT = 68;
// Puts a zero into the last byte of every text field, so that a damaged file (a field
// without its zero) can never make a reader run past the field. Called after loading.
void laws_terminate_texts();

// A definition that can take part in a scan and in the commands on its members: its list,
// delete and extract laws each name a program and hold their converted parameters.
bool law_complete(const ArchiveLaw& law);
// /a: switches on, for this run only, every complete definition that is off. Their number.
int laws_enable_for_run();
// The user changed definition i's Enabled setting in the editor: from now on it is saved
// as it stands.
void law_enabled_by_user(int index);
// The definitions as ZEP.SAV holds them: those /a switched on stay off there.
void laws_as_saved(ArchiveLaw (&out)[ARCHIVE_LAW_COUNT]);
