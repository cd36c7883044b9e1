// printf-style formatting into a std::string, shared by the engine and the
// loadable libraries.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace kv_detail {
inline std::string FormatV(const char* fmt, va_list ap) {
  va_list copy;
  va_copy(copy, ap);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string();
  std::string out(static_cast<size_t>(n), '\0');
  vsnprintf(out.data(), out.size() + 1, fmt, ap);
  return out;
}
}  // namespace kv_detail
