// How the recording fake GL writes one argument, shared by the fake and the tests that build
// the calls they expect.
#pragma once

#include <cstdio>
#include <string>
#include <type_traits>

namespace fakegl {

template <typename T>
std::string FormatArg(T value) {
  char buf[64];
  if constexpr (std::is_pointer_v<T>) {
    return "p";
  } else if constexpr (std::is_floating_point_v<T>) {
    std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(value));
  } else if constexpr (std::is_unsigned_v<T>) {
    std::snprintf(buf, sizeof(buf), "%llu", static_cast<unsigned long long>(value));
  } else {
    std::snprintf(buf, sizeof(buf), "%lld", static_cast<long long>(value));
  }
  return buf;
}

template <typename... A>
std::string Call(const char* name, A... args) {
  std::string text = std::string(name) + "(";
  bool first = true;
  ((text += (first ? "" : ", ") + FormatArg(args), first = false), ...);
  return text + ")";
}

}  // namespace fakegl
