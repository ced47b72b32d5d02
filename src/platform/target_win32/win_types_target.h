// The Windows types are the platform's own: the same declarations that every
// Windows header (asio's included) brings along. The result codes are taken
// from <winerror.h> where a file has it already, else declared here: that
// header's socket error macros would hide the names of socket_errors.h.
#pragma once
#include <windef.h>

#ifndef S_OK
constexpr HRESULT S_OK = 0;
#endif
#ifndef E_FAIL
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
#endif
#ifndef E_INVALIDARG
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
#endif
#ifndef FAILED
inline bool FAILED(HRESULT hr) { return hr < 0; }
#endif
#ifndef SUCCEEDED
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
#endif
