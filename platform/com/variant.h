// VARIANT: a tagged value as property bags hand it out. Only the kinds the
// platform uses are defined: empty, 32-bit integer and BSTR. A VARIANT owns
// its BSTR; VariantClear frees it and leaves the VARIANT empty.
#pragma once

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/export.h"

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;

struct VARIANT {
  VARTYPE vt;
  uint16_t reserved1, reserved2, reserved3;
  union {
    int32_t lVal;
    BSTR bstrVal;
    int64_t llVal;
  };
};

extern "C" {
// Makes the VARIANT empty without looking at what it held.
KV_PLATFORM_API void VariantInit(VARIANT* value);
// Frees what the VARIANT owns and makes it empty; E_INVALIDARG for null.
KV_PLATFORM_API HRESULT VariantClear(VARIANT* value);
}
