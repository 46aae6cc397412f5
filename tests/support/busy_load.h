// A loaded machine for the length of a test: a few threads that only spin.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

class BusyLoad {
public:
    explicit BusyLoad(int threads = 3)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned x = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x + 1;
            });
    }
    ~BusyLoad()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

} // namespace testsupport
