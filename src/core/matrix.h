#pragma once
// The dynamic complex matrix, a reference-counted handle, and the index vector.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/complex.h"

namespace vorlamm {

// A handle on rows of TCmplx, addressed M[r][c] from 0. Copying or assigning a Matrix
// makes both handles refer to the same elements; nothing is copied, and the storage lives
// until its last handle is gone.
class Matrix {
 public:
  Matrix() = default;
  // Gives this handle new storage of `rows` x `columns` zero elements; other handles keep
  // the old storage.
  void setLength(int rows, int columns) {
    auto storage = std::make_shared<Storage>();
    storage->columns = columns;
    storage->elements.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), TCmplx{});
    storage_ = std::move(storage);
  }
  // Returns row r; indices are not checked against the lengths.
  TCmplx* operator[](int r) const {
    return storage_->elements.data() + static_cast<std::ptrdiff_t>(r) * storage_->columns;
  }
  // Returns whether two handles share one storage.
  bool sharesWith(const Matrix& other) const { return storage_ == other.storage_; }

 private:
  struct Storage {
    int columns = 0;
    std::vector<TCmplx> elements;  // one block, row after row
  };
  std::shared_ptr<Storage> storage_;
};

// A dynamic array of 32-bit signed integers, indices from 0.
using IndexVector = std::vector<std::int32_t>;

}  // namespace vorlamm
