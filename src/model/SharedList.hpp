#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pondril {

// An ordered list with the value semantics of std::vector whose copies share one buffer until
// one of them is changed. Copying costs one reference count; the first change through a copy
// copies that one level (its elements, whose own lists stay shared). Snapshots of a tree of
// such lists thus share every branch that has not changed since.
//
// Every non-const access (begin, end, operator[], front, back, at and the changing members)
// first makes the buffer this list's own. The one hazard: a reference or iterator taken from a
// list and written through after the list was copied reaches the copy too. Take references
// after the copy, or index again.
//
// The count is atomic, so a copy may be read on another thread while the owner changes its own
// copy; a list is only ever written by one thread.
template <class T> class SharedList {
    using Items = std::vector<T>;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = typename Items::iterator;
    using const_iterator = typename Items::const_iterator;
    using reverse_iterator = typename Items::reverse_iterator;
    using const_reverse_iterator = typename Items::const_reverse_iterator;

    SharedList() = default;
    SharedList(std::initializer_list<T> items) : SharedList(Items(items)) {}
    // Implicit, so a plain vector can stand wherever a list is expected.
    SharedList(Items items) {
        if (!items.empty())
            data_ = std::make_shared<Items>(std::move(items));
    }
    template <std::input_iterator It>
    SharedList(It first, It last) : SharedList(Items(first, last)) {}
    SharedList(size_type count, const T& value) : SharedList(Items(count, value)) {}

    // The elements, read only; never copies.
    const Items& items() const { return data_ ? *data_ : none(); }
    // True when both lists hold the very same buffer, so their contents are equal.
    bool sharesWith(const SharedList& other) const { return data_ == other.data_; }
    // The buffer's address: lists with the same one hold the same elements, for as long as one
    // of them is kept.
    const void* identity() const { return data_.get(); }
    // How many lists hold this one's buffer (0 for an empty list that never had one).
    long owners() const { return data_.use_count(); }

    bool empty() const { return !data_ || data_->empty(); }
    size_type size() const { return data_ ? data_->size() : 0; }

    const_iterator begin() const { return items().begin(); }
    const_iterator end() const { return items().end(); }
    const_iterator cbegin() const { return items().begin(); }
    const_iterator cend() const { return items().end(); }
    const_reverse_iterator rbegin() const { return items().rbegin(); }
    const_reverse_iterator rend() const { return items().rend(); }
    // An empty list hands out empty ranges without making a buffer of its own.
    iterator begin() { return empty() ? iterator() : own().begin(); }
    iterator end() { return empty() ? iterator() : own().end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }

    const T& operator[](size_type i) const { return (*data_)[i]; }
    T& operator[](size_type i) { return own()[i]; }
    const T& at(size_type i) const { return items().at(i); }
    T& at(size_type i) {
        items().at(i); // throws before anything is copied
        return own()[i];
    }
    const T& front() const { return data_->front(); }
    T& front() { return own().front(); }
    const T& back() const { return data_->back(); }
    T& back() { return own().back(); }

    void push_back(const T& value) { own().push_back(value); }
    void push_back(T&& value) { own().push_back(std::move(value)); }
    template <class... Args> T& emplace_back(Args&&... args) {
        return own().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { own().pop_back(); }
    void reserve(size_type n) { own().reserve(n); }
    void clear() { data_.reset(); }

    // Positions may come from this list before it was made its own: they are taken as indices.
    iterator insert(const_iterator pos, const T& value) {
        size_type i = indexOf(pos);
        return own().insert(own().begin() + i, value);
    }
    iterator insert(const_iterator pos, T&& value) {
        size_type i = indexOf(pos);
        return own().insert(own().begin() + i, std::move(value));
    }
    template <std::input_iterator It> iterator insert(const_iterator pos, It first, It last) {
        size_type i = indexOf(pos);
        return own().insert(own().begin() + i, first, last);
    }
    iterator erase(const_iterator pos) {
        size_type i = indexOf(pos);
        return own().erase(own().begin() + i);
    }
    iterator erase(const_iterator first, const_iterator last) {
        size_type i = indexOf(first), j = indexOf(last);
        return own().erase(own().begin() + i, own().begin() + j);
    }

    // Removes the elements that match; a list with none to remove is left shared.
    template <class Predicate> friend size_type erase_if(SharedList& list, Predicate predicate) {
        const Items& view = list.items();
        if (std::none_of(view.begin(), view.end(), predicate))
            return 0;
        return std::erase_if(list.own(), predicate);
    }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.data_ == b.data_ || a.items() == b.items();
    }

private:
    static const Items& none() {
        static const Items empty;
        return empty;
    }

    size_type indexOf(const_iterator pos) const {
        return empty() ? 0 : static_cast<size_type>(pos - items().begin());
    }

    Items& own() {
        if (!data_) {
            data_ = std::make_shared<Items>();
        } else if (data_.use_count() > 1) {
            data_ = std::make_shared<Items>(*data_);
        } else {
            // The last other owner may have let go on another thread: its reads of the buffer
            // happen before the writes that follow.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *data_;
    }

    std::shared_ptr<Items> data_; // none while the list is empty and was never written
};

// Values computed from whole lists, kept for as long as the list stays as it was: a list that
// still holds the buffer a value was computed from holds the same elements, since the memo's
// own copy makes any change copy the buffer first.
template <class T, class V> class SharedListMemo {
public:
    template <class Compute> const V& operator()(const SharedList<T>& list, Compute compute) {
        const void* id = list.identity();
        if (auto asked = asked_.find(id); asked != asked_.end())
            return asked->second.value;
        if (auto kept = kept_.find(id); kept != kept_.end())
            return asked_.insert(kept_.extract(kept)).position->second.value;
        return asked_.emplace(id, Entry{list, compute(list)}).first->second.value;
    }
    // Forgets every list not asked for since the last sweep.
    void sweep() {
        kept_ = std::move(asked_);
        asked_.clear();
    }

private:
    struct Entry {
        SharedList<T> list;
        V value;
    };
    std::unordered_map<const void*, Entry> kept_, asked_;
};

// Values of the child lists of a tree, each computed from its list's nodes and the values of
// their own child lists, kept for as long as the list stays as it was. A tree's lists are
// shared with its earlier versions until changed, so computing the value again after an edit
// walks only the lists on the way to the change. An entry holds its list, which keeps the
// list's identity from being reused while the entry lives; entries whose list nothing else
// holds any more go once the memo has doubled.
template <class T, class V> class HeldListMemo {
public:
    // The value kept for `list`, if any.
    const V* find(const SharedList<T>& list) const {
        auto found = memo_.find(list.identity());
        return found == memo_.end() ? nullptr : &found->second.value;
    }

    void keep(const SharedList<T>& list, V value) {
        memo_.emplace(list.identity(), Entry{list, std::move(value)});
        if (memo_.size() > 2 * kept_ + 1024) {
            std::erase_if(memo_, [](const auto& entry) { return entry.second.list.owners() == 1; });
            kept_ = memo_.size();
        }
    }

private:
    struct Entry {
        SharedList<T> list;
        V value;
    };
    std::unordered_map<const void*, Entry> memo_;
    std::size_t kept_ = 0;
};

} // namespace pondril
