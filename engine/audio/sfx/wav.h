// WAV images: uncompressed PCM mono, 8 or 16 bits per sample, read into
// plain sample data for the sound front end.
#pragma once

// Reads a WAV image of the given length. Returns a copy of its samples in a
// new zone block (static tag; the caller frees it) and the bits per sample,
// the rate and the sample count; NULL with a message when the image is
// refused (none when it has no "data" chunk).
void* WAV_MemoryLoad(const void* image, int length, int* bits, int* rate, int* samples);
// Reads a WAV file (or the lump a BW_DIREC mapping puts in its place) whole
// and loads it as WAV_MemoryLoad does. NULL without a message when the file
// does not open.
void* WAV_Load(const char* path, int* bits, int* rate, int* samples);
// 1 when the first length bytes of data begin a RIFF WAVE image.
int WAV_IsRiffWave(const void* data, int length);
