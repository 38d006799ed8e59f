// The polar-chart routines of velkor-calls (none yet).
#include "tools/calls/calls.h"

namespace velkor {
namespace calls {

bool call_polar(const std::string& /*name*/, Args& /*args*/) { return false; }

}  // namespace calls
}  // namespace velkor
