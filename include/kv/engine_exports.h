// Declarations of the engine's exported functions, for the engine's own code.
#pragma once

#include "kv/exports.h"

#ifndef KV_ENGINE
#error "kv/engine_exports.h is for the engine; libraries include kv/imports.h"
#endif

#define KV_DECLARE(ord, ret, name, params, args) extern "C" ret name params;
#define KV_DECLARE_VA(ord, ret, name, params, args) \
  extern "C" ret name(KV_VA_PARAMS params) __attribute__((format(printf, KV_FMT_INDEX params, KV_FMT_INDEX params + 1)));
// Position of fmt, from 1: () gives 1, (int flags) gives 1 + 1 = 2. Without __VA_OPT__, an empty
// list would count as one parameter.
#define KV_FMT_INDEX(...) (1 __VA_OPT__(+ KV_COUNT_ARGS(__VA_ARGS__)))
// The arguments push the descending numbers right, so the ninth item is their count; holds for 1
// to 8.
#define KV_COUNT_ARGS(...) KV_COUNT_ARGS_(__VA_ARGS__, 8, 7, 6, 5, 4, 3, 2, 1)
#define KV_COUNT_ARGS_(a1, a2, a3, a4, a5, a6, a7, a8, n, ...) n
KV_EXPORTS(KV_DECLARE, KV_DECLARE_VA)
#undef KV_DECLARE
#undef KV_DECLARE_VA
