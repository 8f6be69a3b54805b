// Records copied as plain bytes into and out of a buffer, for snapshots of
// the machine and of the program: appends reuse the buffer's room once it
// has grown, and reads never allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <type_traits>
#include <vector>

// Appends size bytes from data.
inline void BYTES_PutRaw(std::vector<std::uint8_t>* into, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  into->insert(into->end(), bytes, bytes + size);
}

template <typename Record>
void BYTES_Put(std::vector<std::uint8_t>* into, const Record& record) {
  static_assert(std::is_trivially_copyable_v<Record>, "a record copied as bytes");
  BYTES_PutRaw(into, &record, sizeof record);
}

// The size bytes at *at, *at moved past them; a buffer too short for them is
// a load of something no save gave, and throws.
inline const std::uint8_t* BYTES_Skip(const std::vector<std::uint8_t>& from, std::size_t* at,
                                      std::size_t size) {
  if (*at > from.size() || from.size() - *at < size) {
    throw std::length_error("a snapshot shorter than its records");
  }
  const std::uint8_t* bytes = from.data() + *at;
  *at += size;
  return bytes;
}

inline void BYTES_TakeRaw(const std::vector<std::uint8_t>& from, std::size_t* at, void* data,
                          std::size_t size) {
  if (size != 0) std::memcpy(data, BYTES_Skip(from, at, size), size);
}

template <typename Record>
void BYTES_Take(const std::vector<std::uint8_t>& from, std::size_t* at, Record* record) {
  static_assert(std::is_trivially_copyable_v<Record>, "a record copied as bytes");
  BYTES_TakeRaw(from, at, record, sizeof *record);
}
