// SpinningMutex: a lock that spins a little before it sleeps.
#pragma once

#include <pthread.h>

// A lock that spins a little before it sleeps, for locks that threads take for every file they
// handle, each time for a moment: one that sleeps at once when taken costs most of them a
// sleep and a wake (two system calls, two switches). Usable with std::lock_guard and
// std::unique_lock; std::condition_variable_any waits on it.
class SpinningMutex
{
public:
    SpinningMutex() = default;
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;
    ~SpinningMutex() { pthread_mutex_destroy(&fMutex); }
    void lock()
    {
        // glibc's own spin is short; held for a microsecond or two at a time, the lock is
        // mostly free again within a few hundred pauses.
        for (int i = 0; i < kSpins; i++) {
            if (pthread_mutex_trylock(&fMutex) == 0)
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
        pthread_mutex_lock(&fMutex);
    }
    bool try_lock()
    {
        return pthread_mutex_trylock(&fMutex) == 0;
    }
    void unlock()
    {
        pthread_mutex_unlock(&fMutex);
    }

private:
    static constexpr int kSpins = 200;
    pthread_mutex_t fMutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};
