#include "BenchScripts.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

namespace {

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

std::string under(const std::string& dir, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  if (path == ".") return dir;
  return dir + "/" + path;
}

}  // namespace

std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

void Breakpoints::add(const std::string& path, int line) {
  files_[realPath(path)].push_back(line);
  byNamedPath_.clear();
}

void Breakpoints::setCondition(const std::string& path, int line, const std::string& condition) {
  conditions_[realPath(path)][line] = condition;
}

const std::map<std::int32_t, std::string>* Breakpoints::conditionsOf(const std::string& realPath) const {
  auto found = conditions_.find(realPath);
  return found == conditions_.end() ? nullptr : &found->second;
}

const std::string& Breakpoints::setbLinesFor(const std::string& path) {
  auto found = byNamedPath_.find(path);
  if (found != byNamedPath_.end()) return found->second;
  std::string lines;
  auto file = files_.find(realPath(path));
  if (file != files_.end()) {
    for (int line : file->second) {
      if (!lines.empty()) lines += ' ';
      lines += std::to_string(line);
    }
  }
  return byNamedPath_.emplace(path, lines).first->second;
}

int lineHolding(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.find(text) != std::string::npos) return number;
  }
  return 0;
}

bool addBreakpoint(Breakpoints& into, const std::string& place, const std::string& dir) {
  const std::size_t hash = place.find('#');
  const std::string path = under(dir, place.substr(0, hash));
  const std::string text = hash == std::string::npos ? kNeverReachedMark : place.substr(hash + 1);
  const int line = lineHolding(path, text);
  if (line == 0) return false;
  into.add(path, line);
  return true;
}

std::vector<Workload> readWorkloads(const std::string& dir) {
  const std::string table = dir + "/workloads.tsv";
  std::ifstream in(table);
  if (!in) throw std::runtime_error("cannot read " + table);
  std::vector<Workload> rows;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = split(line, '\t');
    if (fields.size() < 5 || fields.size() > 6 || (fields.size() == 6 && fields[5] != "start-up")) {
      throw std::runtime_error(table + ":" + std::to_string(number) +
                               ": five tab-separated fields expected, and \"start-up\" as a sixth");
    }
    rows.push_back(
        {fields[0], fields[1], under(dir, fields[2]), fields[3], split(fields[4], ' '), fields.size() == 6});
  }
  return rows;
}

std::vector<std::string> readPhpOptions(const std::string& dir) {
  const std::string path = dir + "/php-options.txt";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> options;
  for (const std::string& word : split(text.str(), '\n')) {
    if (word[0] == '#') continue;
    for (const std::string& option : split(word, ' ')) options.push_back(option);
  }
  return options;
}

}  // namespace bench
