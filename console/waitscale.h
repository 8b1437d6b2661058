#pragma once

// Test runs shorten the window's long waits by the factor QUORVAN_TEST_TIMING_SCALE
// (0 < factor < 1); otherwise ms is returned as it is.
int scaledWait(int ms);
