// Build tool: turns UTF-8 sources into the code page 866 files the program
// reads.
//   qorva_lngc SOURCE.txt OUT.lng   compiles a language source
//   qorva_lngc --text SOURCE OUT    converts a text file (help, templates)
//
// A language source has one entry per line: the entry number (1 to 255), a
// blank, the text. Empty lines and lines starting with "#" are comments.
// Numbers must rise; numbers left out become unused entries. A text may be
// at most 64 characters long and must be expressible in code page 866.
//
// The language file: the 16-bit magic 3102, then one record per entry
// (length byte and text, or 255 for an unused entry), the end record 0 and
// the CRC-32 register of all text bytes, little-endian.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/catalogue.h"
#include "core/cp866.h"
#include "core/crc32.h"

namespace {

using qorva::kCatalogueTextMax;

struct Failure {
  std::string message;
};

// Decodes UTF-8 and re-encodes every character in code page 866.
std::string Utf8ToCp866(const std::string& text, const std::string& where) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t ch = 0;
    int extra = 0;
    if (b < 0x80) {
      ch = b;
    } else if ((b & 0xE0) == 0xC0) {
      ch = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      ch = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      ch = b & 0x07;
      extra = 3;
    } else {
      throw Failure{where + ": not UTF-8"};
    }
    if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0)
      throw Failure{where + ": truncated UTF-8 sequence"};
    for (int k = 1; k <= extra; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) throw Failure{where + ": not UTF-8"};
      ch = (ch << 6) | (c & 0x3F);
    }
    i += 1 + static_cast<std::size_t>(extra);
    unsigned char byte = 0;
    if (!qorva::UnicodeToCp866(ch, byte)) {
      std::ostringstream msg;
      msg << where << ": character U+" << std::hex << std::uppercase
          << static_cast<unsigned long>(ch) << " has no code page 866 form";
      throw Failure{msg.str()};
    }
    out += static_cast<char>(byte);
  }
  return out;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure{path + ": cannot be read"};
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes the bytes to a temporary file and renames it into place.
void WriteWhole(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.flush();
    if (!out) throw Failure{temp + ": cannot be written"};
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) throw Failure{path + ": cannot be replaced"};
}

// Splits the file into lines, each with its line end ("\r\n", "\n" or "").
template <typename Fn>
void ForEachLine(const std::string& bytes, Fn fn) {
  std::size_t pos = 0, number = 0;
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    std::size_t end = nl == std::string::npos ? bytes.size() : nl;
    std::size_t textEnd = (end > pos && bytes[end - 1] == '\r') ? end - 1 : end;
    std::string lineEnd = bytes.substr(textEnd, (nl == std::string::npos ? end : nl + 1) - textEnd);
    fn(++number, bytes.substr(pos, textEnd - pos), lineEnd);
    pos = nl == std::string::npos ? bytes.size() : nl + 1;
  }
}

std::string ConvertText(const std::string& source) {
  std::string out;
  ForEachLine(ReadWhole(source), [&](std::size_t n, const std::string& line, const std::string& end) {
    out += Utf8ToCp866(line, source + ":" + std::to_string(n)) + end;
  });
  return out;
}

std::string CompileLanguage(const std::string& source) {
  std::string records;
  uint32_t reg = qorva::kCrcStart;
  int last = 0;
  ForEachLine(ReadWhole(source), [&](std::size_t n, const std::string& line, const std::string&) {
    std::string where = source + ":" + std::to_string(n);
    if (line.empty() || line[0] == '#') return;
    std::size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 0 || digits > 3 || (digits < line.size() && line[digits] != ' '))
      throw Failure{where + ": expected an entry number, a blank and the text"};
    int number = std::stoi(line.substr(0, digits));
    if (number < 1 || number > 255) throw Failure{where + ": entry number must be 1 to 255"};
    if (number <= last) throw Failure{where + ": entry numbers must rise"};
    std::string text = Utf8ToCp866(digits < line.size() ? line.substr(digits + 1) : "", where);
    if (text.size() > kCatalogueTextMax)
      throw Failure{where + ": text longer than " + std::to_string(kCatalogueTextMax) +
                    " characters"};
    for (int unused = last + 1; unused < number; ++unused) records += static_cast<char>(255);
    if (text.empty()) {
      records += static_cast<char>(255);  // an empty text is an unused entry
    } else {
      records += static_cast<char>(text.size());
      records += text;
      reg = qorva::Crc32(reg, text);
    }
    last = number;
  });
  std::string file;
  file += static_cast<char>(3102 & 0xFF);
  file += static_cast<char>(3102 >> 8);
  file += records;
  file += '\0';
  for (int shift = 0; shift < 32; shift += 8) file += static_cast<char>((reg >> shift) & 0xFF);
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  bool text = argc == 4 && std::string(argv[1]) == "--text";
  if (!(argc == 3 || text)) {
    std::cerr << "usage: qorva_lngc [--text] SOURCE OUTPUT\n";
    return 2;
  }
  std::string source = argv[argc - 2], output = argv[argc - 1];
  try {
    WriteWhole(output, text ? ConvertText(source) : CompileLanguage(source));
  } catch (const Failure& f) {
    std::cerr << "qorva_lngc: " << f.message << "\n";
    return 1;
  }
  return 0;
}
