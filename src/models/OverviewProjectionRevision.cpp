#include "models/OverviewProjectionRevision.hpp"

#include "shared/BuildInfo.hpp"

namespace tarnwick::overview_projection_revision {

std::string fetchWithBuild(Connection& db) { return fetch(db) + ":" + std::string(build::kApplicationVersion); }

}  // namespace tarnwick::overview_projection_revision
