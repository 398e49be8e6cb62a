// The real backends of this machine, built and installed by a program's main before its
// start-up steps.
#pragma once

#include <string>

#include "platform/devices.h"

namespace platform {

/// The host set: the terminal console, the real file system, the sleeping clock, the local
/// date, the PC speaker and the BIOS data of this machine. Ports and graphics are the
/// program's to add. Every call gives the same devices.
Devices HostDevices();

/// Reads the SPEAKER setting of the environment into the host speaker. False, with `error`
/// naming the values there are, when it names no backend.
bool ChooseSpeakerFromEnvironment(std::string& error);

/// Installs `devices` and the signal handlers that restore the terminal and silence the
/// speaker on every way out.
void InstallHostDevices(const Devices& devices);

/// Writes out the console, restores the terminal and the speaker, and returns `exit_code`
/// for main to return.
int FinishProgram(int exit_code);

}  // namespace platform
