#pragma once

namespace platform::audio {

// On the thread to raise, once as it starts; never in an audio callback (it may wait on the system bus).
// SCHED_FIFO at `wanted`, capped by RLIMIT_RTPRIO unless the process may ignore that limit. Where the system
// refuses (a desktop user's limit is 0), the desktop's real-time broker on the system bus is asked instead
// (askRealtimeKit). Nothing is reported either way: a thread left at normal priority still plays.
void raiseToRealTime(int wanted, int busTimeoutMs = 500);

// The broker alone, for the calling thread: org.freedesktop.RealtimeKit1 makes it real-time at `wanted`, or
// at the broker's MaxRealtimePriority when that is lower. The broker refuses a process whose RLIMIT_RTTIME is
// unlimited or above its RTTimeUSecMax, so that limit is lowered to it first. The broker's answers are
// awaited within timeoutMs in all (connecting to the bus is a local socket's); false, quietly, when there is
// no bus or broker, it refuses, or it does not answer in time. Without a QCoreApplication the bus is not
// used.
bool askRealtimeKit(int wanted, int timeoutMs);

} // namespace platform::audio
