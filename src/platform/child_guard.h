#pragma once
// Children die with the program. A small guard process, started with the first child,
// holds the list of our children's process groups and kills every one of them when
// this process disappears, however it ends (kill -9 included).
//
// A parent-death signal would not do: it fires when the *thread* that started the child
// ends, and the worker threads that start children end when they sit idle while a
// service they started (pandoc's) runs on; it also reaches only the child, never the
// programs the child starts itself.

#include <sys/types.h>

namespace ruvo
{

// Starts the guard once; later calls return at once. Without a guard (it could not be
// started) the children simply run unguarded.
void start_child_guard();
// The child's group joins the list.
void guard_child_group(pid_t group);
// The group is gone (its leader reaped): it leaves the list before its number can be reused.
void release_child_group(pid_t group);

} // namespace ruvo
