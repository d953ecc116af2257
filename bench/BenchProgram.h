#pragma once
// The program's global objects and thread 1's dictionary as the program sets them up, without the
// main frame, for benchmarks that run its windows: English, "sqlite.db" in the current folder.

void startProgramForBench();
