// A queue between threads with room for a fixed number of values: Put waits
// while it is full, Take while it is empty.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace tunegrab::concurrency {

template <class T>
class Channel {
public:
    explicit Channel(std::size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    void Put(T value) {
        std::unique_lock lock(mu_);
        not_full_.wait(lock, [&] { return values_.size() < capacity_; });
        values_.push_back(std::move(value));
        not_empty_.notify_one();
    }

    T Take() {
        std::unique_lock lock(mu_);
        not_empty_.wait(lock, [&] { return !values_.empty(); });
        T value = std::move(values_.front());
        values_.pop_front();
        not_full_.notify_one();
        return value;
    }

private:
    const std::size_t capacity_;
    std::mutex mu_;
    std::condition_variable not_full_;
    std::condition_variable not_empty_;
    std::deque<T> values_;
};

}  // namespace tunegrab::concurrency
