#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr size_t PathBytes = PATH_MAX;
}

std::string pathBesideExecutable(const char* fileName) {
  // The executable's real path; readlink does not terminate the text.
  char path[PathBytes];
  ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (length <= 0) return std::string();
  std::string directory(path, static_cast<size_t>(length));
  size_t slash = directory.rfind('/');
  if (slash == std::string::npos) return std::string();
  // Directory + file name must fit in a path, or nothing is named.
  std::string full = directory.substr(0, slash + 1) + fileName;
  return full.size() < sizeof(path) ? full : std::string();
}

void* loadModule(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); }

void* findModuleSymbol(void* module, const char* symbolName) {
  if (module == nullptr) return nullptr;
  return dlsym(module, symbolName);
}

std::string moduleLoaderReason() {
  const char* reason = dlerror();
  return reason != nullptr ? std::string(reason) : std::string();
}

}  // namespace platform
