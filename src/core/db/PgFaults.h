#pragma once
// Faults of the connection to the shared store that tests bring about on
// purpose, at a moment no real network lets them choose. Only tests include
// this header.

namespace PgFaults {
// The next COMMIT on the main connection reaches the server and is carried out;
// then the connection breaks before its answer is read, as when the network
// fails at that instant.
void loseNextCommitReply();
} // namespace PgFaults
