// Image files made by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG of 8-bit (or other depth) samples, rows packed as libpng expects;
// palette images get the palette {10,20,30}, {40,50,60}, {70,80,90}, {255,0,255}.
std::vector<uint8_t> MakePNG(int width, int height, int colorType, int depth, const std::vector<uint8_t>& samples);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
