// Memory for large arrays (the diagram store's node lists and tables, the lists of sets):
// `big_allocate` and `big_deallocate`, and `BigVector`, a std::vector that takes its memory from
// them. Needs nothing else of the engine.
#pragma once

#include <cstddef>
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

}  // namespace tovra
