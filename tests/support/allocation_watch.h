// The largest single allocation the test binary made through operator new
// while a watch lived: a file whose header claims a huge size must be refused
// before memory is taken for it, which only the allocation itself shows.
// Linking this into a test binary replaces its global operator new.
#pragma once

#include <cstddef>

namespace orvik::test {

class AllocationWatch {
 public:
  AllocationWatch();   // starts from zero
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  std::size_t largest() const;
};

}  // namespace orvik::test
