/*
 * Empties VARIANTs: VariantClear frees a held BSTR, then resets the fields through VariantInit,
 * which itself frees nothing.
 */
#include "platform/com/variant.h"

extern "C" {

void VariantInit(VARIANT* value) {
  if (value == nullptr) return;
  value->vt = VT_EMPTY;
  value->reserved1 = value->reserved2 = value->reserved3 = 0;
  value->llVal = 0;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  if (value->vt == VT_BSTR) SysFreeString(value->bstrVal);
  VariantInit(value);
  return S_OK;
}

}  // extern "C"
