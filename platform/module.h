// Loading the engine module. The module lies beside the program's own
// executable and is found by its file name there (the program's directory,
// not the current one, as a Windows loader would look first). It is loaded
// with local symbol binding, so its copy of the engine core never mixes
// with the front end's linked copy.
#pragma once
#include <string>

namespace platform {

// The path of `fileName` in the directory of the running executable;
// empty when the executable's own path cannot be read or the two do not
// fit in a path.
std::string pathBesideExecutable(const char* fileName);

// Loads the shared library at `path`; null when it is missing or cannot be
// loaded (wrong width, not a library).
void* loadModule(const std::string& path);

// The address of an exported symbol, or null when the module lacks it.
void* findModuleSymbol(void* module, const char* symbolName);

// The loader's reason for the latest failed load or look-up on this
// thread (empty when it gave none); reading it clears it.
std::string moduleLoaderReason();

}  // namespace platform
