// Program entry of Kelvarne.
#include "engine/core/main/bw_main.h"

int main(int argc, char** argv) { return BW_Main(argc, argv); }
