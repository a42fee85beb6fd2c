// The version of the library, as the build sets it.
#include <string_view>

#include <zarvin/zarvin.h>

#ifdef ZARVIN_PROJECT_VERSION
static_assert(std::string_view(ZARVIN_VERSION_STRING) == ZARVIN_PROJECT_VERSION,
              "include/zarvin/zarvin.h's version differs from the project's");
#endif

extern "C" unsigned zarvin_version_number(void) { return ZARVIN_VERSION_NUMBER; }
extern "C" const char* zarvin_version_string(void) { return ZARVIN_VERSION_STRING; }
