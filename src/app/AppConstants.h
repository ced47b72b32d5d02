#pragma once

// Client name towards the simulator, menu title, and base name of the log and settings files.
inline constexpr const char kAppDisplayName[] = "Zelnora Ethernet Radios";
// Name of the lock that keeps one instance running (fixed for every build).
inline constexpr const char kSingleInstanceMutexName[] = "{6B1C2E4F-8A3D-4E57-9C21-5F0D7A3B9E64}";
