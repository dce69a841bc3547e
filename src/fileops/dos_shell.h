// The DOS shell command: the user's command interpreter runs while ZEP waits, its working
// files closed and protected, and ZEP comes back to the same list.
//
// Contract:
// - The interpreter is COMSPEC (the DOS layer always has one: the host's COMSPEC, else
//   $SHELL), started without arguments in the host directory of the DOS current
//   directory, with the screen handed over (RUN_SHELL).
// - The reminder "Type EXIT to return to ZEP." comes before the user's prompt: a PROMPT
//   variable gets "Type EXIT to return to ZEP.$_" in front of its value; for bash the
//   reminder is printed by PROMPT_COMMAND (which runs before every prompt, whatever the
//   startup files make of PS1), for zsh it is put in front of PS1. Every variable is put
//   back afterwards.
// - While the interpreter runs, the capture file and the store files are closed, hidden
//   and read-only, and the working directories hidden. Afterwards they must come back
//   normal, open and at their offsets, with the lengths they had; otherwise ZEP says so
//   and ends with exit code 255 (the exit routine removes every working file).
#pragma once

// The prompt texts put in front of the user's own.
inline constexpr const char* DOS_SHELL_REMINDER = "Type EXIT to return to ZEP.";

void dos_shell();
// How dos_shell ends ZEP when its working files were damaged (tests replace it).
void dos_shell_set_exit(void (*exit_routine)(int code));
void dos_shell_reset();
