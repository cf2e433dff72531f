// --build and --source in a build without the YAML library (Windows: Debian
// has no yaml-cpp for mingw-w64): each says so and ends with exit 2.
#include "tools/kivrel-check/Build.h"

namespace kivrel::check {

namespace {

int Unavailable(const char* Mode, std::ostream& Err) {
    Err << "kivrel-check: " << Mode
        << " is not in this build (it has no YAML library); use the Linux kivrel-check\n";
    return 2;
}

}  // namespace

bool SourcesInThisBuild() { return false; }

int RunBuild(const std::string&, const std::string&, TBuiltinLayout, std::ostream&,
             std::ostream& Err, bool) {
    return Unavailable("--build", Err);
}

int RunSource(const std::string&, const std::string&, TBuiltinLayout, std::ostream&,
              std::ostream& Err) {
    return Unavailable("--source", Err);
}

}  // namespace kivrel::check
