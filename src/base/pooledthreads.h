// SPDX-FileCopyrightText: 2027 Velmorra developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QThreadPool;

// The process leaves only once the threads of its thread pools have: a thread still starting or
// ending while the process exits trips tools that stop every thread at exit (LeakSanitizer's
// tracer). Pools that live as long as the process (the global one, and pools never destroyed)
// are ended when the application object goes; work stuck past a bound is left running.
class PooledThreads
{
public:
    // The name the pools' threads carry (at most 15 bytes: the kernel's limit), by which the exit
    // knows them.
    static constexpr char threadName[] = "Velmorra pool";

    // Names `pool`'s threads, for the exit to wait for them; call before its first task.
    static void own(QThreadPool *pool);
    // As own(), for a pool that outlives the application object: it is ended at its destruction.
    // Safe from any thread; a pool named again is ended once.
    static void endAtExit(QThreadPool *pool);
};
