// varlisk-start-probe: a child program for tests that writes down what it was started with, and
// ends with status 0. The record (VARLISK_PROBE_RECORD names it; appended to, one block per run)
// holds its signal sets as the kernel reports them (blocked, ignored, caught), the signal it gets
// when its parent ends, every descriptor open at its start with what it is, its folder, its
// arguments and VARLISK_OUTCOME_FD. Nothing is opened before the descriptors are listed.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The lines of /proc/self/status that name signal sets, as read before anything else is opened.
std::string SignalSets() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string status;
  char bytes[4096];
  ssize_t got;
  while ((got = read(fd, bytes, sizeof bytes)) > 0) status.append(bytes, static_cast<size_t>(got));
  close(fd);
  std::string sets;
  for (const char* key : {"SigBlk:", "SigIgn:", "SigCgt:"}) {
    const size_t at = status.find(std::string("\n") + key);
    if (at == std::string::npos) continue;
    const size_t end = status.find('\n', at + 1);
    std::string value = status.substr(at + 1 + std::strlen(key), end - at - 1 - std::strlen(key));
    value.erase(0, value.find_first_not_of(" \t"));
    sets += std::string(key, std::strlen(key) - 1) + " " + value + "\n";
  }
  return sets;
}

// "fd <n> <what it is>" for every descriptor but the listing's own.
std::string Descriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return "";
  std::string lines;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == dirfd(folder)) continue;
    char target[PATH_MAX] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    lines +=
        "fd " + std::to_string(fd) + " " + (length > 0 ? std::string(target, length) : "?") + "\n";
  }
  closedir(folder);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string sets = SignalSets();
  const std::string descriptors = Descriptors();
  int deathSignal = -1;
  prctl(PR_GET_PDEATHSIG, &deathSignal);
  char folder[PATH_MAX] = {};
  if (getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
  std::string record = "start\n" + sets + "DeathSignal " + std::to_string(deathSignal) + "\n" +
                       descriptors + "folder " + folder + "\n";
  const char* outcome = std::getenv("VARLISK_OUTCOME_FD");
  if (outcome != nullptr) record += std::string("outcome ") + outcome + "\n";
  for (int i = 0; i < argc; ++i) record += std::string("argument ") + argv[i] + "\n";
  record += "end\n";

  const char* path = std::getenv("VARLISK_PROBE_RECORD");
  if (path == nullptr) return 2;
  std::FILE* file = std::fopen(path, "a");
  if (file == nullptr) return 2;
  std::fputs(record.c_str(), file);
  return std::fclose(file) == 0 ? 0 : 2;
}
