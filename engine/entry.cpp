#include "engine/entry.h"

#include "engine/failure.h"

namespace tovra {

EngineAnswer analyze_json(const Tree&) { throw EngineFailure("analysis is not built yet"); }

EngineAnswer analyze_curve_json(const Tree&, std::uint64_t) {
  throw EngineFailure("analysis is not built yet");
}

EngineAnswer analyze_process_json(const Tree&) { throw EngineFailure("analysis is not built yet"); }

}  // namespace tovra
