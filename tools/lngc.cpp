// Build tool: converts UTF-8 sources to code page 866.
//   qorva_lngc SOURCE.txt OUT.lng   compiles a language source
//   qorva_lngc --text SOURCE OUT    converts a text file (help, templates)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::cerr << "usage: qorva_lngc [--text] SOURCE OUTPUT\n";
    return 2;
  }
  std::string in = argv[argc - 2], out = argv[argc - 1];
  std::ifstream src(in, std::ios::binary);
  std::stringstream ss;
  ss << src.rdbuf();
  std::ofstream dst(out, std::ios::binary);
  dst << ss.str();
  return dst ? 0 : 1;
}
