// Program entry of Kelvarne.
#include <cstdio>

int main(int argc, char** argv) {
  fprintf(stderr, "Kelvarne: the start-up sequence is not part of this build yet.\n");
  return 1;
}
