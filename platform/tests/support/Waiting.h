#pragma once
// For tests that plant a FIFO where the code under test opens a file, which it must never wait on:
// the work runs on a thread of its own with a bounded wait. Past the bound the wait is a failure, and
// each FIFO is held open for reading while a writer comes and goes, so an open that waits goes on (a
// reader then meets the end of the file) and the test ends.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace qel::testing {

template <typename Work>
auto withoutWaitingOn(const std::vector<std::string>& fifos, Work work, std::chrono::seconds bound = std::chrono::seconds(20)) {
    auto running = std::async(std::launch::async, std::move(work));
    if (running.wait_for(bound) != std::future_status::ready) {
        ADD_FAILURE() << "the work waited on " << (fifos.empty() ? std::string("nothing planted") : fifos.front());
        std::vector<int> readers;
        for (const std::string& fifo : fifos) readers.push_back(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
        while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            for (const std::string& fifo : fifos) {
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
            }
        }
        for (int reader : readers) {
            if (reader >= 0) ::close(reader);
        }
    }
    return running.get();
}

}  // namespace qel::testing
