// kvmodelwrite FILE: writes the sample model; the format follows the
// extension (".md2" MD2, anything else QMD).
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "tools/modelwriter/model_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "Usage: %s FILE.qmd|FILE.md2\n", argv[0]);
    return 2;
  }
  const char* dot = strrchr(argv[1], '.');
  const modelwriter::Model m = modelwriter::SampleModel();
  const std::vector<uint8_t> bytes =
      dot && !strcasecmp(dot, ".md2") ? modelwriter::WriteMd2(m) : modelwriter::WriteQmd(m);
  FILE* f = fopen(argv[1], "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || fclose(f) != 0) {
    fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
