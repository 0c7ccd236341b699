// Files for the tests that run outside programs as oracles: a scratch
// directory removed when the object goes, and whole files read and written
// as bytes.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace scratch_files {

class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/corvane-test-XXXXXX";
    if (!mkdtemp(name)) std::abort();
    dir_ = name;
  }
  ~Scratch() { std::filesystem::remove_all(dir_); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  std::string Path(const std::string &name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

inline std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace scratch_files
