// --plot through the picture module: vorlamm-calc links no Qt, so that a run starts as
// fast as a Qt-free program; the module, and Qt with it, is loaded only for a picture.

#include <iostream>
#include <string>
#include <vector>

#include "command_line/module_loader.h"
#include "vorlamm_calc/run_picture.h"
#include "vorlamm_calc/run_picture_module.h"

namespace vorlamm {

namespace {

// Loads the module and returns its entry point; prints why on failure.
VorlammDrawRunPicture loadPictureModule() {
  std::string reason;
  if (void* entry = loadModuleEntry(VORLAMM_PICTURE_MODULE, VORLAMM_PICTURE_ENTRY, reason))
    return reinterpret_cast<VorlammDrawRunPicture>(entry);
  std::cerr << "vorlamm-calc: --plot needs " << VORLAMM_PICTURE_MODULE
            << ", which cannot be loaded: " << reason << std::endl;
  return nullptr;
}

}  // namespace

bool runPicturesAvailable() { return true; }

int drawRunPicture(const RunInputs& inputs, const std::vector<std::string>& outFiles, bool stack,
                   const std::string& picture) {
  const VorlammDrawRunPicture draw = loadPictureModule();
  if (draw == nullptr) return 1;
  std::vector<const char*> names;
  for (const std::string& name : outFiles) names.push_back(name.c_str());
  return draw(inputs.Dir.c_str(), inputs.fields.inFile.c_str(), names.data(), static_cast<int>(names.size()),
              stack ? 1 : 0, picture.c_str());
}

}  // namespace vorlamm
