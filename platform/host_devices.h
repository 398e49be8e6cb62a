// The real backends of this machine, installed by a program's main before its start-up steps.
#pragma once

namespace platform {

/// Installs the terminal console, the real file system, the sleeping clock, the local date,
/// the PC speaker and the BIOS data of this machine, and the signal handlers that restore
/// the terminal and silence the speaker on every way out.
void InstallHostDevices();

/// Writes out the console, restores the terminal and the speaker, and returns `exit_code`
/// for main to return.
int FinishProgram(int exit_code);

}  // namespace platform
