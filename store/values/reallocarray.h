#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// A growing array of plain values (integers, references) kept in one block
// from realloc(). A large block grows in place or by remapping its pages,
// so that an array filled one value at a time, a million of them, touches
// each page once: a std::vector would copy it at every doubling, into pages
// fresh from the system, and hold both copies for a moment.
template<typename T>
class ReallocArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ReallocArray() = default;
    ReallocArray(const ReallocArray &) = delete;
    ReallocArray &operator=(const ReallocArray &) = delete;
    ReallocArray(ReallocArray &&other) noexcept { swap(other); }
    ReallocArray &operator=(ReallocArray &&other) noexcept
    {
        ReallocArray(std::move(other)).swap(*this);
        return *this;
    }
    ~ReallocArray() { std::free(m_data); }

    void swap(ReallocArray &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }

    std::size_t size() const { return m_size; }
    T operator[](std::size_t i) const { return m_data[i]; }
    T &operator[](std::size_t i) { return m_data[i]; }

    void push_back(T value)
    {
        if (m_size == m_capacity)
            grow();
        m_data[m_size++] = value;
    }
    void insert(std::size_t at, T value)
    {
        if (m_size == m_capacity)
            grow();
        std::memmove(m_data + at + 1, m_data + at, (m_size - at) * sizeof(T));
        m_data[at] = value;
        ++m_size;
    }
    void erase(std::size_t at)
    {
        std::memmove(m_data + at, m_data + at + 1, (m_size - at - 1) * sizeof(T));
        --m_size;
    }
    // Empties it and gives its memory back.
    void release() { ReallocArray().swap(*this); }

private:
    void grow()
    {
        const std::size_t capacity = m_capacity ? m_capacity * 2 : 64;
        void *p = std::realloc(m_data, capacity * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        m_data = static_cast<T *>(p);
        m_capacity = capacity;
    }

    T *m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};
