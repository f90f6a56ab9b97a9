// Memory figures of the machine, for the checks before the solver's large allocations:
// on Linux (and with the usual overcommit) an allocation far beyond the memory succeeds
// and the process is ended later, when the pages are touched, so the work arrays are
// checked against the figures first.
#pragma once

#include <cstdint>
#include <string>

// Bytes a new allocation may take: the system's available memory (MemAvailable, else the
// free pages), or the figure set with SetAvailableMemoryOverride; -1 when unknown.
std::int64_t AvailableMemoryBytes();
// Installed memory in bytes; -1 when unknown.
std::int64_t TotalMemoryBytes();
// Replaces the system's available memory by bytes (-1: the system's figure again), for
// tests and callers that know better. Returns the previous override.
std::int64_t SetAvailableMemoryOverride(std::int64_t bytes);

// Throws SolverMemoryError (Alloc.h) when bytes exceed the available memory; what names
// the arrays in the message.
void CheckAvailableMemory(std::int64_t bytes, const std::string& what);
