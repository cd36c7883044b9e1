// The smaller console commands of the networking.
#pragma once

int CCmdSetTicks(int argc, char** argv);
