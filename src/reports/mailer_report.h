#pragma once
// The mailer report: how many remote systems of the period run each mailer
// program, and each program's share.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qorva {

struct MailerCount {
  std::string name;    // the mailer text as the systems sent it
  uint32_t count = 0;  // systems running it
};

// Counts systems per mailer name. Names match exactly, bytes and case.
class MailerTable {
 public:
  void Add(std::string_view name);
  // The mailers by count, highest first; equal counts by name in ascending
  // byte order (a name that is a prefix of another first).
  std::vector<MailerCount> Ordered() const;
  // Systems counted, one per Add.
  uint32_t Systems() const { return systems_; }

 private:
  std::unordered_map<std::string, uint32_t> counts_;
  uint32_t systems_ = 0;
};

// count x 100 / systems with one decimal, at least three characters, and
// "%": 2 of 3 gives "66.7%".
std::string PercentText(uint32_t count, uint32_t systems);

}  // namespace qorva
