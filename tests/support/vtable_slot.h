#pragma once

// The place of a virtual operation in its class's virtual table, read from
// a pointer to it as the Itanium C++ ABI (g++, clang) encodes one: the
// table offset in bytes, marked as virtual by a low bit (in the pointer
// word plus 1 on x86-64, in the adjustment word on ARM).

#include <cstddef>
#include <cstring>

namespace kvtest {

// Whether VtableSlot can read this compiler's member pointers.
constexpr bool kVtableSlotsKnown =
#if defined(__GXX_ABI_VERSION) && (defined(__x86_64__) || defined(__aarch64__))
    true;
#else
    false;
#endif

// The slot of a virtual operation; -1 for a pointer that names no virtual
// operation, or on an ABI VtableSlot cannot read.
template <class MemberPointer>
long VtableSlot(MemberPointer member) {
  static_assert(sizeof(MemberPointer) == 2 * sizeof(std::ptrdiff_t));
  std::ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof words);
  constexpr auto entry = static_cast<std::ptrdiff_t>(sizeof(void*));
#if defined(__GXX_ABI_VERSION) && defined(__x86_64__)
  return (words[0] & 1) != 0 ? static_cast<long>((words[0] - 1) / entry) : -1;
#elif defined(__GXX_ABI_VERSION) && defined(__aarch64__)
  return (words[1] & 1) != 0 ? static_cast<long>(words[0] / entry) : -1;
#else
  return -1;
#endif
}

struct NamedSlot {
  const char* name;
  long slot;
};

}  // namespace kvtest

// The slot of Class::Operation, named for the failure messages.
#define KVTEST_SLOT(Class, Operation) \
  (kvtest::NamedSlot{#Operation, kvtest::VtableSlot(&Class::Operation)})
