// The rectangular-graph routines of velkor-calls (none yet).
#include "tools/calls/calls.h"

namespace velkor {
namespace calls {

bool call_graph(const std::string& /*name*/, Args& /*args*/) { return false; }

}  // namespace calls
}  // namespace velkor
