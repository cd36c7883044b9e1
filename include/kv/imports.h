// The engine's exports as seen from a loadable library: typed wrappers that
// call through the table received by the library entry.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "kv/export_table.h"
#include "kv/format.h"

#ifdef KV_ENGINE
#error "kv/imports.h is for the loadable libraries; the engine calls its functions directly"
#endif

// Each wrapper below reads this pointer without a null check, so it must be set before the first
// of them is called.
extern const EngineExports* kv_engine_exports;


// The cast accepts whatever signature the entry gives, so a wrong ordinal or parameter list still
// compiles and only goes wrong at the call.
#define KV_WRAP(ord, ret, name, params, args)                          \
  inline ret name params {                                             \
    using Fn = ret(*) params;                                          \
    return reinterpret_cast<Fn>(kv_engine_exports->fn[ord]) args;      \
  }
// C++ cannot pass "..." on, so the text is formatted here and sent through "%s", which keeps a
// percent sign in it from being parsed again; the pointer is valid only during the call.
#define KV_WRAP_VA(ord, ret, name, params, args)                                         \
  inline ret name(KV_VA_PARAMS params) {                                                 \
    va_list ap;                                                                          \
    va_start(ap, fmt);                                                                   \
    std::string text = kv_detail::FormatV(fmt, ap);                                      \
    va_end(ap);                                                                          \
    using Fn = ret (*)(KV_VA_PARAMS params);                                             \
    return reinterpret_cast<Fn>(kv_engine_exports->fn[ord])(KV_VA_FORWARD args "%s", text.c_str()); \
  }
KV_EXPORTS(KV_WRAP, KV_WRAP_VA)
#undef KV_WRAP
#undef KV_WRAP_VA
