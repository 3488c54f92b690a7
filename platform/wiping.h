// Memory that held a secret (a key's texts and numbers, the plain text a
// stage streams, a key record, a typed line) is cleared before it is given
// back, with a call the compiler cannot drop as a store to memory that dies
// (explicit_bzero, SecureZeroMemory): what a process frees is no longer
// there for a later allocation, a core dump or a swap file to show.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tarvosen {

// Clears size bytes at data; never optimised away.
void wipe_memory(void* data, std::size_t size);

// An allocator that clears every block before it gives it back, so that a
// container that grows, shrinks or ends leaves nothing of what it held in
// the memory it frees.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* data, std::size_t n) noexcept {
    wipe_memory(data, n * sizeof(T));
    std::allocator<T>{}.deallocate(data, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Bytes cleared whenever their memory is given back.
template <class T>
using WipedVector = std::vector<T, WipingAllocator<T>>;

// A text whose every block is cleared when given back (a key's texts, a
// key record's bytes). A short one lives inside the object itself, where
// no allocator reaches: its owner clears that room (wipe_text).
using WipedString =
    std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// Such a text compared with any other (a std::string among them).
inline bool operator==(const WipedString& a, std::string_view b) {
  return std::string_view(a) == b;
}

// Clears a string's whole storage, what lies past its end up to its
// capacity too (a short string's room inside the object itself, where no
// allocator reaches), and leaves it empty.
template <class Allocator>
void wipe_text(
    std::basic_string<char, std::char_traits<char>, Allocator>& text) {
  wipe_memory(text.data(), text.capacity());
  text.clear();
}

// A text cleared when its scope ends: a line typed, a record image.
struct WipedText {
  std::string text;
  WipedText() = default;
  explicit WipedText(std::string taken) : text(std::move(taken)) {}
  ~WipedText() { wipe_text(text); }
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
};

// A fixed buffer of bytes, cleared when it is given back (the stage's
// stream buffers).
struct WipingArrayDelete {
  std::size_t size = 0;
  void operator()(unsigned char* data) const {
    wipe_memory(data, size);
    delete[] data;
  }
};
using WipedBytes = std::unique_ptr<unsigned char[], WipingArrayDelete>;
// size bytes, left uninitialised.
inline WipedBytes make_wiped_bytes(std::size_t size) {
  return WipedBytes(new unsigned char[size], WipingArrayDelete{size});
}

// No core dump of this process: it holds keys and plain text in memory.
// Called once at start-up; false when the system refused.
[[nodiscard]] bool forbid_core_dumps();

}  // namespace tarvosen
