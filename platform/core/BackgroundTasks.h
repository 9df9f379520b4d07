// The one pool of threads the process shares for short jobs that run beside
// the caller (letting go of a replaced file, for one): a job starts without a
// thread being made for it. The threads start when first needed and then
// wait for more.
//
// The process has one concurrency model: I/O primitives (streams, writers,
// file replacement) start no threads of their own; work that gains from
// running beside the caller goes through this pool, or runs on the caller's
// thread. The pool is sized from the processors the process may use (its
// CPU affinity, at most eight) and starts no thread at all when it may use
// fewer than two: a job would only take the caller's processor away.
//
// A job must not wait for another job (it may be queued behind it); whoever
// hands one out must get on without it until it runs, and does the work
// itself when the pool refuses it.
#pragma once

#include <functional>

// Queues the job; false (nothing queued) when the pool has no thread for it
// (fewer than two usable processors, or no thread could be started).
bool RunInBackground(std::function<void()> job);

// How many jobs can run at once (0 when the pool takes none).
unsigned BackgroundThreadCount();
