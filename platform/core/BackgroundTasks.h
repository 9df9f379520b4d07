// A few threads the whole process shares for short jobs that run beside the
// caller (formatting ahead, for one): a job starts without a thread being
// made for it. The threads start when first needed and then wait for more.
//
// A job must not wait for another job (it may be queued behind it); whoever
// hands one out must get on without it until it runs.
#pragma once

#include <functional>

// Queues the job; false (nothing queued) when no thread could be started.
bool RunInBackground(std::function<void()> job);

// How many jobs can run at once.
unsigned BackgroundThreadCount();
