// Memory for large arrays (the diagram store's node lists and tables, the lists of sets):
// `big_allocate` and `big_deallocate`, and `BigVector`, a std::vector that takes its memory from
// them; `big_allocate_zeroed` and `ZeroedArray`, a fixed-size array that reads as zero when made
// without any pass of stores over it; `grow_reallocate` and `GrowingArray`, a list that grows
// without copying its elements into fresh pages. Needs nothing else of the engine.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace tovra {

// Blocks of 1.5 MiB and more are mapped on their own, aligned to 2 MiB; their whole huge pages,
// and a last part that fills three quarters of one, are marked for transparent huge pages, which
// saves most page faults and TLB misses of the random accesses into the tables. A smaller last
// part stays in small pages, as a huge page is resident as a whole once touched (a block thus
// adds at most a quarter of a huge page to the request's peak). Their pages go back to the
// system when they are freed, and the C library's threshold for mapped blocks, which rises with
// each mapped block it frees, stays where it is: so smaller arrays freed between the steps of a
// request are not kept in its heap, where they would add to the peak of every later step.
// Throws std::bad_alloc when memory runs out.
void* big_allocate(std::size_t bytes);
void big_deallocate(void* p, std::size_t bytes) noexcept;

template <class T>
struct BigAlloc {
  using value_type = T;
  BigAlloc() = default;
  template <class U>
  BigAlloc(const BigAlloc<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(big_allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { big_deallocate(p, n * sizeof(T)); }
  friend bool operator==(const BigAlloc&, const BigAlloc&) { return true; }
};

template <class T>
using BigVector = std::vector<T, BigAlloc<T>>;

// A block of `bytes` that reads as zero. A large block comes mapped as big_allocate's does, in
// fresh pages that the system zeroes as they are first touched, so a table that is only partly
// used before it is replaced never has its other pages written; a small one comes from calloc.
// Freed by big_deallocate_zeroed with the same size. Throws std::bad_alloc when memory runs out.
void* big_allocate_zeroed(std::size_t bytes);
void big_deallocate_zeroed(void* p, std::size_t bytes) noexcept;
// A block of big_allocate_zeroed taken from `old_bytes` to `new_bytes`, all of it zero again: its
// pages are kept where they can be (zeroing a resident page costs far less than a fresh one's
// fault), its contents dropped. Throws std::bad_alloc when memory runs out.
void* big_renew_zeroed(void* p, std::size_t old_bytes, std::size_t new_bytes);

// A fixed number of T, all bits zero at first, in memory from big_allocate_zeroed: for the
// hash tables whose empty slot is all zero, which are replaced or renewed as a whole when they
// grow. T must be trivially copyable (an all-zero T is then a valid one).
template <class T>
class ZeroedArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  ZeroedArray() = default;
  explicit ZeroedArray(std::size_t n)
      : data_(n == 0 ? nullptr : static_cast<T*>(big_allocate_zeroed(n * sizeof(T)))), size_(n) {}
  ZeroedArray(ZeroedArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ZeroedArray& operator=(ZeroedArray&& other) noexcept {
    ZeroedArray(std::move(other)).swap(*this);
    return *this;
  }
  ZeroedArray(const ZeroedArray&) = delete;
  ZeroedArray& operator=(const ZeroedArray&) = delete;
  ~ZeroedArray() {
    if (data_ != nullptr) big_deallocate_zeroed(data_, size_ * sizeof(T));
  }

  void swap(ZeroedArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }
  // `n` elements, all zero again, in the array's own pages where they serve: for a table whose
  // entries may all be dropped when it grows.
  void renew(std::size_t n) {
    if (data_ == nullptr || n == 0) {
      ZeroedArray(n).swap(*this);
      return;
    }
    data_ = static_cast<T*>(big_renew_zeroed(data_, size_ * sizeof(T), n * sizeof(T)));
    size_ = n;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// Blocks for GrowingArray: `grow_allocate(bytes)` gives a block, `grow_reallocate` moves one to
// `new_bytes` (more than `old_bytes`) keeping its first `used_bytes`, `grow_deallocate` frees it.
// A large block keeps its pages when it grows: they are moved, not copied, so none is written or
// faulted again. Throws std::bad_alloc when memory runs out (the old block then stays as it was).
void* grow_allocate(std::size_t bytes);
void* grow_reallocate(void* p, std::size_t old_bytes, std::size_t used_bytes,
                      std::size_t new_bytes);
void grow_deallocate(void* p, std::size_t bytes) noexcept;

// A list of trivially copyable T appended at its end, in memory from grow_allocate: reserve
// moves a large list's pages instead of copying its elements, so growing by steps costs no more
// page faults than the final size. Elements past size() are not initialized.
template <class T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  GrowingArray() = default;
  GrowingArray(GrowingArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  GrowingArray& operator=(GrowingArray&& other) noexcept {
    GrowingArray(std::move(other)).swap(*this);
    return *this;
  }
  GrowingArray(const GrowingArray&) = delete;
  GrowingArray& operator=(const GrowingArray&) = delete;
  ~GrowingArray() {
    if (data_ != nullptr) grow_deallocate(data_, capacity_ * sizeof(T));
  }

  void swap(GrowingArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }
  // Room for `n` elements; never shrinks.
  void reserve(std::size_t n) {
    if (n <= capacity_) return;
    data_ = static_cast<T*>(data_ == nullptr
                                ? grow_allocate(n * sizeof(T))
                                : grow_reallocate(data_, capacity_ * sizeof(T),
                                                  size_ * sizeof(T), n * sizeof(T)));
    capacity_ = n;
  }
  // Appends; the room must be there (reserve first).
  void push_back_reserved(const T& value) { data_[size_++] = value; }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tovra
