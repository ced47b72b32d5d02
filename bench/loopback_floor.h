// The floor every latency is compared with: a line written to a trivial relay
// in another process, which reads it and writes it on to a second loopback
// connection, read back here. That is the least any program in the middle of
// two TCP links can add: two loopback hops and one wake-up of a sleeping
// process, which is exactly the path of an input through the real program.
#pragma once
#include <chrono>
#include <vector>

// Runs `samples` round trips, `spacing` apart so that the relay sleeps before
// each one as an idle program would. Forks the relay; call it before any
// thread is started.
std::vector<std::chrono::nanoseconds> MeasureLoopbackFloor(int samples, std::chrono::microseconds spacing);
