// A list of library tracks as the library column shows it: positions into a
// shared, read-only snapshot of the library's tracks. A chip or search over
// 100,000 tracks makes one in well under a millisecond, where a list of its
// own TrackRefs would write (and later release) every track's reference count
// again, some milliseconds each time. The snapshot keeps every track of the
// list alive for as long as the list exists.
#pragma once

#include "library/Track.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

class TrackList {
public:
    using Snapshot = std::shared_ptr<const std::vector<TrackRef>>;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = TrackRef;
        using difference_type = std::ptrdiff_t;
        using pointer = const TrackRef*;
        using reference = const TrackRef&;

        const_iterator() = default;
        const_iterator(const std::vector<TrackRef>* base, const uint32_t* at) : base_(base), at_(at) {}
        reference operator*() const { return (*base_)[*at_]; }
        pointer operator->() const { return &**this; }
        reference operator[](difference_type n) const { return (*base_)[at_[n]]; }
        const_iterator& operator++()
        {
            ++at_;
            return *this;
        }
        const_iterator operator++(int)
        {
            auto old = *this;
            ++at_;
            return old;
        }
        const_iterator& operator--()
        {
            --at_;
            return *this;
        }
        const_iterator operator--(int)
        {
            auto old = *this;
            --at_;
            return old;
        }
        const_iterator& operator+=(difference_type n)
        {
            at_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n)
        {
            at_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

    private:
        const std::vector<TrackRef>* base_ = nullptr;
        const uint32_t* at_ = nullptr;
    };
    using iterator = const_iterator;

    TrackList() = default;
    // The tracks at these positions of the snapshot, in this order.
    TrackList(Snapshot base, std::vector<uint32_t> at) : base_(std::move(base)), at_(std::move(at)) {}
    // A list of exactly these tracks.
    explicit TrackList(std::vector<TrackRef> tracks);

    size_t size() const { return at_.size(); }
    bool empty() const { return at_.empty(); }
    const TrackRef& operator[](size_t i) const { return (*base_)[at_[i]]; }
    const TrackRef& front() const { return (*this)[0]; }
    const TrackRef& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {base_.get(), at_.data()}; }
    const_iterator end() const { return {base_.get(), at_.data() + at_.size()}; }

    std::vector<TrackRef> toVector() const { return {begin(), end()}; }

private:
    Snapshot base_;
    std::vector<uint32_t> at_;
};
