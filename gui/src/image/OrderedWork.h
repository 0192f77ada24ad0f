#pragma once
// Work on jobs that helper threads do beside the thread that hands the jobs out, taken back
// in the order the jobs were handed out. The owner fills the next free job and hands it
// over; a helper works on the oldest job that waits, and so does the owner while it waits
// for the oldest job to be done; the owner takes the oldest job back once it is done. What
// the work finds stays in its job: the work touches nothing but the job and the scratch
// buffer of its thread, and the owner reports what it finds in the order of the jobs.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace image {

template<class Job> class COrderedWork
{
public:
    // the work on one job, with a scratch buffer of scratchSize bytes of the thread doing it
    using Work = std::function<void(Job&, uint8_t* scratch)>;

    COrderedWork(size_t jobs, uint32_t helpers, uint32_t scratchSize, Work work)
        : ring(jobs)
        , states(jobs, Free)
        , scratchSize(scratchSize)
        , work(std::move(work))
        , ownScratch(new (std::nothrow) uint8_t[scratchSize])
    {
        for (uint32_t i = 0; i < helpers; ++i)
            threads.emplace_back([this] { Help(); });
    }
    ~COrderedWork()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        waiting.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
    COrderedWork(const COrderedWork&) = delete;
    COrderedWork& operator=(const COrderedWork&) = delete;

    // false when the owner's scratch buffer could not be had
    bool Ready() const { return ownScratch != nullptr; }
    const std::vector<Job>& Jobs() const { return ring; }
    bool IsEmpty() const { return used == 0; }
    bool HasFree() const { return used < ring.size(); }

    // the next free job, to be filled and handed over (while HasFree)
    Job& NextFree() { return ring[(head + used) % ring.size()]; }
    // wake: a sleeping helper is woken for the job; without, the job waits for the owner or
    // a helper that is awake anyway (work shorter than a wake-up is not worth one)
    void HandOver(bool wake = true)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            states[(head + used) % ring.size()] = Waiting;
            ++used;
        }
        if (wake)
            waiting.notify_one();
    }

    bool OldestDone()
    {
        std::lock_guard<std::mutex> g(lock);
        return used != 0 && states[head] == Done;
    }
    // The oldest job once its work is done (while not IsEmpty). Until then the owner does
    // the work of the oldest job that waits for it, the oldest one itself when no helper has
    // taken it yet, rather than sleep while there is work.
    Job& Oldest()
    {
        std::unique_lock<std::mutex> g(lock);
        size_t index = 0;
        while (states[head] != Done) {
            if (NextWaiting(&index)) {
                states[index] = Working;
                g.unlock();
                work(ring[index], ownScratch.get());
                g.lock();
                states[index] = Done;
            } else {
                done.wait(g, [this] { return states[head] == Done; });
            }
        }
        return ring[head];
    }
    // frees the oldest job, once taken back
    void Release()
    {
        std::lock_guard<std::mutex> g(lock);
        states[head] = Free;
        head = (head + 1) % ring.size();
        --used;
    }

private:
    enum State : uint8_t { Free, Waiting, Working, Done };

    void Help()
    {
        const std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[scratchSize]);
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            size_t index = 0;
            waiting.wait(g, [&] { return stop || (scratch && NextWaiting(&index)); });
            if (stop)
                return;
            states[index] = Working;
            g.unlock();
            work(ring[index], scratch.get());
            g.lock();
            states[index] = Done;
            done.notify_all();
        }
    }
    // the oldest job that waits for its work; under the lock
    bool NextWaiting(size_t* index) const
    {
        for (size_t i = 0; i < used; ++i) {
            const size_t k = (head + i) % ring.size();
            if (states[k] == Waiting) {
                *index = k;
                return true;
            }
        }
        return false;
    }

    std::vector<Job> ring;
    std::vector<State> states;
    size_t head = 0, used = 0;
    const uint32_t scratchSize;
    const Work work;
    const std::unique_ptr<uint8_t[]> ownScratch;
    std::mutex lock;
    std::condition_variable waiting, done;
    bool stop = false;
    std::vector<std::thread> threads; // last: the helpers start once the rest is there
};

} // namespace image
