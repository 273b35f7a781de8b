// A generic placeholder body for export slots whose renderer parts are not built yet: it
// takes the slot's arguments and returns the empty value of its result.
#pragma once

#include <type_traits>

template <typename F>
struct R_PlaceholderBody;

template <typename R, typename... A>
struct R_PlaceholderBody<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

#define R_PLACEHOLDER_SLOT(re, slot) ((re)->slot = R_PlaceholderBody<decltype((re)->slot)>::Call)
