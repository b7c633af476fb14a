#pragma once

// Prepares the library for a process: the arccos table of the colour-space
// conversions, the image-format manager with its built-in formats, and the
// metadata record templates (registered as variant run types 11 to 37 after
// the eleven built-in ones). It runs while the library loads, before main;
// calling it again is harmless. Every step runs once per process: later
// calls, from any thread, change nothing and allocate nothing. A failed
// arccos allocation stores nothing (the conversions compute the angles
// directly) and is retried by the next call.
void InitLibraryAndRecordTemplates();
