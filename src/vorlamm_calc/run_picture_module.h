#pragma once
// The one entry point of vorlamm-calc's picture module, a library loaded at run time.

#if defined(_WIN32)
#define VORLAMM_PICTURE_EXPORT __declspec(dllexport)
#else
#define VORLAMM_PICTURE_EXPORT __attribute__((visibility("default")))
#endif

// The name the loader looks the entry point up by.
#define VORLAMM_PICTURE_ENTRY "vorlamm_draw_run_picture"

extern "C" {
// Draws the output files `outFiles[0..count)` (names in the folder `Dir`) into `picture`
// (.png or .svg), stacked when `stack` is non-zero; XY files take the spectrometer
// frequency of the spin-system file `inFile` in `Dir`. Prints a failure on standard error
// and returns the exit status: 0, or 1.
using VorlammDrawRunPicture = int (*)(const char* Dir, const char* inFile, const char* const* outFiles,
                                      int count, int stack, const char* picture);
VORLAMM_PICTURE_EXPORT int vorlamm_draw_run_picture(const char* Dir, const char* inFile,
                                                    const char* const* outFiles, int count, int stack,
                                                    const char* picture);
}
