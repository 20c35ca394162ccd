#pragma once
// A command line for functions that take argc and argv: the words are owned
// here, and argv ends with the null pointer that main's argv has.

#include <string>
#include <utility>
#include <vector>

namespace ondalyre::test {

struct Words {
  explicit Words(std::vector<std::string> w) : words(std::move(w)) {
    for (auto& s : words) argv.push_back(s.data());
    argv.push_back(nullptr);
  }
  Words(const Words&) = delete;
  Words& operator=(const Words&) = delete;

  int argc() const { return static_cast<int>(words.size()); }
  std::vector<std::string> words;
  std::vector<char*> argv;
};

}  // namespace ondalyre::test
