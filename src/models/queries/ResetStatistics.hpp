#pragma once

namespace tarnwick {
class Connection;
}

namespace tarnwick::reset_statistics {

// The reset of the typing statistics the user asks for.

// Empties the captured typing record, the statistics derived from it and
// the overview projection; settings, exclusions, learned words, weekly
// reports and insights stay. Runs inside the caller's write; the first
// failing statement is thrown and the write rolls everything back.
void resetStatistics(Connection& connection);

}  // namespace tarnwick::reset_statistics
