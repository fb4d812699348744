#pragma once
// A first-in, first-out queue of fixed capacity on one block of storage: append at the back, take from the front
// (or, to take back what was appended last, from the back). Appending to a full queue is refused; clear() empties
// it and keeps the storage. Not thread-safe: one owner (a serial queue) uses it.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace PlivonKit {

template <typename T>
class BoundedDeque {
public:
    explicit BoundedDeque(size_t capacity = 0) : slots_(capacity) {}

    size_t capacity() const { return slots_.size(); }
    size_t count() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    bool isFull() const { return count_ == slots_.size(); }

    /// Appends at the back; answers false, leaving `value` as it was, when the queue is full.
    bool pushBack(T&& value) { return emplaceBack(std::move(value)); }
    bool pushBack(const T& value) { return emplaceBack(value); }

    /// Takes the oldest element out; answers absent when empty.
    std::optional<T> popFront()
    {
        if (count_ == 0) {
            return std::nullopt;
        }
        std::optional<T> value = std::move(slots_[head_]);
        slots_[head_].reset();
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return value;
    }

    /// Takes the newest element out; answers absent when empty.
    std::optional<T> popBack()
    {
        if (count_ == 0) {
            return std::nullopt;
        }
        size_t index = (head_ + count_ - 1) % slots_.size();
        std::optional<T> value = std::move(slots_[index]);
        slots_[index].reset();
        --count_;
        return value;
    }

    /// The oldest element, by reference into the queue; the queue must not be empty.
    T& front() { return *slots_[head_]; }
    const T& front() const { return *slots_[head_]; }
    /// The element `index` places behind the front, by reference into the queue; `index` must be below count().
    const T& operator[](size_t index) const { return *slots_[(head_ + index) % slots_.size()]; }
    T& operator[](size_t index) { return *slots_[(head_ + index) % slots_.size()]; }

    /// Destroys every element; the storage stays for reuse.
    void clear()
    {
        while (count_ > 0) {
            popFront();
        }
        head_ = 0;
    }

private:
    template <typename U>
    bool emplaceBack(U&& value)
    {
        if (count_ == slots_.size()) {
            return false;
        }
        slots_[(head_ + count_) % slots_.size()].emplace(std::forward<U>(value));
        ++count_;
        return true;
    }

    std::vector<std::optional<T>> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
};

} // namespace PlivonKit
