#include "frontend/engine_link.h"

#include <string>

#include "frontend/console.h"
#include "frontend/search_control.h"
#include "frontend/search_output.h"
#include "platform/module.h"
#include "tablebases/block_cache.h"
#include "tablebases/probe.h"
#include "tablebases/registration.h"

namespace frontend {

bool engineStarted = false;
engine::HostCallbacks hostCallbacks = {};
engine::EngineEntries engineEntries = {};

namespace {

// The probe slot passes the en-passant square as a signed word.
int32_t probeTablebases(const int8_t* board, int32_t side, int32_t epSquare, int32_t* outScore) {
  return tablebases::tbProbe(board, side, static_cast<uint32_t>(epSquare), outScore);
}

// The error line of a module that cannot be used, its context naming the
// file looked for and the loader's reason. The loader's text usually
// begins with the path itself; it is then given as it stands.
void reportModuleError(const char* message, const std::string& path) {
  const std::string reason =
      path.empty() ? std::string("the program's own directory cannot be read") : platform::moduleLoaderReason();
  const std::string where = path.empty() ? std::string(engineModuleFileName) : path;
  const std::string context = reason.rfind(where + ": ", 0) == 0 ? reason : where + ": " + reason;
  reportError(message, context.c_str());
}

}  // namespace

void fillHostCallbacks(engine::HostCallbacks* callbacks) {
  callbacks->setSearchTimer = setSearchTimer;
  callbacks->reportPv = reportPv;
  callbacks->reportCurrMove = reportCurrMove;
  callbacks->setNodeCount = setNodeCount;
  callbacks->tbProbe = probeTablebases;
}

BindResult bindEngineModule() {
  std::string path = platform::pathBesideExecutable(engineModuleFileName);
  void* module = path.empty() ? nullptr : platform::loadModule(path);
  if (module == nullptr) {
    reportModuleError("Cannot find engine module", path);
    return BindNoModule;
  }
  auto engineInit = reinterpret_cast<engine::EngineInitFunction>(platform::findModuleSymbol(module, "EngineInit"));
  if (engineInit == nullptr) {
    reportModuleError("Engine entry point not found", path);
    return BindNoEntryPoint;
  }
  fillHostCallbacks(&hostCallbacks);
  engineInit(&hostCallbacks, &engineEntries);
  return BindOk;
}

}  // namespace frontend
