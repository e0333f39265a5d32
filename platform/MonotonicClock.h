#pragma once
// The program's one millisecond clock: monotonic (the clock of Qt's timers),
// unaffected by changes of the wall-clock time. Deadlines, waits and the tick
// count all read it.
#include <QDeadlineTimer>
#include <cstdint>

inline int64_t MonotonicMs() { return QDeadlineTimer::current().deadline(); }
